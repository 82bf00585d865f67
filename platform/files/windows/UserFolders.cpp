#include "platform/files/UserFolders.h"

#include <cstdlib>

#include "platform/common/Errors.h"

namespace platform {

// The Pictures folder under the user's profile, where it is unless the user moved it (which
// only the shell's known-folder API would tell).
std::filesystem::path UserPicturesFolder() {
  const wchar_t* profile = _wgetenv(L"USERPROFILE");
  if (profile == nullptr || profile[0] == L'\0') {
    throw EInOutError("USERPROFILE is not set, so there is no pictures folder");
  }
  return std::filesystem::path(profile) / L"Pictures";
}

}  // namespace platform
