// user-dirs.dirs bytes -> the pictures folder they name.
//
// Whatever the file holds, the answer is nothing or an absolute path without a NUL: under the
// home folder when the value began with $HOME, otherwise the value itself. The answer depends on
// the home folder only through that prefix.
//
// Input: the file, as the files library would read it (at most its size limit).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCommon.h"
#include "platform/files/UserFolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > platform::kMaxUserDirsBytes) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto one = platform::PicturesDirOf(bytes, "/home/a");
  const auto other = platform::PicturesDirOf(bytes, "/h");
  FUZZ_CHECK(one.has_value() == other.has_value());
  if (!one) return 0;
  FUZZ_CHECK(one->starts_with("/") && one->find('\0') == std::string::npos);
  if (*one != *other) {
    // Only the home folder differs: the same rest after it.
    FUZZ_CHECK(one->starts_with("/home/a") && other->starts_with("/h"));
    FUZZ_CHECK(one->substr(7) == other->substr(2));
  }
  return 0;
}
