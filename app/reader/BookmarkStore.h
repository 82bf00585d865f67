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
  // file cannot be read, is no bookmark, is damaged or belongs to another folder. A bookmark
  // kept under the name older versions gave the file is found there until the next Save.
  std::optional<TBookmark> Load() const;
  // Replaces the file as a whole, keeping the lines another player of the same story marked
  // read since this one loaded it; the place is this bookmark's. Removes the file under the old
  // name. Raises platform::EInOutError.
  void Save(const TBookmark& bookmark) const;

 private:
  std::optional<TBookmark> LoadUnlocked() const;

  std::string folder_;
  std::filesystem::path file_;
  std::filesystem::path oldFile_;  // the name before UTF-8 names were kept
};

// The file name for a story folder: the folder's own name, at most 40 characters of it, with
// what a file name should not hold (separators, control and format characters, what Windows
// forbids, blanks, bytes that are no UTF-8) as '_'; then a checksum of the real path and
// ".bookmark". Letters and digits of every script are kept.
std::string BookmarkFileName(const std::string& folder);
// The name versions before kept: every byte but ASCII letters, digits, '.', '-' and '_' as '_'.
std::string OldBookmarkFileName(const std::string& folder);
