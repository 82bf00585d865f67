#include "platform/files/StateFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/common/Errors.h"
#include "platform/files/LastingState.h"

namespace platform {

namespace {

std::string Reason(int error) {
  return std::strerror(error);
}

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& what, int error) {
  throw EInOutError("cannot " + what + " " + path.string() + ": " + Reason(error));
}

// A descriptor closed when it goes out of scope.
class TDescriptor {
 public:
  explicit TDescriptor(int fd) : fd_(fd) {}
  ~TDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and reports the error close gives (a write the disk refused may show only here).
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

void MakeFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) Fail(folder, "use the folder", ENOTDIR);
    return;
  }
  if (errno != ENOENT) Fail(folder, "use the folder", errno);
  MakeFolders(folder.parent_path());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Fail(folder, "make the folder", errno);
}

}  // namespace

std::filesystem::path UserStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::filesystem::path(state);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    throw EInOutError("neither XDG_STATE_HOME nor HOME is set, so there is no state folder");
  }
  if (home[0] != '/') {
    throw EInOutError(std::string("HOME is not an absolute path (") + home +
                      "), so there is no state folder");
  }
  return std::filesystem::path(home) / ".local" / "state";
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.parent_path();
  MakeFolders(folder);
  // mkstemp makes the file for this user alone (mode 0600) under a name no other writer takes.
  std::string temporary = path.string() + ".XXXXXX";
  TDescriptor file(::mkstemp(temporary.data()));
  if (file.Get() < 0) Fail(path, "write", errno);
  const auto abandon = [&](int error) {
    ::unlink(temporary.c_str());
    Fail(path, "write", error);
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(file.Get()) != 0) abandon(errno);
  if (const int error = file.Close(); error != 0) abandon(error);
  if (::rename(temporary.c_str(), path.c_str()) != 0) abandon(errno);
  // The rename itself reaches the disk with the folder.
  TDescriptor directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (directory.Get() >= 0) ::fsync(directory.Get());
  StateFilesChanged();
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK: a named pipe put in the file's place must not make us wait for a writer.
  TDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) {
    // A path through a file (ENOTDIR) holds no file either.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    Fail(path, "read", errno);
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) Fail(path, "read", errno);
  if (!S_ISREG(info.st_mode)) {
    throw EInOutError("cannot read " + path.string() + ": not a regular file");
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(path, "read", errno);
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      throw EInOutError("cannot read " + path.string() + ": it holds more than " +
                        std::to_string(limit) + " bytes");
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

void RemoveFile(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0) {
    StateFilesChanged();
  } else if (errno != ENOENT) {
    Fail(path, "remove", errno);
  }
}

TStateFolderLock::TStateFolderLock(const std::filesystem::path& folder) {
  MakeFolders(folder);
  TDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Get() < 0) Fail(folder, "lock the folder", errno);
  // flock, not fcntl: its lock belongs to this open folder, so two holders within one process
  // exclude each other too, and closing any other descriptor of the folder keeps it.
  while (::flock(directory.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) Fail(folder, "lock the folder", errno);
  }
  handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(directory.Release()));
}

TStateFolderLock::~TStateFolderLock() {
  // Closing the folder releases the lock.
  ::close(static_cast<int>(reinterpret_cast<intptr_t>(handle_)));
}

}  // namespace platform
