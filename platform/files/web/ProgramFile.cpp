#include "platform/files/ProgramFile.h"

namespace platform {

// In the page the program has no file of its own. The build packs what comes with it into the
// page's file system as an installed copy has it, beside /usr/bin: the demo story in
// /usr/share/morvi/demo.
std::filesystem::path ProgramFile() {
  return "/usr/bin/morvi";
}

std::string ProgramName() {
  return "morvi";
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// Named whole: /usr/bin itself is not in the page's file system, so no path goes through it.
std::filesystem::path ProgramDataFolder(const std::filesystem::path& /*program*/) {
  return "/usr/share/morvi";
}

// Leaving or reloading the page stops the player where it stands: nothing of its teardown runs.
bool StoppedWithoutNotice() {
  return true;
}

}  // namespace platform
