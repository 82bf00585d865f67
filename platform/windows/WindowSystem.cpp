#include "platform/WindowSystem.h"

namespace platform {

// Windows' own window manager carries out every request for full screen.
bool WindowManagerRuns(SDL_Window* /*window*/) {
  return true;
}

// Window messages do not come through a socket: SDL's own wait serves.
int WindowSystemSocket(SDL_Window* /*window*/) {
  return -1;
}

void WaitOnSocket(int /*socket*/, int /*timeoutMs*/) {}

}  // namespace platform
