#include "platform/WorkingFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/Cp932.h"
#include "platform/Errors.h"

namespace platform {

TWorkingFolder::TWorkingFolder() : handle_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (handle_ < 0) {
    throw EInOutError(std::string("cannot open the working folder: ") + std::strerror(errno));
  }
}

TWorkingFolder::~TWorkingFolder() {
  if (!kept_) Return();
  close(handle_);
}

void TWorkingFolder::Enter(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::current_path(folder, error);
  if (error) {
    throw EInOutError(Utf8ToCp932(folder.string()) +
                      ": cannot open the folder: " + error.message());
  }
}

bool TWorkingFolder::Return() {
  return fchdir(handle_) == 0;
}

}  // namespace platform
