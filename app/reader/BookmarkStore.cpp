#include "app/reader/BookmarkStore.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "platform/common/Errors.h"
#include "platform/common/Utf8.h"
#include "platform/files/StateFiles.h"
#include "platform/files/Utf8Path.h"

namespace {

constexpr std::size_t kNameCharacters = 40;

std::string FolderName(const std::string& folder) {
  return platform::Utf8FromPath(platform::PathFromUtf8(folder).filename());
}

std::string NameEnd(const std::string& folder) {
  char sum[17];
  std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(Checksum(folder)));
  return std::string("-") + sum + ".bookmark";
}

// Characters a bookmark's name does not hold: what cannot stand in a file name somewhere
// (separators, controls, what Windows forbids), blanks (the name is typed in a shell), and
// invisible ones that would make two names look alike or turn the text around.
bool Unwanted(char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0xA0)) return true;
  if (std::u32string_view(U" /\\:*?\"<>|").find(c) != std::u32string_view::npos) return true;
  return c == 0xAD || c == 0x3000 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF);
}

}  // namespace

std::string BookmarkFileName(const std::string& folder) {
  const std::string name = FolderName(folder);
  std::string kept;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < name.size() && characters < kNameCharacters; ++characters) {
    const platform::TStep step = platform::Utf8At(name, at);
    if (step.Why != nullptr || Unwanted(step.Character)) {
      kept += '_';
    } else {
      kept.append(name, at, step.Length);
    }
    at += step.Length;
  }
  // A name that begins with a dot would be hidden.
  if (kept.empty() || kept[0] == '.') kept.insert(0, "story");
  return kept + NameEnd(folder);
}

std::string OldBookmarkFileName(const std::string& folder) {
  std::string name = FolderName(folder);
  if (name.size() > kNameCharacters) name.resize(kNameCharacters);
  for (char& c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
    if (!kept) c = '_';
  }
  if (name.empty() || name[0] == '.') name.insert(0, "story");
  return name + NameEnd(folder);
}

TBookmarkStore::TBookmarkStore(const std::string& folder)
    : folder_(folder),
      file_(platform::UserStateFolder() / "morvi" /
            platform::PathFromUtf8(BookmarkFileName(folder))),
      oldFile_(file_.parent_path() / platform::PathFromUtf8(OldBookmarkFileName(folder))) {}

std::optional<TBookmark> TBookmarkStore::Load() const {
  return LoadUnlocked();
}

std::optional<TBookmark> TBookmarkStore::LoadUnlocked() const {
  std::optional<std::string> bytes;
  try {
    bytes = platform::ReadSmallFile(file_, kMaxBookmarkBytes);
    if (!bytes && oldFile_ != file_) bytes = platform::ReadSmallFile(oldFile_, kMaxBookmarkBytes);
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
  // Another player of the same story may be writing now: the lock keeps its read, merge and
  // write whole, before or after ours, so neither loses the lines the other read.
  const platform::TStateFolderLock lock(file_.parent_path());
  TBookmark merged = bookmark;
  std::optional<TBookmark> kept;
  try {
    kept = LoadUnlocked();
  } catch (const EBookmarkError&) {
    // Nothing of use there: this bookmark replaces it.
  }
  // Line numbers of another version of the story name other lines.
  if (kept && kept->StorySize == bookmark.StorySize &&
      kept->StoryChecksum == bookmark.StoryChecksum) {
    merged.ReadLines.clear();
    std::set_union(bookmark.ReadLines.begin(), bookmark.ReadLines.end(), kept->ReadLines.begin(),
                   kept->ReadLines.end(), std::back_inserter(merged.ReadLines));
  }
  // The place is this reading's: of two players the last to close decides where the next
  // reading goes on.
  platform::WriteFileAtomically(file_, WriteBookmark(merged));
  if (oldFile_ == file_) return;
  try {
    platform::RemoveFile(oldFile_);
  } catch (const platform::EInOutError&) {
    // The bookmark is kept; the old file, which Load no longer reads, is left over.
  }
}
