/*
 * The running program on Linux: its file read from the /proc/self/exe link, glibc's short name,
 * its arguments without argv[0], and a share/morvi folder next to the program's own folder.
 */
#include "platform/files/ProgramFile.h"

#include <cerrno>  // program_invocation_short_name
#include <system_error>

namespace platform {

std::filesystem::path ProgramFile() {
  std::error_code error;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
  // An unreadable link gives an empty path.
  return error ? std::filesystem::path() : file;
}

std::string ProgramName() {
  return program_invocation_short_name;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::filesystem::path ProgramDataFolder(const std::filesystem::path& program) {
  return program.parent_path() / ".." / "share" / "morvi";
}

bool StoppedWithoutNotice() {
  return false;
}

}  // namespace platform
