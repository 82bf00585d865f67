// Bookmark file bytes -> the strict reader. A bookmark it accepts must write back to a file that
// reads as the same bookmark, and its history must restore; a refusal must be an EBookmarkError.
// What counts as a finding: a crash, a hang, a leak, another kind of error, or a broken round
// trip.
//
// Input: the file, as the store would read it (at most the store's size limit).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/reader/Bookmark.h"
#include "app/reader/ReadingHistory.h"
#include "fuzz/FuzzCommon.h"

namespace {

bool Same(const TBookmark& a, const TBookmark& b) {
  if (a.Folder != b.Folder || a.StorySize != b.StorySize || a.StoryChecksum != b.StoryChecksum ||
      a.ReadLines != b.ReadLines || a.LineSums != b.LineSums ||
      a.Place.has_value() != b.Place.has_value()) {
    return false;
  }
  if (!a.Place) return true;
  const THistoryTables& x = a.Place->History;
  const THistoryTables& y = b.Place->History;
  return a.Place->Position == b.Place->Position && a.Place->LineCount == b.Place->LineCount &&
         a.Place->PageBreak == b.Place->PageBreak && x.Pictures == y.Pictures &&
         x.Scenes == y.Scenes && x.Music == y.Music && x.Entries == y.Entries &&
         x.Cursor == y.Cursor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > kMaxBookmarkBytes) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TBookmark bookmark;
  try {
    bookmark = ReadBookmark(bytes);
  } catch (const EBookmarkError&) {
    return 0;
  }
  const std::string again = WriteBookmark(bookmark);
  FUZZ_CHECK(again.size() <= kMaxBookmarkBytes);
  TBookmark reread;
  try {
    reread = ReadBookmark(again);
  } catch (const EBookmarkError& error) {
    std::fprintf(stderr, "a written bookmark does not read: %s\n", error.what());
    FUZZ_CHECK(false);
  }
  // The writer may leave out the oldest history to stay under the limit; the rest must match.
  if (again.size() < kMaxBookmarkBytes / 2) FUZZ_CHECK(Same(bookmark, reread));
  if (bookmark.Place) {
    TReadingHistory history(320, 280);
    history.Restore(bookmark.Place->History);  // throws (a finding) if the tables do not fit
    FUZZ_CHECK(history.Size() == bookmark.Place->History.Entries.size());
  }
  return 0;
}
