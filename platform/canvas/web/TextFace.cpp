#include "platform/canvas/TextFace.h"

#include <cstdio>

#include "platform/files/FileSystem.h"

namespace platform {

// The page has no fonts of its own to offer: the face the Linux build finds on Debian
// (IPAGothic, fonts-ipafont-gothic) is packed into the page's file system by the build, at
// the place it has there.
TFontFace LookUpTextFace() {
  static constexpr char kFace[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  TFontFace face;
  if (IsRegularFile(kFace)) {
    face.File = kFace;
    face.Japanese = true;
  } else {
    std::fprintf(stderr, "morvi: warning: no font found (%s is missing); text is not drawn\n",
                 kFace);
  }
  return face;
}

// Only the packed face is there: what it lacks is drawn as its missing-glyph box.
TFontFace LookUpFallbackFace(char32_t) {
  return {};
}

}  // namespace platform
