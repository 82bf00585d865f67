#include "platform/sdl/WindowSystem.h"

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

// Windows tells a window's end through its messages, which SDL turns into events.
void GuardWindowSystem() {}

void DestroyWindow(SDL_Window* window) {
  SDL_DestroyWindow(window);
}

bool WindowGone(SDL_Window* /*window*/) {
  return false;
}

// Windows' window manager leaves full screen only when SDL asks it to; SDL's clipboard is
// Windows' own.
bool FullScreenLeftBySystem(SDL_Window* /*window*/) {
  return false;
}

bool SetSystemClipboardText(const std::string& /*text*/) {
  return false;
}

// The user may make the window any size.
bool WindowSizeIsTheProgramsAlone() {
  return false;
}

// Every report has a box window of its own.
bool ShowReportElsewhere(const std::string& /*title*/, const std::string& /*text*/) {
  return false;
}

}  // namespace platform
