/*
 * Helpers for saving pictures: FreeFileName makes a folder and picks the first name still free in
 * it, and PicturesDirOf scans the text of a user-dirs.dirs for XDG_PICTURES_DIR, unquoting each
 * value with QuotedValue and resolving $HOME.
 */
#include "platform/files/UserFolders.h"

#include <algorithm>
#include <system_error>

#include "platform/common/Errors.h"
#include "platform/files/Utf8Path.h"

namespace platform {

namespace {

// The value of one NAME="VALUE" line (after the name and '='), unescaped; nothing when broken.
std::optional<std::string> QuotedValue(std::string_view text) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  std::string value;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Only blanks may follow the closing quote.
      if (text.find_first_not_of(" \t\r", i + 1) != std::string_view::npos) return std::nullopt;
      return value;
    }
    if (c == '\\') {
      // A backslash keeps the next character as it stands, so "a\"b" yields a"b; a backslash as
      // the last character leaves the value broken.
      if (++i == text.size()) return std::nullopt;
      value.push_back(text[i]);
      continue;
    }
    value.push_back(c);
  }
  return std::nullopt;  // no closing quote
}

}  // namespace

std::filesystem::path FreeFileName(const std::filesystem::path& folder, const std::string& stem,
                                   const std::string& extension) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // An error from either call, or a path that exists but is no folder, stops here.
  if (error || !std::filesystem::is_directory(folder, error)) {
    throw EInOutError("cannot use the folder " + Utf8FromPath(folder) + ": " +
                      (error ? error.message() : std::string("it is no folder")));
  }
  for (int number = 1; number <= 9999; ++number) {
    // Stem "shot" with ".png" tries shot.png, shot-2.png, up to shot-9999.png.
    const std::string name = stem + (number == 1 ? "" : "-" + std::to_string(number)) + extension;
    const std::filesystem::path path = folder / PathFromUtf8(name);
    // symlink_status counts a link as taken even when it points nowhere.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return path;
  }
  throw EInOutError("cannot use the folder " + Utf8FromPath(folder) + ": 9999 files named " + stem +
                    " are there already");
}

std::optional<std::string> PicturesDirOf(std::string_view bytes, const std::string& home) {
  constexpr std::string_view kName = "XDG_PICTURES_DIR=";
  std::optional<std::string> found;
  while (!bytes.empty()) {
    // A last line without LF ends at the text's end.
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    if (!line.starts_with(kName)) continue;
    const std::optional<std::string> value = QuotedValue(line.substr(kName.size()));
    // A broken value clears what an earlier line set, so the last setting wins even when it is
    // unusable.
    if (!value || value->find('\0') != std::string::npos) {
      found.reset();
      continue;
    }
    if (*value == "$HOME") {
      found = home;
    } else if (value->starts_with("$HOME/")) {
      // substr(5) keeps the slash: "$HOME/Pictures" with Home "/home/u" gives "/home/u/Pictures".
      found = home + value->substr(5);
    } else if (value->starts_with("/")) {
      found = *value;
    } else {
      found.reset();
    }
  }
  return found;
}

}  // namespace platform
