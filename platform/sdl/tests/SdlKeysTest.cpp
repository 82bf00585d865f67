/*
 * Table-driven check of VirtualKeyFromSdl. Letters map to their upper-case character and digits to
 * their own. Keypad Enter shares Return's code, and the left and right modifiers fold into one
 * code each. F13 and Caps Lock are expected to give 0.
 */
#include "platform/sdl/SdlKeys.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(SdlKeysTest, SdlKeysBecomeWindowsVirtualKeys) {
  struct TCase {
    int32_t sdl;
    uint16_t vk;
  };
  const TCase cases[] = {
      {SDLK_a, 'A'},
      {SDLK_z, 'Z'},
      {SDLK_0, '0'},
      {SDLK_9, '9'},
      {SDLK_SPACE, 0x20},
      {SDLK_RETURN, 0x0D},
      {SDLK_KP_ENTER, 0x0D},
      {SDLK_ESCAPE, 0x1B},
      {SDLK_LEFT, 0x25},
      {SDLK_UP, 0x26},
      {SDLK_RIGHT, 0x27},
      {SDLK_DOWN, 0x28},
      {SDLK_F1, 0x70},
      {SDLK_F4, 115},
      {SDLK_F10, 121},
      {SDLK_F12, 0x7B},
      {SDLK_LALT, 18},
      {SDLK_RALT, 18},
      {SDLK_LSHIFT, 0x10},
      {SDLK_RSHIFT, 0x10},
      {SDLK_LCTRL, 0x11},
      {SDLK_RCTRL, 0x11},
      {SDLK_F13, 0},
      {SDLK_CAPSLOCK, 0},
      {SDLK_PRINTSCREEN, 0x2C},
  };
  // The SDL code streamed after a failure names the row that broke.
  for (const TCase& c : cases) EXPECT_EQ(VirtualKeyFromSdl(c.sdl), c.vk) << "SDL key " << c.sdl;
}

}  // namespace
}  // namespace platform
