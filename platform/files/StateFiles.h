#pragma once
// Files a program keeps for its user between runs, the way the desktop expects: under the
// user's state folder (XDG Base Directory: $XDG_STATE_HOME, by default ~/.local/state), written
// so that a crash or a full disk leaves either the old file or the whole new one.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// $XDG_STATE_HOME when it is set to an absolute path (a relative one is ignored, as the XDG
// rules say), otherwise $HOME/.local/state. Raises EInOutError saying why when neither gives a
// folder (HOME unset or relative too). On Windows: %LOCALAPPDATA%. The folder need not exist yet.
std::filesystem::path UserStateFolder();

// Writes Bytes to Path: first into a new file beside it, which is flushed to the disk, then
// renamed over Path, so Path never holds half of it. Missing folders on the way are made (mode
// 0700: state is nobody else's business). Raises EInOutError naming the file and the system's
// reason; a failed write leaves Path as it was and removes what it began.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The whole file, or nothing when it does not exist (nor the folder it would be in). Raises
// EInOutError when it cannot be read, is not a regular file, or holds more than Limit bytes
// (nothing beyond the limit is read).
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::size_t limit);

// Removes Path if it exists; raises EInOutError when it exists and cannot be removed.
void RemoveFile(const std::filesystem::path& path);

// Held on a state folder, it keeps every other holder of the same folder (in this process or
// another) waiting until it is released, so that reading a file, changing it and writing it back
// is never interleaved with another program doing the same. Missing folders are made as
// WriteFileAtomically makes them. Raises EInOutError naming the folder. Nothing is written:
// Linux locks the folder itself, Windows a mutex named after it.
class TStateFolderLock {
 public:
  explicit TStateFolderLock(const std::filesystem::path& folder);
  ~TStateFolderLock();
  TStateFolderLock(const TStateFolderLock&) = delete;
  TStateFolderLock& operator=(const TStateFolderLock&) = delete;

 private:
  void* handle_ = nullptr;  // the system's handle of what is locked
};

}  // namespace platform
