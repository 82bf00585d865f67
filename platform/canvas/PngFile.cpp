#include "platform/canvas/PngFile.h"

#include <SDL.h>

#include "platform/common/Errors.h"
#include "platform/pictures/PictureLibraries.h"

namespace platform {

void SavePngFile(const TBitmap& bitmap, const std::string& fileName) {
  if (bitmap.Width() == 0 || bitmap.Height() == 0) {
    throw EInOutError("\"" + fileName + "\": an empty picture cannot be written");
  }
  // The surface only borrows the bitmap's rows: same layout, blue first, explicit pitch.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(bitmap.ScanLine(0)), bitmap.Width(), bitmap.Height(), 24,
      static_cast<int>(bitmap.Pitch()), SDL_PIXELFORMAT_BGR24);
  if (surface == nullptr) {
    throw EInOutError("\"" + fileName + "\": cannot be written: " + SDL_GetError());
  }
  std::string problem;
  const TPictureLibraries* writer = LoadPictureLibraries(&problem);
  if (writer == nullptr) {
    SDL_FreeSurface(surface);
    throw EInOutError("\"" + fileName + "\": cannot be written: " + problem);
  }
  const int result = writer->IMG_SavePNG(surface, fileName.c_str());
  SDL_FreeSurface(surface);
  if (result != 0) {
    throw EInOutError("\"" + fileName + "\": cannot be written: " + SDL_GetError());
  }
}

}  // namespace platform
