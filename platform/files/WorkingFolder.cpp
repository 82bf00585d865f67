/*
 * Static steps that change where relative names are looked up: Enter moves the working folder and
 * unmounts any archive, EnterArchive mounts one.
 */
#include "platform/files/WorkingFolder.h"

#include <system_error>

#include "platform/common/Errors.h"
#include "platform/files/Utf8Path.h"
#include "platform/text/Cp932.h"

namespace platform {

void TWorkingFolder::Enter(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::current_path(folder, error);
  if (error) {
    throw EInOutError(Utf8ToCp932(Utf8FromPath(folder)) +
                      ": cannot open the folder: " + error.message());
  }
  // Unmounting comes only after the change succeeded; on failure the mount stays.
  SetMountedArchive({});
}

void TWorkingFolder::EnterArchive(std::shared_ptr<const TStoryArchive> archive,
                                  std::string inside) {
  SetMountedArchive({std::move(archive), std::move(inside)});
}

}  // namespace platform
