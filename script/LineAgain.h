#pragma once
// Finding a line again in a story that was edited since: by its text and its neighbours'.
//
// A line is told by a checksum of its stored bytes (LineSums), so that whoever keeps a place (a
// bookmark) keeps no text of the story. The line sought must stand in the edited story with the
// same text; where that text stands more than once, the place whose neighbours (up to
// kLineNeighbours on each side) match most is the one, and of those the nearest to where the line
// stood. A text that stands elsewhere with no neighbour of its own is taken only when it stood
// once and stands once: a line rewritten in place is not found at a copy of its old text in
// another scene.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/ZelkScript.h"

inline constexpr int32_t kLineNeighbours = 3;

// 64-bit FNV-1a of a stored line.
uint64_t LineSum(std::string_view line);
// The checksum of every stored line of a story, by index.
std::vector<uint64_t> LineSums(const TScriptUnit& unit);

// Finds lines of a story as it was (Before: its lines' checksums) in the story as it is (Now).
class TLineFinder {
 public:
  explicit TLineFinder(std::vector<uint64_t> now);
  // The index in Now of the line that stood at At in Before, or -1 when it cannot be found.
  int32_t Find(const std::vector<uint64_t>& before, int32_t at) const;

 private:
  std::vector<uint64_t> now_;
  std::unordered_map<uint64_t, std::vector<int32_t>> where_;  // checksum -> indices in Now
};
