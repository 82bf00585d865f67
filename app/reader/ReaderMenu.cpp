/*
 * Turns the reader's settings into menu rows and maps frame positions to rows and row parts; the
 * stepping functions move the auto pause along a fixed table and the volume in tens, clamped.
 */
#include "app/reader/ReaderMenu.h"

#include <algorithm>
#include <array>

namespace {

// Auto pause steps in milliseconds, ascending as upper_bound and lower_bound in NextAutoPause
// need.
constexpr std::array<int32_t, 9> kAutoPauses{500, 1000, 1500, 2000, 2500, 3000, 4000, 5000, 6000};

std::string OnOff(bool on) {
  return on ? "on" : "off";
}

std::string Seconds(int32_t ms) {
  // Rounded to tenths: 1500 gives 15, shown as "1.5 s"; 1449 gives 14, "1.4 s".
  const int32_t tenths = (ms + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

}  // namespace

std::vector<TMenuRow> MenuRows(const TMenuState& state) {
  const std::string volume = state.Muted ? "muted" : std::to_string(state.Volume) + " %";
  return {
      {TMenuItem::Continue, "Continue", "", "Esc"},
      {TMenuItem::Backlog, "Backlog", "", "L"},
      {TMenuItem::StartOver, "Start over", "", ""},
      {TMenuItem::Auto, "Auto", OnOff(state.Auto), "A"},
      {TMenuItem::AutoPause, "Auto pause", Seconds(state.AutoPauseMs), "", true},
      {TMenuItem::SkipUnread, "Skip unread", OnOff(state.SkipUnread), "Shift+Tab"},
      {TMenuItem::Volume, "Volume", volume, "M + -", true},
      {TMenuItem::FullScreen, "Full screen", OnOff(state.FullScreen), "F11"},
      {TMenuItem::Help, "Keys", "", "F1 ?"},
      {TMenuItem::Quit, "Quit", "", ""},
  };
}

std::optional<std::size_t> MenuRowAt(int x, int y, std::size_t rows) {
  if (x < kMenuLeft || x >= kMenuRight || y < kMenuTop) return std::nullopt;
  // Rows are 22 pixels tall from y 36: y 80 gives (80 − 36) / 22 = row 2, Start over.
  const std::size_t row = static_cast<std::size_t>((y - kMenuTop) / kMenuRowHeight);
  if (row >= rows) return std::nullopt;
  return row;
}

TMenuPart MenuPartAt(int x) {
  if (x < kMenuValueX) return TMenuPart::Toggle;
  // The value's middle, (150 + 236) / 2 = 193, splits Less from More.
  return x < (kMenuValueX + kMenuValueRight) / 2 ? TMenuPart::Less : TMenuPart::More;
}

int32_t NextAutoPause(int32_t ms, int direction) {
  if (direction > 0) {
    // The first step above Ms: 1200 goes to 1500, and 6000 or more stays 6000.
    const auto next = std::upper_bound(kAutoPauses.begin(), kAutoPauses.end(), ms);
    return next == kAutoPauses.end() ? kAutoPauses.back() : *next;
  }
  const auto below = std::lower_bound(kAutoPauses.begin(), kAutoPauses.end(), ms);
  // The first step not below Ms, then one back: 1200 and 1500 both go to 1000, and 500 or less
  // stays 500.
  return below == kAutoPauses.begin() ? kAutoPauses.front() : *(below - 1);
}

int NextVolume(int volume, int direction) {
  // From a level between the steps (a settings file may hold one), the next step that way.
  const int step = direction > 0 ? (volume / 10 + 1) * 10 : ((volume + 9) / 10 - 1) * 10;
  // Volume 45: up gives 50, down gives (54 / 10 − 1) · 10 = 40; 100 up gives 110, clamped to 100.
  return std::clamp(step, 0, 100);
}

const std::vector<THelpRow>& HelpRows() {
  static const std::vector<THelpRow> rows{
      {"click, Space, Enter", "read on"},
      {"wheel up, Up, PgUp", "back one line"},
      {"wheel down, Down, PgDn", "forward again"},
      {"Ctrl (held), Tab", "skip lines read"},
      {"Shift+Tab", "skip unread lines too"},
      {"A", "auto-reading on or off"},
      {"L, Shift+wheel up", "backlog: the lines read"},
      {"H, middle click", "hide the text"},
      {"M   + -", "mute   louder, softer"},
      {"Ctrl+C", "copy the line"},
      {"S, Print Screen", "screenshot"},
      {"F11, Alt+Enter", "full screen"},
      {"Esc, right click", "menu"},
      {"F1, ?", "these keys"},
  };
  return rows;
}
