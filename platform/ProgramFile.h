#pragma once
// Where the running program's file is, for finding what was installed beside it.

#include <filesystem>

namespace platform {

// The running program's file, with links resolved; empty when the system does not say.
std::filesystem::path ProgramFile();

}  // namespace platform
