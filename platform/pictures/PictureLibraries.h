#pragma once
// SDL2_image and libtiff: the readers of the less common picture kinds and the PNG writer. On
// Linux they are loaded the first time such a picture is read or written rather than with the
// program, so a story of BMP, JPEG and PNG pictures (read by the player itself, libjpeg and
// libpng) never maps them, nor what they bring (libwebp, libLerc and with it the C++ library,
// JBIG, libdeflate); elsewhere they are linked. The functions are named from the libraries' own
// headers, so their types are theirs.

#include <SDL_image.h>
#include <tiffio.h>

#include <string>

namespace platform {

#define MORVI_IMAGE_FUNCTIONS(X) \
  X(IMG_isPNG)                   \
  X(IMG_isGIF)                   \
  X(IMG_isWEBP)                  \
  X(IMG_isTIF)                   \
  X(IMG_isQOI)                   \
  X(IMG_isPCX)                   \
  X(IMG_isPNM)                   \
  X(IMG_isSVG)                   \
  X(IMG_isXCF)                   \
  X(IMG_isXPM)                   \
  X(IMG_isLBM)                   \
  X(IMG_isICO)                   \
  X(IMG_isCUR)                   \
  X(IMG_isXV)                    \
  X(IMG_isAVIF)                  \
  X(IMG_isJXL)                   \
  X(IMG_LoadGIF_RW)              \
  X(IMG_LoadWEBP_RW)             \
  X(IMG_LoadTGA_RW)              \
  X(IMG_LoadQOI_RW)              \
  X(IMG_LoadPCX_RW)              \
  X(IMG_LoadPNM_RW)              \
  X(IMG_SavePNG)

#define MORVI_TIFF_FUNCTIONS(X)           \
  X(TIFFSetErrorHandler)                  \
  X(TIFFSetWarningHandler)                \
  X(TIFFOpenOptionsAlloc)                 \
  X(TIFFOpenOptionsFree)                  \
  X(TIFFOpenOptionsSetErrorHandlerExtR)   \
  X(TIFFOpenOptionsSetWarningHandlerExtR) \
  X(TIFFOpenOptionsSetMaxSingleMemAlloc)  \
  X(TIFFClientOpenExt)                    \
  X(TIFFClose)                            \
  X(TIFFGetField)                         \
  X(TIFFGetFieldDefaulted)                \
  X(TIFFIsCODECConfigured)                \
  X(TIFFReadRGBAImageOriented)

struct TPictureLibraries {
#define MORVI_PICTURE_MEMBER(name) decltype(&::name) name = nullptr;
  MORVI_IMAGE_FUNCTIONS(MORVI_PICTURE_MEMBER)
  MORVI_TIFF_FUNCTIONS(MORVI_PICTURE_MEMBER)
#undef MORVI_PICTURE_MEMBER
};

// The libraries' functions, found the first time it is called, from any thread; afterwards what
// the first call found. Null when a library or one of its functions cannot be found; then
// Problem (when given) says why.
const TPictureLibraries* LoadPictureLibraries(std::string* problem = nullptr);

}  // namespace platform
