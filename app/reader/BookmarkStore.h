#pragma once
// Where bookmarks are kept: one file per story folder in the user's state folder,
// $XDG_STATE_HOME/morvi (by default ~/.local/state/morvi), named after the folder with a
// checksum of its real path, so that two folders of the same name keep apart. Removing the file
// forgets the story's place and which of its lines were read.

#include <filesystem>
#include <optional>
#include <string>

#include "app/reader/Bookmark.h"

class TBookmarkStore {
 public:
  // Folder: the story folder's real path. Raises platform::EInOutError when there is no state
  // folder (HOME unset).
  explicit TBookmarkStore(const std::string& folder);

  const std::filesystem::path& File() const { return file_; }
  // The bookmark kept for the folder, or nothing when none is. Raises EBookmarkError when the
  // file cannot be read, is no bookmark, is damaged or belongs to another folder.
  std::optional<TBookmark> Load() const;
  // Replaces the file as a whole. Raises platform::EInOutError.
  void Save(const TBookmark& bookmark) const;

 private:
  std::string folder_;
  std::filesystem::path file_;
};

// The file name for a story folder: the folder's own name (letters, digits, '.', '-' and '_'
// kept, other bytes as '_', at most 40 of them), a checksum of the real path, ".bookmark".
std::string BookmarkFileName(const std::string& folder);
