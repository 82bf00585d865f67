/*
 * Hashes each stored line and finds an old line's place in an edited story. TLineFinder indexes
 * the new checksums by value once, and Find takes the candidates with the old line's checksum and
 * scores each by the neighbours that match on both sides.
 */
#include "script/LineAgain.h"

#include <cstdlib>
#include <utility>

uint64_t LineSum(std::string_view line) {
  // Offset basis and prime of 64-bit FNV-1a; each byte is XORed in before the multiply.
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : line) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::vector<uint64_t> LineSums(const TScriptUnit& unit) {
  std::vector<uint64_t> sums;
  sums.reserve(static_cast<std::size_t>(unit.Count));
  // Stops at the shorter of Count and Lines.
  for (int32_t i = 0; i < unit.Count && static_cast<std::size_t>(i) < unit.Lines.size(); ++i) {
    sums.push_back(LineSum(unit.Lines[static_cast<std::size_t>(i)]));
  }
  return sums;
}

TLineFinder::TLineFinder(std::vector<uint64_t> now) : now_(std::move(now)) {
  for (std::size_t i = 0; i < now_.size(); ++i) where_[now_[i]].push_back(static_cast<int32_t>(i));
}

int32_t TLineFinder::Find(const std::vector<uint64_t>& before, int32_t at) const {
  if (at < 0 || static_cast<std::size_t>(at) >= before.size()) return -1;
  const auto found = where_.find(before[static_cast<std::size_t>(at)]);
  if (found == where_.end()) return -1;
  const std::vector<int32_t>& places = found->second;
  const auto sumAt = [](const std::vector<uint64_t>& sums, int64_t index, uint64_t& sum) {
    if (index < 0 || static_cast<std::size_t>(index) >= sums.size()) return false;
    sum = sums[static_cast<std::size_t>(index)];
    return true;
  };
  int32_t best = -1;
  int bestScore = -1;
  for (const int32_t place : places) {
    int score = 0;
    // Up to six comparisons (three on each side); a neighbour past either end scores nothing.
    for (int32_t step = 1; step <= kLineNeighbours; ++step) {
      for (const int32_t side : {-1, 1}) {
        uint64_t was = 0;
        uint64_t is = 0;
        if (sumAt(before, int64_t{at} + side * step, was) &&
            sumAt(now_, int64_t{place} + side * step, is) && was == is) {
          ++score;
        }
      }
    }
    // The first place always wins, since bestScore starts at -1; later ties go to whichever place
    // lies nearer At.
    if (score > bestScore || (score == bestScore && std::abs(place - at) < std::abs(best - at))) {
      best = place;
      bestScore = score;
    }
  }
  if (bestScore > 0) return best;
  // No neighbour of its own anywhere: only a text that stood once and stands once.
  std::size_t beforeCount = 0;
  const uint64_t sum = before[static_cast<std::size_t>(at)];
  // Counts how often the sought text stood in Before.
  for (const uint64_t line : before) beforeCount += line == sum ? 1 : 0;
  return places.size() == 1 && beforeCount == 1 ? places.front() : -1;
}
