/*
 * Answers questions about paths through std::filesystem, reporting the system's errors as Missing,
 * false, an empty optional or a returned error code. While a story archive is mounted, KindOfPath
 * first asks the archive about relative paths, and CanonicalWorkingFolder names the mounted zip in
 * place of the working folder. The other functions ignore the mount.
 */
#include "platform/files/Paths.h"

#include "platform/files/StoryArchive.h"
#include "platform/files/Utf8Path.h"

namespace platform {

namespace fs = std::filesystem;

TPathKind KindOfPath(const fs::path& path) {
  // PathInArchive answers none for absolute paths or when nothing is mounted. For any other path
  // the archive alone decides, and the file system is not asked.
  if (const auto inside = PathInArchive(Utf8FromPath(path))) {
    switch (inside->Archive->KindOf(inside->Path)) {
      case TStoryArchive::TKind::File:
        return TPathKind::File;
      case TStoryArchive::TKind::Folder:
        return TPathKind::Folder;
      case TStoryArchive::TKind::Missing:
        return TPathKind::Missing;
    }
  }
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::is_directory(status)) return TPathKind::Folder;
  if (fs::is_regular_file(status)) return TPathKind::File;
  // Something that exists but is neither a folder nor a regular file, such as a device or a
  // socket, is Other.
  return fs::exists(status) ? TPathKind::Other : TPathKind::Missing;
}

std::optional<fs::path> AbsolutePath(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return std::nullopt;
  return absolute;
}

std::optional<fs::path> WeaklyCanonicalPath(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

std::optional<fs::path> WorkingFolderPath() {
  std::error_code error;
  fs::path folder = fs::current_path(error);
  if (error) return std::nullopt;
  return folder;
}

fs::path CanonicalWorkingFolder() {
  std::error_code error;
  // A story played from its zip is known by the zip (its bookmarks belong to it).
  if (const TArchiveMount mount = MountedArchive(); mount.Archive) {
    fs::path zip = fs::weakly_canonical(PathFromUtf8(mount.Archive->Name()), error);
    // Inside is the story's folder within the zip, with '/' between parts, joined below the zip's
    // own resolved path.
    return mount.Inside.empty() ? zip : zip / PathFromUtf8(mount.Inside);
  }
  return fs::canonical(fs::current_path(), error);
}

std::error_code SetWorkingFolder(const fs::path& folder) {
  std::error_code error;
  fs::current_path(folder, error);
  return error;
}

}  // namespace platform
