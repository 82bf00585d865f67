#include "platform/WindowSystem.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <poll.h>

namespace platform {

// Only a window manager of today's kind (EWMH) on the window's X display carries out SDL's
// request for full screen. True where the system is not X11.
bool WindowManagerRuns(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found =
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      type == XA_WINDOW && count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

int WindowSystemSocket(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const bool x11 =
      SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
  return x11 ? ConnectionNumber(info.info.x11.display) : -1;
}

void WaitOnSocket(int socket, int timeoutMs) {
  pollfd wait{socket, POLLIN, 0};
  poll(&wait, 1, timeoutMs);
}

}  // namespace platform
