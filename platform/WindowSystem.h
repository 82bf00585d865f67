#pragma once
// What the SDL backend asks of the window system underneath SDL (platform/linux: X11;
// platform/windows: Windows' own).

#include <SDL.h>

namespace platform {

// Whether a window manager carries out SDL's request for full screen for Window. Where none does
// (a bare X server, a kiosk), the backend covers the display itself.
bool WindowManagerRuns(SDL_Window* window);

// The socket of the window system's connection, for waiting on input without SDL's own wait; -1
// where input does not come that way (not X11), and SDL's wait is used.
int WindowSystemSocket(SDL_Window* window);

// Waits until Socket has input or TimeoutMs (-1: no limit) have passed, or a signal comes.
void WaitOnSocket(int socket, int timeoutMs);

}  // namespace platform
