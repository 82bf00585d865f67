#pragma once
// SDL's key codes as the window messages' virtual-key codes (platform/components/Input.h).

#include <cstdint>

#include "platform/components/Input.h"

namespace platform {

// The virtual-key code of an SDL key code (SDL_Keycode); 0 for keys the program has no use for.
uint16_t VirtualKeyFromSdl(int32_t sdlKey);

}  // namespace platform
