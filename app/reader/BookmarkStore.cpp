#include "app/reader/BookmarkStore.h"

#include <cstdio>

#include "platform/common/Errors.h"
#include "platform/files/StateFiles.h"
#include "platform/files/Utf8Path.h"

std::string BookmarkFileName(const std::string& folder) {
  std::string name = platform::Utf8FromPath(platform::PathFromUtf8(folder).filename());
  if (name.size() > 40) name.resize(40);
  for (char& c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
    if (!kept) c = '_';
  }
  if (name.empty() || name[0] == '.') name.insert(0, "story");
  char sum[17];
  std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(Checksum(folder)));
  return name + "-" + sum + ".bookmark";
}

TBookmarkStore::TBookmarkStore(const std::string& folder)
    : folder_(folder), file_(platform::UserStateFolder() / "morvi" / BookmarkFileName(folder)) {}

std::optional<TBookmark> TBookmarkStore::Load() const {
  std::optional<std::string> bytes;
  try {
    bytes = platform::ReadSmallFile(file_, kMaxBookmarkBytes);
  } catch (const platform::EInOutError& error) {
    throw EBookmarkError(error.what());
  }
  if (!bytes) return std::nullopt;
  TBookmark bookmark = ReadBookmark(*bytes);
  if (bookmark.Folder != folder_) {
    throw EBookmarkError("it belongs to another story folder, " + bookmark.Folder);
  }
  return bookmark;
}

void TBookmarkStore::Save(const TBookmark& bookmark) const {
  platform::WriteFileAtomically(file_, WriteBookmark(bookmark));
}
