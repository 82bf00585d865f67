#include "platform/canvas/TextFace.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/common/windows/Win32.h"
#include "platform/files/ProgramFile.h"
#include "platform/files/Utf8Path.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

void WarnOfFont(const std::string& message) {
  std::fprintf(stderr, "morvi: warning: %s\n", message.c_str());
}

bool IsFile(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The folders Windows installs fonts into: for every user, and (since Windows 10) for this one.
std::vector<fs::path> FontFolders() {
  std::vector<fs::path> folders;
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length > 0 && length < MAX_PATH) folders.push_back(fs::path(windows) / L"Fonts");
  if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && local[0] != L'\0') {
    folders.push_back(fs::path(local) / L"Microsoft" / L"Windows" / L"Fonts");
  }
  return folders;
}

struct TCandidate {
  const wchar_t* file;
  int index;  // the face within a collection
};

// Japanese gothic faces, the one Japanese Windows has always shown first: MS Gothic (the first
// face of msgothic.ttc), then Meiryo and Yu Gothic, then IPAGothic where a user installed it.
constexpr TCandidate kJapanese[] = {
    {L"msgothic.ttc", 0}, {L"meiryo.ttc", 0}, {L"YuGothR.ttc", 0},
    {L"YuGothM.ttc", 0},  {L"ipag.ttf", 0},
};
// Faces without Japanese that every Windows has, for text that is not Japanese.
constexpr TCandidate kOthers[] = {{L"segoeui.ttf", 0}, {L"arial.ttf", 0}, {L"tahoma.ttf", 0}};

}  // namespace

TFontFace LookUpTextFace() {
  const std::vector<fs::path> folders = FontFolders();
  TFontFace face;
  const auto find = [&](const TCandidate& candidate) {
    for (const fs::path& folder : folders) {
      if (IsFile(folder / candidate.file)) {
        face.File = Utf8FromPath(folder / candidate.file);
        face.Index = candidate.index;
        return true;
      }
    }
    return false;
  };
  for (const TCandidate& candidate : kJapanese) {
    if (find(candidate)) {
      face.Japanese = true;
      return face;
    }
  }
  // IPAGothic comes with the program, in its fonts folder.
  const fs::path program = ProgramFile();
  const fs::path shipped =
      program.empty() ? fs::path() : ProgramDataFolder(program) / "fonts" / "ipag.ttf";
  if (!shipped.empty() && IsFile(shipped)) {
    face.File = Utf8FromPath(shipped);
    face.Japanese = true;
    return face;
  }
  for (const TCandidate& candidate : kOthers) {
    if (find(candidate)) break;
  }
  if (face.File.empty()) {
    WarnOfFont("no font found; text is not drawn");
  } else {
    WarnOfFont(
        "no Japanese font found (MS Gothic, Meiryo, Yu Gothic, or the IPAGothic that comes with "
        "morvi in its fonts folder); text is drawn with " +
        face.File);
  }
  return face;
}

TFontFace LookUpFallbackFace(char32_t) {
  return {};
}

}  // namespace platform
