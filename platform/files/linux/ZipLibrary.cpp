#include "platform/files/ZipLibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {

// The library's file name as the dynamic loader knows it (its soname).
constexpr const char* kZipLibrary = "libzip.so.4";

struct TLoaded {
  TZipLibrary functions;
  bool found = false;
  std::string problem;
};

TLoaded Load() {
  TLoaded loaded;
  // Never unloaded: archives stay mounted until the program ends.
  void* library = dlopen(kZipLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    loaded.problem = error != nullptr ? error : kZipLibrary;
    return loaded;
  }
  bool all = true;
#define MORVI_ZIP_LOOK_UP(name)                                                       \
  loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  if (loaded.functions.name == nullptr && all) {                                      \
    all = false;                                                                      \
    loaded.problem = std::string(kZipLibrary) + " has no " #name;                     \
  }
  MORVI_ZIP_FUNCTIONS(MORVI_ZIP_LOOK_UP)
#undef MORVI_ZIP_LOOK_UP
  loaded.found = all;
  return loaded;
}

}  // namespace

const TZipLibrary* LoadZipLibrary(std::string* problem) {
  static const TLoaded loaded = Load();
  if (!loaded.found && problem != nullptr) *problem = loaded.problem;
  return loaded.found ? &loaded.functions : nullptr;
}

}  // namespace platform
