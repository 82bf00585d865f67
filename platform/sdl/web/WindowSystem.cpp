#include "platform/sdl/WindowSystem.h"

namespace platform {

// In the page SDL draws into the page's canvas; there is no window system beneath it that could
// fail behind SDL's back, nor a connection to wait on: SDL's own wait is used.

void GuardWindowSystem() {}

void DestroyWindow(SDL_Window* window) {
  SDL_DestroyWindow(window);
}

bool WindowGone(SDL_Window* /*window*/) {
  return false;
}

// The browser carries out full screen itself.
bool WindowManagerRuns(SDL_Window* /*window*/) {
  return true;
}

int WindowSystemSocket(SDL_Window* /*window*/) {
  return -1;
}

void WaitOnSocket(int /*socket*/, int /*timeoutMs*/) {}

}  // namespace platform
