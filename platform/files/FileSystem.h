#pragma once
// What the file system says about a name, as the operating system asks it (platform/linux,
// platform/windows). Names are UTF-8, with '/' (or, on Windows, '\') between parts; "" is the
// working folder.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// True when something is at Path (a folder, when WantFolder) under exactly that name, every part
// in the letter case written. Where the file system ignores case, a part that exists only in
// another case is not there as written.
bool ExistsAsWritten(const std::string& path, bool wantFolder);

// The names of the entries of Folder but "." and "..", in the order the system lists them;
// nothing when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// True when Path names a regular file (links followed).
bool IsRegularFile(const std::string& path);

// True when the system says nothing is at Path: neither it nor a folder on its way exists. A
// name that cannot be looked at for another reason (no permission, a circle of links) is not.
bool NothingAt(const std::string& path);

// When Path (links followed) last changed, in the finest units the system keeps (Linux:
// nanoseconds; Windows: 100 ns, which std::filesystem there rounds to whole seconds); 0 when it
// cannot be asked.
int64_t LastWriteTime(const std::string& path);

// The bytes of address space this process has mapped, as the system counts them for its limit
// (Linux: /proc/self/statm); 0 when the system does not say.
uint64_t MappedMemoryBytes();

}  // namespace platform
