#pragma once
// File system paths from and to UTF-8, the encoding every name has in this program. A plain
// std::string is taken by std::filesystem in the system's narrow encoding, which on Windows is
// an old code page, not UTF-8.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace platform
