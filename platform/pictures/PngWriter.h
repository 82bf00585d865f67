#pragma once
// Writing an SDL surface as a PNG file, through SDL2_image (loaded when first needed on Linux,
// see PictureLibraries.h). The canvas writes bitmaps with it.

#include <string>

struct SDL_Surface;

namespace platform {

// Writes Surface to FileName (UTF-8). False when it cannot, with the reason in Problem.
bool WritePngSurface(SDL_Surface* surface, const std::string& fileName, std::string& problem);

}  // namespace platform
