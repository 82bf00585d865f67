#include "platform/pictures/PictureLibraries.h"

namespace platform {

// Linked with the program (statically): nothing to load.
const TPictureLibraries* LoadPictureLibraries(std::string*) {
  static const TPictureLibraries linked = [] {
    TPictureLibraries functions;
#define MORVI_PICTURE_LINKED(name) functions.name = &::name;
    MORVI_IMAGE_FUNCTIONS(MORVI_PICTURE_LINKED)
    MORVI_TIFF_FUNCTIONS(MORVI_PICTURE_LINKED)
#undef MORVI_PICTURE_LINKED
    return functions;
  }();
  return &linked;
}

}  // namespace platform
