#include "platform/sdl/WindowSystem.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/components/Application.h"

namespace platform {

namespace {

// Xlib's handlers are process-wide callbacks without a context of their own, so what they learn
// is kept here. They run on the thread that talks to the X server, while it is inside Xlib.
std::mutex xLock;
std::set<XID> goneWindows;  // windows (and their drawables) the server says no longer exist
bool otherErrorTold = false;

XID WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

int OnXError(Display* display, XErrorEvent* error) {
  const std::lock_guard lock(xLock);
  // A window destroyed by another program: every later request for it fails so, including
  // SDL's own as it takes the window down.
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    goneWindows.insert(error->resourceid);
    return 0;
  }
  if (!otherErrorTold) {
    otherErrorTold = true;
    char text[160] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "morvi: the X server refused a request (%s; request %d.%d); going on\n",
                 text, error->request_code, error->minor_code);
  }
  return 0;
}

// Nothing can be shown or taken down any more, and Xlib ends the program when this returns:
// keep what the program keeps (the bookmark), then leave at once, before clean-up waits on the
// dead connection. The line comes last, after anything the keeping says.
int OnXIoError(Display* /*display*/) {
  static bool ending = false;
  if (!ending && Application.OnDisplayLost) {
    ending = true;
    try {
      Application.OnDisplayLost();
    } catch (...) {
      // Ending is all that is left to do.
    }
  }
  static const char kMessage[] =
      "morvi: the connection to the X display was lost; the player ends\n";
  [[maybe_unused]] const auto written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(1);
}

}  // namespace

void GuardWindowSystem() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  static std::once_flag installed;
  std::call_once(installed, [] {
    // A write to a connection the server has dropped raises SIGPIPE, which would end the
    // program silently; ignored, the write fails and Xlib calls OnXIoError.
    std::signal(SIGPIPE, SIG_IGN);
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIoError);
  });
}

void DestroyWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  Display* display =
      SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11
          ? info.info.x11.display
          : nullptr;
  SDL_DestroyWindow(window);
  if (display != nullptr) XSync(display, False);
}

bool WindowGone(SDL_Window* window) {
  const XID id = WindowOf(window);
  const std::lock_guard lock(xLock);
  return id != 0 && goneWindows.count(id) != 0;
}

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

// Full screen ends when the program asks; SDL serves both X selections itself.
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
