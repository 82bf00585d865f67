#include "platform/files/ProgramFile.h"

#include "platform/common/windows/Win32.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

namespace platform {

namespace {

bool IsOpen(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// A program for the desktop has no console of its own; started from one (cmd, PowerShell) it
// writes its reports and listings there, unless they are redirected already.
void AttachToConsole() {
  const bool out = IsOpen(STD_OUTPUT_HANDLE);
  const bool err = IsOpen(STD_ERROR_HANDLE);
  if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  std::FILE* ignored = nullptr;
  if (!out) ignored = std::freopen("CONOUT$", "w", stdout);
  if (!err) ignored = std::freopen("CONOUT$", "w", stderr);
  (void)ignored;
  SetConsoleOutputCP(CP_UTF8);
}

}  // namespace

std::filesystem::path ProgramFile() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

std::string ProgramName() {
  const std::filesystem::path program = ProgramFile();
  return program.empty() ? std::string("morvi") : win32::Utf8(program.stem().wstring());
}

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
  AttachToConsole();
  // "\n" stays "\n", as on Linux; the console shows it as a line end all the same.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win32::Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::filesystem::path ProgramDataFolder(const std::filesystem::path& program) {
  return program.parent_path();
}

bool StoppedWithoutNotice() {
  return false;
}

}  // namespace platform
