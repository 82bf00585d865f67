#pragma once
// The questions of FileSystem.h as the operating system answers them (platform/files/linux,
// platform/files/windows), whatever archive is mounted: FileSystem.cpp asks the mounted story
// archive for relative names and these for the rest.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

bool SystemExistsAsWritten(const std::string& path, bool wantFolder);
std::vector<std::string> SystemFolderEntries(const std::string& folder);
bool SystemIsRegularFile(const std::string& path);
bool SystemNothingAt(const std::string& path);
int64_t SystemLastWriteTime(const std::string& path);

// DescribeNonFile's answer for a relative name while a story archive is mounted ("is a folder,
// not a file", or "" for a file or nothing); none when Path names the file system.
std::optional<std::string> DescribeInArchive(const std::string& path);

}  // namespace platform
