// Stories the reader picks or drops onto the page while the player runs. The page writes the
// folder or .zip into the file system and names it here; the player's window receives it as a
// drop, as SDL delivers one on the desktop (SDL_DROPBEGIN, SDL_DROPFILE, SDL_DROPCOMPLETE), so
// that what follows is the desktop's own: the story named is tried and read in place of the one
// on screen, or refused with the player's report. SDL's own emscripten video driver takes no
// drops of its own.

#include <SDL.h>
#include <emscripten.h>

namespace {

// The player's window. SDL numbers windows from 1 in the order they are made and tells of no
// list of them: the first that is still there is the main window (a report's box comes later).
SDL_Window* PlayerWindow() {
  constexpr uint32_t kWindowsLookedAt = 1024;
  for (uint32_t id = 1; id <= kWindowsLookedAt; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
  }
  return nullptr;
}

bool Push(SDL_EventType type, uint32_t windowId, const char* file) {
  SDL_Event event{};
  event.type = type;
  event.drop.windowID = windowId;
  event.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;
  if (SDL_PushEvent(&event) > 0) return true;
  SDL_free(event.drop.file);
  return false;
}

}  // namespace

// Hands the file or folder at Utf8Path (absolute, in the page's file system) to the player's
// window as a drop. Returns 1 when the drop is on its way, 0 when there is no window to take it
// (the player has not started yet, or has ended).
extern "C" EMSCRIPTEN_KEEPALIVE int morvi_open_dropped(const char* utf8Path) {
  if (utf8Path == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0) return 0;
  SDL_Window* window = PlayerWindow();
  if (window == nullptr) return 0;
  const uint32_t id = SDL_GetWindowID(window);
  if (!Push(SDL_DROPBEGIN, id, nullptr)) return 0;
  const bool file = Push(SDL_DROPFILE, id, utf8Path);
  // The drop ends even when its file could not be queued: the window then reports an empty one.
  Push(SDL_DROPCOMPLETE, id, nullptr);
  return file ? 1 : 0;
}
