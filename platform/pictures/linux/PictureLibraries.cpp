/*
 * Opens SDL2_image and libtiff by soname and looks up every function the two lists name, once, on
 * the first call. The outcome (the functions, or the problem met) is kept and handed to every
 * later call.
 */
#include "platform/pictures/PictureLibraries.h"

#include "platform/common/linux/LoadedLibrary.h"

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

TLoaded Load() {
  TLoaded loaded;
  // Pictures are read until the end.
  void* image = OpenLibrary(kImageLibrary, loaded.problem);
  // Without SDL2_image, libtiff is not opened; found stays false and Problem holds what
  // OpenLibrary reported.
  if (image == nullptr) return loaded;
  void* tiff = OpenLibrary(kTiffLibrary, loaded.problem);
  if (tiff == nullptr) return loaded;
#define MORVI_IMAGE_LOOK_UP(name) \
  LookUp(image, kImageLibrary, #name, loaded.functions.name, loaded.problem);
#define MORVI_TIFF_LOOK_UP(name) \
  LookUp(tiff, kTiffLibrary, #name, loaded.functions.name, loaded.problem);
  MORVI_IMAGE_FUNCTIONS(MORVI_IMAGE_LOOK_UP)
  MORVI_TIFF_FUNCTIONS(MORVI_TIFF_LOOK_UP)
#undef MORVI_TIFF_LOOK_UP
#undef MORVI_IMAGE_LOOK_UP
  loaded.found = loaded.problem.empty();
  return loaded;
}

}  // namespace

const TPictureLibraries* LoadPictureLibraries(std::string* problem) {
  // A function-local static is initialised once, even when first calls race, so Load runs once and
  // a failure is never retried.
  static const TLoaded loaded = Load();
  if (!loaded.found && problem != nullptr) *problem = loaded.problem;
  return loaded.found ? &loaded.functions : nullptr;
}

}  // namespace platform
