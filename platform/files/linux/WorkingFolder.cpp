/*
 * Keeps the working folder open as a descriptor so that Return can go back to it with fchdir and
 * reset the mounted archive to mount_. Destruction goes back there unless kept_ is set, then
 * closes the descriptor.
 */
#include "platform/files/WorkingFolder.h"

#include "platform/files/StoryArchive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include "platform/common/Errors.h"

namespace platform {

TWorkingFolder::TWorkingFolder() : handle_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (handle_ < 0) {
    throw EInOutError(std::string("cannot open the working folder: ") + std::strerror(errno));
  }
}

TWorkingFolder::~TWorkingFolder() {
  if (!kept_) Return();
  close(static_cast<int>(handle_));
}

bool TWorkingFolder::Return() {
  SetMountedArchive(mount_);
  return fchdir(static_cast<int>(handle_)) == 0;
}

}  // namespace platform
