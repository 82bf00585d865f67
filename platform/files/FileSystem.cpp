#include "platform/files/FileSystem.h"

#include "platform/files/StoryArchive.h"
#include "platform/files/SystemFileSystem.h"

namespace platform {

// A relative name asked about while a story archive is mounted is looked up in the archive;
// everything else in the file system.

bool ExistsAsWritten(const std::string& path, bool wantFolder) {
  if (const auto inside = PathInArchive(path)) {
    const auto kind = inside->Archive->KindOf(inside->Path);
    return wantFolder ? kind == TStoryArchive::TKind::Folder
                      : kind != TStoryArchive::TKind::Missing;
  }
  return SystemExistsAsWritten(path, wantFolder);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  if (const auto inside = PathInArchive(folder)) return inside->Archive->Entries(inside->Path);
  return SystemFolderEntries(folder);
}

bool IsRegularFile(const std::string& path) {
  if (const auto inside = PathInArchive(path)) {
    return inside->Archive->KindOf(inside->Path) == TStoryArchive::TKind::File;
  }
  return SystemIsRegularFile(path);
}

bool NothingAt(const std::string& path) {
  if (const auto inside = PathInArchive(path)) {
    return inside->Archive->KindOf(inside->Path) == TStoryArchive::TKind::Missing;
  }
  return SystemNothingAt(path);
}

int64_t LastWriteTime(const std::string& path) {
  // The files of an archive change only with the archive.
  if (const auto inside = PathInArchive(path)) return SystemLastWriteTime(inside->Archive->Name());
  return SystemLastWriteTime(path);
}

}  // namespace platform
