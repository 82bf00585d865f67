/*
 * Turns an SDL key code into the virtual-key code that the window messages carry. Letters, digits
 * and F1 to F12 are each worked out by their offset within a run of consecutive SDL codes. A
 * switch maps a fixed list of editing, navigation and modifier keys. Every other key gives 0.
 */
#include "platform/sdl/SdlKeys.h"

#include <SDL_keycode.h>

namespace platform {

uint16_t VirtualKeyFromSdl(int32_t sdlKey) {
  // SDL's letter codes are the lowercase characters and virtual keys are the uppercase ones, so
  // SDLK_c, which is SDLK_a + 2, gives 'A' + 2 = 'C'.
  if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return static_cast<uint16_t>('A' + (sdlKey - SDLK_a));
  if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return static_cast<uint16_t>('0' + (sdlKey - SDLK_0));
  if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) {
    // This holds only because VK_F1 to VK_F12 are consecutive, just as SDLK_F1 to SDLK_F12 are.
    return static_cast<uint16_t>(VK_F1 + (sdlKey - SDLK_F1));
  }
  switch (sdlKey) {
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_RETURN:
    // Both Enter keys give VK_RETURN, and below, the left and right modifiers each share one code,
    // so a receiver cannot tell which side was pressed.
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_MENU;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_PAGEUP:
      return VK_PRIOR;
    case SDLK_PAGEDOWN:
      return VK_NEXT;
    case SDLK_END:
      return VK_END;
    case SDLK_HOME:
      return VK_HOME;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_PRINTSCREEN:
      return VK_SNAPSHOT;
    case SDLK_INSERT:
      return VK_INSERT;
    case SDLK_DELETE:
      return VK_DELETE;
    default:
      return 0;
  }
}

}  // namespace platform
