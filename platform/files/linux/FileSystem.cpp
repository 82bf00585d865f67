/*
 * Linux answers about paths, each from its own stat or directory listing with no shared state; a
 * failure gives false, an empty list or zero, not an error. MappedMemoryBytes reads the process's
 * size from /proc instead.
 */
#include "platform/files/FileSystem.h"

#include "platform/files/SystemFileSystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace platform {

// A failed stat, whether the path is missing or refused, means no; stat follows links, so a link
// to a folder counts as a folder.
bool SystemExistsAsWritten(const std::string& path, bool wantFolder) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  return !wantFolder || S_ISDIR(info.st_mode);
}

std::vector<std::string> SystemFolderEntries(const std::string& folder) {
  struct TCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  std::vector<std::string> names;
  std::unique_ptr<DIR, TCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  return names;
}

bool SystemIsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool SystemNothingAt(const std::string& path) {
  struct stat info {};
  // Only a missing entry or a path through a non-folder counts as nothing; a stat refused for
  // another reason, such as permission, does not.
  return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

int64_t SystemLastWriteTime(const std::string& path) {
  struct stat info {};
  if (stat(path.empty() ? "." : path.c_str(), &info) != 0) return 0;
  // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

uint64_t MappedMemoryBytes() {
  // A file of the system's own, of no stated size: read as a stream, not through TInputFile.
  unsigned long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // Pages times page size: 300 pages of 4096 bytes give 1228800 bytes.
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace platform
