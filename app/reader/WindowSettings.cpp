/*
 * Reads and writes the reader's kept window scale. ReadWindowScale and WriteWindowScale turn the
 * two-line text into a scale and back, and LoadWindowScale and SaveWindowScale move that text
 * between memory and the file in the user's state folder. An EInOutError from finding, reading or
 * writing the file is caught in Load and Save and reported as one stderr line through Say. In that
 * case, or when the file is refused, Load gives no scale.
 */
#include "app/reader/WindowSettings.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "app/reader/WindowScale.h"
#include "platform/common/Errors.h"
#include "platform/common/Printable.h"
#include "platform/files/StateFiles.h"
#include "platform/files/Utf8Path.h"

namespace {

// The exact first line, newline included; ReadWindowScale compares it byte for byte.
constexpr std::string_view kHead = "morvi window 1\n";

void Say(const std::string& line) {
  std::fprintf(stderr, "morvi: %s\n", platform::Printable(line).c_str());
  // Flushed at once so that the line shows even if the process ends soon after.
  std::fflush(stderr);
}

// Built anew at each call; both callers catch the EInOutError it may raise.
std::filesystem::path File() {
  return platform::UserStateFolder() / "morvi" / "window";
}

}  // namespace

std::optional<int> ReadWindowScale(std::string_view bytes, std::string& why) {
  if (!bytes.starts_with(kHead)) {
    why = "it is not morvi's window file";
    return std::nullopt;
  }
  std::string_view rest = bytes.substr(kHead.size());
  // Together these demand that the rest start with 'scale ' and hold exactly one newline, at its
  // end, so that nothing follows the second line.
  if (!rest.starts_with("scale ") || !rest.ends_with('\n') || rest.find('\n') != rest.size() - 1) {
    why = "its second line is not 'scale N' with nothing after it";
    return std::nullopt;
  }
  // Drops the six bytes of 'scale ' and the final newline: "scale 3\n" leaves "3".
  rest = rest.substr(6, rest.size() - 7);
  int scale = 0;
  const auto [stop, error] = std::from_chars(rest.data(), rest.data() + rest.size(), scale);
  // The file has one way of being written: no sign, blank or leading zero.
  if (rest.empty() || rest.front() == '0' || error != std::errc() ||
      stop != rest.data() + rest.size() || scale < MinScale || scale > MaxScale) {
    why = "its scale is not a whole number from " + std::to_string(MinScale) + " to " +
          std::to_string(MaxScale);
    return std::nullopt;
  }
  return scale;
}

std::string WriteWindowScale(int scale) {
  return std::string(kHead) + "scale " + std::to_string(scale) + "\n";
}

std::optional<int> LoadWindowScale() {
  std::filesystem::path file;
  try {
    file = File();
  } catch (const platform::EInOutError&) {
    return std::nullopt;  // no state folder: the bookmarks say so
  }
  try {
    const auto bytes = platform::ReadSmallFile(file, kMaxWindowSettingsBytes);
    // An empty optional from ReadSmallFile gives no scale and prints nothing.
    if (!bytes) return std::nullopt;
    std::string why;
    const auto scale = ReadWindowScale(*bytes, why);
    if (!scale) {
      Say("the window's size kept in " + platform::Utf8FromPath(file) + " is not used: " + why);
    }
    // A refused file also returns the empty optional, after its one stderr line.
    return scale;
  } catch (const platform::EInOutError& error) {
    Say(std::string("the window's size kept is not used: ") + error.what());
    return std::nullopt;
  }
}

void SaveWindowScale(int scale) {
  try {
    // File() is called inside the try, so a state folder that cannot be found is reported too
    // instead of escaping.
    platform::WriteFileAtomically(File(), WriteWindowScale(scale));
  } catch (const platform::EInOutError& error) {
    Say(std::string("cannot keep the window's size: ") + error.what());
  }
}
