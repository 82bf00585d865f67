#include "platform/sdl/WindowSystem.h"

#include <emscripten.h>

// 1 when the page took the report, 0 when it has no place for one.
EM_JS(int, morvi_page_shows_report, (const char* title, const char* text), {
  if (!Module.morviReport) return 0;
  Module.morviReport(UTF8ToString(title), UTF8ToString(text));
  return 1;
});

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
  return morvi_page_shows_report(title.c_str(), text.c_str()) != 0;
}

}  // namespace platform
