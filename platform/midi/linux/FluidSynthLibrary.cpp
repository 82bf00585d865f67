/*
 * Opens FluidSynth and resolves its functions once per process, keeping either the functions or
 * the reason for failure for every later caller.
 */
#include "platform/midi/linux/FluidSynthLibrary.h"

#include "platform/common/linux/LoadedLibrary.h"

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
  // FluidSynth's threads and log functions may outlive any one output.
  void* library = OpenLibrary(kFluidSynthLibrary, loaded.problem);
  if (library == nullptr) return loaded;
// Expands to one LookUp per listed name, filling the member of the same name.
#define MORVI_FLUIDSYNTH_LOOK_UP(name) \
  LookUp(library, kFluidSynthLibrary, #name, loaded.functions.name, loaded.problem);
  MORVI_FLUIDSYNTH_FUNCTIONS(MORVI_FLUIDSYNTH_LOOK_UP)
#undef MORVI_FLUIDSYNTH_LOOK_UP
  loaded.found = loaded.problem.empty();
  return loaded;
}

const TLoaded& Loaded() {
  // A function-local static runs Load once, even when first called from several threads at the
  // same time.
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
  // Stops the process rather than hand back functions that were never found.
  if (functions == nullptr) std::abort();
  return *functions;
}

}  // namespace platform
