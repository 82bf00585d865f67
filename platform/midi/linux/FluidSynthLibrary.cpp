#include "platform/midi/linux/FluidSynthLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

namespace platform {

namespace {

struct TLoaded {
  TFluidSynth functions;
  bool found = false;
  std::string problem;
};

TLoaded Load() {
  TLoaded loaded;
  // Never unloaded: FluidSynth's threads and log functions may outlive any one output.
  void* library = dlopen(kFluidSynthLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    loaded.problem = error != nullptr ? error : kFluidSynthLibrary;
    return loaded;
  }
  bool all = true;
#define MORVI_FLUIDSYNTH_LOOK_UP(name)                                                \
  loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  if (loaded.functions.name == nullptr && all) {                                      \
    all = false;                                                                      \
    loaded.problem = std::string(kFluidSynthLibrary) + " has no " #name;              \
  }
  MORVI_FLUIDSYNTH_FUNCTIONS(MORVI_FLUIDSYNTH_LOOK_UP)
#undef MORVI_FLUIDSYNTH_LOOK_UP
  loaded.found = all;
  return loaded;
}

const TLoaded& Loaded() {
  static const TLoaded loaded = Load();
  return loaded;
}

}  // namespace

const TFluidSynth* LoadFluidSynth(std::string* problem) {
  const TLoaded& loaded = Loaded();
  if (!loaded.found && problem != nullptr) *problem = loaded.problem;
  return loaded.found ? &loaded.functions : nullptr;
}

const TFluidSynth& Fluid() {
  const TFluidSynth* functions = LoadFluidSynth();
  if (functions == nullptr) std::abort();
  return *functions;
}

}  // namespace platform
