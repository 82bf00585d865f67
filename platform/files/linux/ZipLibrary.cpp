#include "platform/files/ZipLibrary.h"

#include "platform/common/linux/LoadedLibrary.h"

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
  // Archives stay mounted until the program ends.
  void* library = OpenLibrary(kZipLibrary, loaded.problem);
  if (library == nullptr) return loaded;
#define MORVI_ZIP_LOOK_UP(name) \
  LookUp(library, kZipLibrary, #name, loaded.functions.name, loaded.problem);
  MORVI_ZIP_FUNCTIONS(MORVI_ZIP_LOOK_UP)
#undef MORVI_ZIP_LOOK_UP
  loaded.found = loaded.problem.empty();
  return loaded;
}

}  // namespace

const TZipLibrary* LoadZipLibrary(std::string* problem) {
  static const TLoaded loaded = Load();
  if (!loaded.found && problem != nullptr) *problem = loaded.problem;
  return loaded.found ? &loaded.functions : nullptr;
}

}  // namespace platform
