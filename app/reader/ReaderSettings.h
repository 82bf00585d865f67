#pragma once
// The reader's settings, kept for the user between readings in one small text file of the
// state folder, $XDG_STATE_HOME/morvi/settings (by default ~/.local/state/morvi/settings):
//
//   # morvi's settings
//   volume=80
//   muted=no
//
// One "name=value" a line. What the file holds that this version does not know is kept as it
// stands when the file is written again; a value it cannot use leaves that setting at its
// default, with one line saying so. Deleting the file brings the defaults back.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TReaderSettings {
  int Volume = 100;  // percent of the music's full level, in steps of 10
  bool Muted = false;
  // Lines of other names, "name=value" as read, for writing back unchanged.
  std::vector<std::string> Others;

  friend bool operator==(const TReaderSettings&, const TReaderSettings&) = default;
};

// No settings file is read beyond this size.
inline constexpr std::size_t kMaxSettingsBytes = 4096;

// What the bytes say; each line that cannot be used adds a few words (UTF-8, printable) to
// Problems ("line 2: volume=loud is no number from 0 to 100").
TReaderSettings ParseSettings(std::string_view bytes, std::vector<std::string>& problems);
std::string FormatSettings(const TReaderSettings& settings);

// $XDG_STATE_HOME/morvi/settings. Raises platform::EInOutError when there is no state folder.
std::filesystem::path SettingsFile();
// The file's settings, or the defaults when there is none (nor a state folder, nor one that may
// be looked into: nothing is said then); a file that is there and cannot be read or used costs
// one line on stderr and leaves the defaults.
TReaderSettings LoadSettings();
// Writes the file whole (a crash leaves the old one); a failure is one line on stderr.
void SaveSettings(const TReaderSettings& settings);
