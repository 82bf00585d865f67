#include "platform/files/ZipLibrary.h"

namespace platform {

// Linked with the program (statically): nothing to load.
const TZipLibrary* LoadZipLibrary(std::string*) {
  static const TZipLibrary linked = [] {
    TZipLibrary functions;
#define MORVI_ZIP_LINKED(name) functions.name = &::name;
    MORVI_ZIP_FUNCTIONS(MORVI_ZIP_LINKED)
#undef MORVI_ZIP_LINKED
    return functions;
  }();
  return &linked;
}

}  // namespace platform
