/*
 * Finds the running program's file by reading the /proc/self/exe link; any error gives an empty
 * path.
 */
#include "platform/ProgramFile.h"

#include <system_error>

namespace platform {

std::filesystem::path ProgramFile() {
  std::error_code error;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : file;
}

}  // namespace platform
