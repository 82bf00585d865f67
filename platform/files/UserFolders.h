#pragma once
// The user's pictures folder, where desktops keep screenshots: xdg-user-dirs' XDG_PICTURES_DIR
// on Linux, read from $XDG_CONFIG_HOME/user-dirs.dirs (by default ~/.config/user-dirs.dirs),
// else ~/Pictures; on Windows %USERPROFILE%\Pictures.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A user-dirs.dirs file larger than this is no such file and is not read.
inline constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

// The folder for pictures, which need not exist yet. Raises EInOutError saying why when there is
// none (HOME unset or relative on Linux, USERPROFILE unset on Windows). A user-dirs.dirs that
// cannot be read or names no usable folder is passed over for the fallback without a word.
std::filesystem::path UserPicturesFolder();

// Makes Folder (and its parents) when missing, and gives the first of Stem + Extension,
// Stem + "-2" + Extension, ... that names nothing there yet. Raises EInOutError naming the folder
// when it cannot be made or is no folder (or when 9,999 such names are taken).
std::filesystem::path FreeFileName(const std::filesystem::path& folder, const std::string& stem,
                                   const std::string& extension);

// XDG_PICTURES_DIR of a user-dirs.dirs file (Bytes), with Home (an absolute path) standing for
// $HOME; nothing when it is not there or not usable. The file's own rules: one NAME="VALUE" a
// line, '#' lines are comments; VALUE is "$HOME" or "$HOME/path" or an absolute "/path", with
// '\' taking the next character as it stands. The last line that sets the name wins. A value
// holding a NUL, cut short (no closing quote) or relative is not usable.
std::optional<std::string> PicturesDirOf(std::string_view bytes, const std::string& home);

}  // namespace platform
