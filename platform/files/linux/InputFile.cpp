#include "platform/files/InputFile.h"

#include "platform/files/StoryArchive.h"
#include "platform/files/SystemFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/common/Errors.h"
#include "platform/text/Cp932.h"

namespace platform {

std::string DescribeNonFile(const std::string& nativePath) {
  if (const auto inArchive = DescribeInArchive(nativePath)) return *inArchive;
  struct stat info {};
  if (::stat(nativePath.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode)) return "";
    if (S_ISDIR(info.st_mode)) return "is a folder, not a file";
    if (S_ISFIFO(info.st_mode)) return "is a named pipe, not a file";
    if (S_ISSOCK(info.st_mode)) return "is a socket, not a file";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "is a device, not a file";
    return "is not a regular file";
  }
  const int error = errno;
  if (error == ELOOP) return "is a symbolic link that leads round in a circle";
  if (error == ENOENT || error == ENOTDIR) {
    // Nothing is there, unless the name itself is a link whose target is missing.
    struct stat link {};
    if (::lstat(nativePath.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return "";
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(nativePath.c_str(), target.data(), target.size());
    if (length < 0) return "is a symbolic link to a file that does not exist";
    target.resize(static_cast<std::size_t>(length));
    return "is a symbolic link to \"" + Utf8ToCp932(target) + "\", which does not exist";
  }
  return "cannot be looked at: " + Utf8ToCp932(std::strerror(error));
}

TInputFile::TInputFile(const std::string& nativePath, TWording wording)
    : wording_(std::move(wording)) {
  if (OpenInArchive(nativePath)) return;
  // Without O_NONBLOCK, opening a named pipe waits for a writer, for good if none comes.
  const int descriptor = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    const int error = errno;
    // The system's reason says little of some things that stand there: a socket cannot be
    // opened ("No such device or address"), nor a circle of links. They are said for what they
    // are, in the words --check uses.
    const std::string what = DescribeNonFile(nativePath);
    if (what.starts_with("is ")) throw EInOutError(wording_.CannotOpen + "it " + what);
    throw EInOutError(wording_.CannotOpen + std::strerror(error));
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    const int error = errno;
    ::close(descriptor);
    throw EInOutError(wording_.CannotOpen + std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(descriptor);
    throw EInOutError(wording_.CannotOpen + "not a file");
  }
  handle_ = descriptor;
  size_ = static_cast<uint64_t>(info.st_size);
}

TInputFile::~TInputFile() {
  if (member_) return;
  ::close(static_cast<int>(handle_));
}

std::size_t TInputFile::Read(void* buffer, std::size_t count) {
  if (member_) return ReadMember(buffer, count);
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, count);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(wording_.CannotRead + std::strerror(errno));
    }
    read_ += static_cast<uint64_t>(got);
    if (read_ > size_) {
      throw EInOutError(wording_.CannotRead + "it holds more than the " + std::to_string(size_) +
                        " bytes its size says, like the system's files under /proc whose size "
                        "is not known in advance; such a file is not read");
    }
    return static_cast<std::size_t>(got);
  }
}

}  // namespace platform
