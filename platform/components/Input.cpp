/*
 * Maps a key or left-button press or release to its Windows message.
 */
#include "platform/components/Input.h"

#include "platform/components/Application.h"

namespace platform {

uint32_t KeyMessage(bool pressed, uint16_t virtualKey, bool altHeld) {
  const bool system = altHeld || virtualKey == VK_MENU || virtualKey == VK_F10;
  if (pressed) return system ? WM_SYSKEYDOWN : WM_KEYDOWN;
  return system ? WM_SYSKEYUP : WM_KEYUP;
}

uint32_t LeftButtonMessage(bool pressed, int clicks) {
  if (!pressed) return WM_LBUTTONUP;
  // With clicks 1, 2, 3 and 4 the presses give down, double-click, down, double-click.
  return clicks >= 2 && clicks % 2 == 0 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
}

}  // namespace platform
