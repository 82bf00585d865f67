#include "platform/sdl/WindowSystem.h"

#include <emscripten.h>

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

// SDL has one canvas for every window in the page: a box's window would take it over and, when
// destroyed, leave it empty and deaf to input. The report goes to the page, which shows it beside
// the canvas (Module.morviReport in app/web/index.html); the story goes on meanwhile, as the
// report's line on stderr alone would let it.
bool ShowReportElsewhere(const std::string& title, const std::string& text) {
  return EM_ASM_INT(
             {
               if (typeof Module.morviReport != = 'function') return 0;
               Module.morviReport(UTF8ToString($0), UTF8ToString($1));
               return 1;
             },
             title.c_str(), text.c_str()) != 0;
}

}  // namespace platform
