#include "platform/files/UserFolders.h"

#include <cstdlib>

#include "platform/common/Errors.h"
#include "platform/files/StateFiles.h"

namespace platform {

std::filesystem::path UserPicturesFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    throw EInOutError("HOME is not set to an absolute path, so there is no pictures folder");
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
  const std::filesystem::path configFolder = config != nullptr && config[0] == '/'
                                                 ? std::filesystem::path(config)
                                                 : std::filesystem::path(home) / ".config";
  try {
    if (const auto bytes = ReadSmallFile(configFolder / "user-dirs.dirs", kMaxUserDirsBytes)) {
      if (const auto folder = PicturesDirOf(*bytes, home)) return *folder;
    }
  } catch (const EInOutError&) {
    // Not readable, not a regular file or too large: the usual folder.
  }
  return std::filesystem::path(home) / "Pictures";
}

}  // namespace platform
