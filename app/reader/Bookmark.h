#pragma once
// A bookmark: where a reader left a story, and which of its lines they have read.
//
// It is kept as a small text file, one record a line:
//
//   morvi bookmark 1
//   folder /home/reader/stories/shore         the story folder's real path
//   story 48213 9c1d0f5e2a7b3c44              size and checksum of dat/story.txt
//   read 0-41 57 60-75                        lines read, by index in the story's line store
//   lines 8c2e0f51a4b3d977 ...                checksums of the story's lines (format 2 only)
//   place 43 1 1                              next line to fetch, lines on the page, page full
//   music 1 theme.mid                         pieces (1, 2, ...; 0 is silence)
//   picture 0 320 240 bg.bmp                  pictures with their sizes (0, 1, ...)
//   scene 1 0                                 picture stacks (1, 2, ...; 0 is no picture)
//   history 3 2                               entries, and the one on display
//   run 1 1 3 5 7                             scene, music, then the lines shown with them
//   end 5e0c2a9b11f07d3d                      checksum of everything above
//
// The "lines" record (script/LineAgain.h) lets the place and the lines read be found again in a
// story edited since; a bookmark that has it is format 2, one without it stays format 1, which
// versions before it read too. Everything from "place" on is there only while the story has not
// ended. Names and the folder are bytes with '%', spaces, control bytes and bytes above 0x7E
// written as %XX. A bookmark is read strictly: anything out of place, out of range, cut short or
// changed makes it unusable.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/reader/ReadingHistory.h"

// Why a bookmark cannot be used; the message says it for the reader.
class EBookmarkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where reading stands between two steps (the script engine's place) and what was read until
// then.
struct TBookmarkPlace {
  int32_t Position = 0;
  int32_t LineCount = 0;
  bool PageBreak = false;
  THistoryTables History;
};

struct TBookmark {
  std::string Folder;  // real path of the story folder (bytes, as the system names it)
  uint64_t StorySize = 0;
  uint64_t StoryChecksum = 0;
  std::vector<int32_t> ReadLines;  // ascending
  std::vector<uint64_t> LineSums;  // per stored line of the story (LineSum); empty: not kept
  std::optional<TBookmarkPlace> Place;
};

// Files larger than this are no bookmark of ours and are not read.
inline constexpr std::size_t kMaxBookmarkBytes = 1 << 20;
// Indices of lines are below this (a story holds at most 9,999 lines).
inline constexpr int32_t kBookmarkLineSlots = 10'000;

// 64-bit FNV-1a, continuing from Start (the offset basis by default).
inline constexpr uint64_t kChecksumStart = 0xcbf29ce484222325ULL;
uint64_t Checksum(std::string_view bytes, uint64_t start = kChecksumStart);

// The file's bytes. When the history would make the file larger than MaxBytes, its oldest
// entries are left out (the line on display is kept as long as it can be).
std::string WriteBookmark(const TBookmark& bookmark, std::size_t maxBytes = kMaxBookmarkBytes);
// Raises EBookmarkError saying what is wrong.
TBookmark ReadBookmark(std::string_view bytes);
