/*
 * Reads and writes the reader's settings as "name=value" text lines. ParseSettings turns the bytes
 * into a TReaderSettings, adding one problem per unusable line and keeping lines with other names
 * in Others. FormatSettings writes volume, muted, then those Others, so lines this code does not
 * know survive a load and a save. LoadSettings locates the file, reads at most kMaxSettingsBytes,
 * parses it and reports each problem on stderr. SaveSettings writes the whole text at once. Both
 * catch platform::EInOutError and report it on stderr instead of passing it on.
 */
#include "app/reader/ReaderSettings.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/common/Errors.h"
#include "platform/common/Printable.h"
#include "platform/files/Paths.h"
#include "platform/files/StateFiles.h"
#include "platform/files/Utf8Path.h"

namespace {

// Carriage returns count as blank, so files with CRLF endings parse like LF ones: "\tvolume =
// 80\r" becomes "volume = 80".
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

void Say(const std::string& line) {
  std::fprintf(stderr, "morvi: %s\n", platform::Printable(line).c_str());
  std::fflush(stderr);
}

}  // namespace

TReaderSettings ParseSettings(std::string_view bytes, std::vector<std::string>& problems) {
  TReaderSettings settings;
  int number = 0;
  // Number counts every line, blank and comment lines too, so a problem names the line as an
  // editor numbers it. A final line without '\n' is taken whole, and a trailing '\n' adds no empty
  // line.
  while (!bytes.empty()) {
    ++number;
    const std::size_t end = bytes.find('\n');
    const std::string_view raw = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    const std::string_view line = Trimmed(raw);
    if (line.empty() || line.front() == '#') continue;
    const std::string at = "line " + std::to_string(number) + ": ";
    // Only the first '=' splits, so the value may hold further '=' signs.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      problems.push_back(at + std::string(line) + " is no name=value");
      continue;
    }
    const std::string_view name = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (name == "volume") {
      int volume = -1;
      // The whole value must be digits: "80%" stops early and fails, as do "+80", "" and "150".
      // Each of these leaves the default of 100.
      const auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), volume);
      if (error != std::errc() || ptr != value.data() + value.size() || volume < 0 ||
          volume > 100) {
        problems.push_back(at + std::string(line) + " is no number from 0 to 100");
        // A bad line also undoes an earlier good one, and with duplicate names the last line
        // decides.
        settings.Volume = TReaderSettings{}.Volume;
      } else {
        // The menu and the keys move in steps of ten; a level between them is taken as written.
        settings.Volume = volume;
      }
    } else if (name == "muted") {
      // The match is case-sensitive: "Yes" is reported as a problem.
      if (value == "yes" || value == "no") {
        settings.Muted = value == "yes";
      } else {
        problems.push_back(at + std::string(line) + " is neither yes nor no");
        settings.Muted = false;
      }
    } else {
      // The trimmed line is kept, not the raw one. A rejected volume or muted line is not kept, so
      // saving writes the value in use in its place.
      settings.Others.emplace_back(line);
    }
  }
  return settings;
}

std::string FormatSettings(const TReaderSettings& settings) {
  std::string text = "# morvi's settings (delete the file for the defaults)\n";
  text += "volume=" + std::to_string(settings.Volume) + "\n";
  text += std::string("muted=") + (settings.Muted ? "yes" : "no") + "\n";
  for (const std::string& other : settings.Others) text += other + "\n";
  return text;
}

std::filesystem::path SettingsFile() {
  return platform::UserStateFolder() / "morvi" / "settings";
}

TReaderSettings LoadSettings() {
  std::filesystem::path file;
  try {
    file = SettingsFile();
  } catch (const platform::EInOutError&) {
    return {};  // no state folder: nothing was kept, and saving will say so if it comes to that
  }
  // Where no file can be seen (none yet, or a state folder this user may not look into) nothing
  // was kept, and nothing is said: only a file that is there and cannot be used is.
  if (platform::KindOfPath(file) == platform::TPathKind::Missing) return {};
  try {
    const std::optional<std::string> bytes = platform::ReadSmallFile(file, kMaxSettingsBytes);
    if (!bytes) return {};
    std::vector<std::string> problems;
    TReaderSettings settings = ParseSettings(*bytes, problems);
    for (const std::string& problem : problems) {
      Say("settings " + platform::Utf8FromPath(file) + ": " + problem + "; the default is used");
    }
    return settings;
  } catch (const platform::EInOutError& error) {
    Say(std::string("the settings cannot be read, the defaults are used: ") + error.what());
    return {};
  }
}

void SaveSettings(const TReaderSettings& settings) {
  try {
    // SettingsFile is inside the try, so having no state folder is reported here as a failure to
    // keep the settings.
    platform::WriteFileAtomically(SettingsFile(), FormatSettings(settings));
  } catch (const platform::EInOutError& error) {
    Say(std::string("the settings cannot be kept: ") + error.what());
  }
}
