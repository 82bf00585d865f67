/*
 * Saves a bitmap as a PNG by wrapping its rows in an SDL surface that borrows them and passing
 * that surface to WritePngSurface, raising EInOutError that names the file on any failure.
 */
#include "platform/canvas/PngFile.h"

#include <SDL.h>

#include "platform/common/Errors.h"
#include "platform/pictures/PngWriter.h"

namespace platform {

void SavePngFile(const TBitmap& bitmap, const std::string& fileName) {
  // A zero width or height is refused before ScanLine(0) is taken.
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
  const bool written = WritePngSurface(surface, fileName, problem);
  // Freed before any throw so that a failed write does not leak the surface.
  SDL_FreeSurface(surface);
  if (!written) throw EInOutError("\"" + fileName + "\": cannot be written: " + problem);
}

}  // namespace platform
