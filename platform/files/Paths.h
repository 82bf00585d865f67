#pragma once
// What the file system says of a path, for the code above the files library, which never asks
// it by itself: what stands there, whether two names lead to one file, and the working folder.
// Nothing here opens a file, and every failure to find out is an answer, never an exception.

#include <filesystem>
#include <optional>
#include <system_error>

namespace platform {

// What stands at a path, links followed; Missing too when the system cannot say. A relative
// path names a file of the mounted story archive while one is mounted (StoryArchive.h).
enum class TPathKind { Missing, File, Folder, Other };
TPathKind KindOfPath(const std::filesystem::path& path);

// Path made absolute against the working folder; none when the working folder is unknown.
std::optional<std::filesystem::path> AbsolutePath(const std::filesystem::path& path);
// Path with its links, "." and ".." resolved as far as it exists.
std::optional<std::filesystem::path> WeaklyCanonicalPath(const std::filesystem::path& path);
// Whether A and B name the same file or folder; false when either cannot be found.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The working folder; none when the system cannot say.
std::optional<std::filesystem::path> WorkingFolderPath();
// The working folder with its links resolved; empty when the system cannot say. While a story
// archive is mounted: the archive's path with its links resolved (and the story's folder in
// it, when that is not the archive's top), which names the story as a folder would.
std::filesystem::path CanonicalWorkingFolder();
// Makes Folder the working folder; the system's error when it cannot.
std::error_code SetWorkingFolder(const std::filesystem::path& folder);

}  // namespace platform
