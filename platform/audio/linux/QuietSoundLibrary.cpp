// ALSA's error lines kept off stderr. SDL loads libasound by itself (dlopen) when it tries ALSA;
// the library is opened here first, and stays open, so that SDL gets the same copy with the
// error handler set. No ALSA at all: nothing to quiet.

#include <dlfcn.h>

#include <mutex>

#include "platform/audio/AudioSubsystem.h"

namespace platform {

namespace {

// snd_lib_error_handler_t: (file, line, function, err, fmt, ...).
void DiscardAlsaError(const char*, int, const char*, int, const char*, ...) {}

using TSetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));

}  // namespace

void QuietSoundLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    const auto set = reinterpret_cast<TSetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set != nullptr) set(&DiscardAlsaError);
    // Never closed: the handler must outlive every use SDL makes of the library.
  });
}

}  // namespace platform
