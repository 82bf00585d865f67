/*
 * Looks up SDL2_image's PNG writer through LoadPictureLibraries, then writes; a library that
 * cannot be loaded and a failed write both return false with the reason in Problem.
 */
#include "platform/pictures/PngWriter.h"

#include <SDL.h>

#include "platform/pictures/PictureLibraries.h"

namespace platform {

bool WritePngSurface(SDL_Surface* surface, const std::string& fileName, std::string& problem) {
  const TPictureLibraries* writer = LoadPictureLibraries(&problem);
  if (writer == nullptr) return false;
  if (writer->IMG_SavePNG(surface, fileName.c_str()) != 0) {
    problem = SDL_GetError();
    return false;
  }
  return true;
}

}  // namespace platform
