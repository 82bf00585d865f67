#include "platform/files/LastingState.h"

#include <emscripten.h>

namespace platform {

// The page's part (StateFolder.js, run before the player) mounted the state folder from
// IndexedDB and left the copying back to Module.morviKeepState, which keeps one copy at a time.
void StateFilesChanged() {
  EM_ASM({
    if (Module.morviKeepState) Module.morviKeepState();
  });
}

}  // namespace platform
