#include "platform/files/FileSystem.h"

#include "platform/files/SystemFileSystem.h"

#include "platform/common/windows/Win32.h"

namespace platform {

namespace {

using win32::WidePath;

DWORD Attributes(const std::string& path) {
  return GetFileAttributesW(WidePath(path.empty() ? "." : path).c_str());
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// How much of Path names where it starts rather than an entry of a folder: "C:", "C:\", "\",
// "\\server\share\" (or with '/'). Its letter case is not the file system's to keep.
std::size_t RootLength(const std::string& path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // \\server\share, and \\?\ or \\.\ names: the two parts after the leading separators.
    std::size_t at = 2;
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      while (at < path.size() && !IsSeparator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  std::size_t at = 0;
  if (path.size() >= 2 && path[1] == ':') at = 2;
  if (at < path.size() && IsSeparator(path[at])) ++at;
  return at;
}

// The entry's own name for Path, as the folder lists it; empty when there is none.
std::string ListedName(const std::string& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(WidePath(path).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {};
  FindClose(search);
  return win32::Utf8(found.cFileName);
}

}  // namespace

bool SystemExistsAsWritten(const std::string& path, bool wantFolder) {
  // Wildcards would make the lookups below match other entries; no entry has them in its name.
  if (path.find_first_of("*?") != std::string::npos) return false;
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (wantFolder && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  // The file system found it ignoring case; each part must also be the entry's own name.
  std::size_t start = RootLength(path);
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != "." && part != "..") {
      if (ListedName(path.substr(0, end)) != part) return false;
    }
    start = end + 1;
  }
  return true;
}

std::vector<std::string> SystemFolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (folder.find_first_of("*?") != std::string::npos) return names;
  std::string pattern = folder.empty() ? "." : folder;
  if (!IsSeparator(pattern.back())) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(WidePath(pattern).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = win32::Utf8(found.cFileName);
    if (name != "." && name != "..") names.push_back(std::move(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

bool SystemIsRegularFile(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool SystemNothingAt(const std::string& path) {
  if (Attributes(path) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME ||
         error == ERROR_INVALID_DRIVE || error == ERROR_DIRECTORY;
}

int64_t SystemLastWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(WidePath(path.empty() ? "." : path).c_str(), GetFileExInfoStandard,
                            &data)) {
    return 0;
  }
  return static_cast<int64_t>(static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                              data.ftLastWriteTime.dwLowDateTime);
}

uint64_t MappedMemoryBytes() {
  return 0;  // only the Linux music output asks
}

}  // namespace platform
