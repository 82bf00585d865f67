#pragma once
// The window's scale as the reader last left it, kept per user in the state folder
// ($XDG_STATE_HOME/morvi/window, by default ~/.local/state/morvi/window), so that a window made
// larger (or maximized) opens that large next time from the desktop. The file is two lines:
//
//   morvi window 1
//   scale 3
//
// and is read strictly: anything else in it, or a scale out of range, leaves it unused.

#include <optional>
#include <string>
#include <string_view>

// Files larger than this are not ours and are not read.
inline constexpr std::size_t kMaxWindowSettingsBytes = 4096;

// The scale (MinScale to MaxScale) the bytes hold, or nothing with Why saying what is wrong.
std::optional<int> ReadWindowScale(std::string_view bytes, std::string& why);
std::string WriteWindowScale(int scale);

// The scale kept, or nothing when none is (or there is no state folder); a file that cannot be
// used costs one stderr line.
std::optional<int> LoadWindowScale();
// Keeps Scale; a file that cannot be written costs one stderr line.
void SaveWindowScale(int scale);
