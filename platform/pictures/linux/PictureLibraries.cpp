#include "platform/pictures/PictureLibraries.h"

#include <dlfcn.h>

namespace platform {

namespace {

// The libraries' file names as the dynamic loader knows them (their sonames).
constexpr const char* kImageLibrary = "libSDL2_image-2.0.so.0";
constexpr const char* kTiffLibrary = "libtiff.so.6";

struct TLoaded {
  TPictureLibraries functions;
  bool found = false;
  std::string problem;
};

// Opens Name, or says why not in Problem. Never closed: pictures are read until the end.
void* Open(const char* name, std::string& problem) {
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    problem = error != nullptr ? error : name;
  }
  return library;
}

TLoaded Load() {
  TLoaded loaded;
  void* image = Open(kImageLibrary, loaded.problem);
  if (image == nullptr) return loaded;
  void* tiff = Open(kTiffLibrary, loaded.problem);
  if (tiff == nullptr) return loaded;
  bool all = true;
#define MORVI_PICTURE_LOOK_UP(library, file, name)                                    \
  loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  if (loaded.functions.name == nullptr && all) {                                      \
    all = false;                                                                      \
    loaded.problem = std::string(file) + " has no " #name;                            \
  }
#define MORVI_IMAGE_LOOK_UP(name) MORVI_PICTURE_LOOK_UP(image, kImageLibrary, name)
#define MORVI_TIFF_LOOK_UP(name) MORVI_PICTURE_LOOK_UP(tiff, kTiffLibrary, name)
  MORVI_IMAGE_FUNCTIONS(MORVI_IMAGE_LOOK_UP)
  MORVI_TIFF_FUNCTIONS(MORVI_TIFF_LOOK_UP)
#undef MORVI_TIFF_LOOK_UP
#undef MORVI_IMAGE_LOOK_UP
#undef MORVI_PICTURE_LOOK_UP
  loaded.found = all;
  return loaded;
}

}  // namespace

const TPictureLibraries* LoadPictureLibraries(std::string* problem) {
  static const TLoaded loaded = Load();
  if (!loaded.found && problem != nullptr) *problem = loaded.problem;
  return loaded.found ? &loaded.functions : nullptr;
}

}  // namespace platform
