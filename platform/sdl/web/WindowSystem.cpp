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

// The browser carries out full screen itself: SDL asks it to make the canvas full screen (at
// the next key or click the page hears, as browsers want a reader's gesture for it), and the
// canvas then takes the screen's size, on which the player draws as on a desktop's full screen.
bool WindowManagerRuns(SDL_Window* /*window*/) {
  return true;
}

// Escape (and F11) leave full screen in the browser without asking the page; SDL hears of it
// and takes the window's full-screen flag away.
bool FullScreenLeftBySystem(SDL_Window* window) {
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0;
}

// The page sizes the canvas on the page itself (app/web/index.html); its pixels are the
// player's.
bool WindowSizeIsTheProgramsAlone() {
  return true;
}

namespace {

// The browser's clipboard, which SDL 2.26 does not reach in the page (it keeps a clipboard of its
// own). Writing is allowed while the key that asked for it is fresh (a user gesture) and the
// page has the focus; a refusal comes later and is told on the console.
// clang-format off: the body is JavaScript, which clang-format would take apart as C++.
EM_JS(int, WriteBrowserClipboard, (const char* text), {
  if (!navigator.clipboard || !navigator.clipboard.writeText) return 0;
  navigator.clipboard.writeText(UTF8ToString(text)).catch(function(error) {
    console.warn('morvi: the browser did not take the line for its clipboard: ' + error);
  });
  return 1;
});
// clang-format on

}  // namespace

bool SetSystemClipboardText(const std::string& text) {
  return WriteBrowserClipboard(text.c_str()) != 0;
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
