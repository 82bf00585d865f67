#pragma once
// The reader's menu and the help screen's table of keys, as data and arithmetic: which rows the
// menu has and what they say for the reader's settings now, where each row lies in the
// 320 x 280 frame, and the steps of the settings it changes. ReaderOverlay draws them and
// carries out what is chosen.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TMenuItem {
  Continue,    // close the menu
  Backlog,     // the lines read
  StartOver,   // read again from the story's beginning
  Auto,        // auto-reading on or off
  AutoPause,   // auto-reading's pause after a line: less or more
  SkipUnread,  // skipping goes through unread lines too, or not
  Volume,      // the music: softer, louder; mute on or off
  FullScreen,  // on or off
  Help,        // the keys
  Quit,        // close the window (the place is kept as on any close)
};

// The reader's settings the menu shows.
struct TMenuState {
  bool Auto = false;
  int32_t AutoPauseMs = 1500;
  bool SkipUnread = false;
  int Volume = 100;
  bool Muted = false;
  bool FullScreen = false;
};

struct TMenuRow {
  TMenuItem Item;
  std::string Label;        // UTF-8, as every text of the menu
  std::string Value;        // "on", "< 80 % >"...; empty for actions
  std::string Keys;         // the keys that do the same outside the menu
  bool Adjustable = false;  // a value with less and more: the row's arrows change it
};

std::vector<TMenuRow> MenuRows(const TMenuState& state);

// Where the menu lies in the frame: row I spans kMenuTop + I * kMenuRowHeight and the next
// kMenuRowHeight rows, columns kMenuLeft to kMenuRight.
inline constexpr int kMenuTop = 36;
inline constexpr int kMenuRowHeight = 22;
inline constexpr int kMenuLeft = 20;
inline constexpr int kMenuRight = 300;
inline constexpr int kMenuValueX = 150;      // the values' column; "<" at its left
inline constexpr int kMenuValueRight = 236;  // the values' ">" ends here

// The row under (X, Y) of the frame, among Rows rows; none outside them.
std::optional<std::size_t> MenuRowAt(int x, int y, std::size_t rows);
// What a click at X does on an adjustable row: Less left of the value's middle, More right of
// it, Toggle on the label (volume: mute on or off).
enum class TMenuPart { Toggle, Less, More };
TMenuPart MenuPartAt(int x);

// Auto-reading's pause after a line, one step shorter (Direction -1) or longer (+1): 0.5 s to
// 6 s. A pause between the steps (--auto-delay) goes to the next step that way.
int32_t NextAutoPause(int32_t ms, int direction);
// The music's level one step (10 %) softer or louder, within 0 to 100.
int NextVolume(int volume, int direction);

// The help screen: each row the keys and what they do, in UTF-8.
struct THelpRow {
  const char* Keys;
  const char* What;
};
const std::vector<THelpRow>& HelpRows();
