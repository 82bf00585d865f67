/*
 * Makes the given folder the process's current folder, raising EInOutError with the folder's name
 * and the system's reason when it cannot.
 */
#include "platform/WorkingFolder.h"

#include <system_error>

#include "platform/Cp932.h"
#include "platform/Errors.h"
#include "platform/Utf8Path.h"

namespace platform {

void TWorkingFolder::Enter(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::current_path(folder, error);
  if (error) {
    throw EInOutError(Utf8ToCp932(Utf8FromPath(folder)) +
                      ": cannot open the folder: " + error.message());
  }
}

}  // namespace platform
