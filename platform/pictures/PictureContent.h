#pragma once
// Pictures by what their bytes are: telling the kind of a picture file from its content, and
// reading the kinds beyond the Windows bitmaps and JPEGs of PictureFile.h and JpegImage.h: PNG
// with libpng, TIFF (BigTIFF too) with libtiff, the others with SDL2_image.
//
// Every kind is held to the limits of PictureFile.h before a pixel is allocated: its size comes
// from its header, read here the way the kind's reader will take it, so a file of a few bytes
// that declares a picture of millions of pixels is refused at once. A GIF is read to the end of
// its first picture only; an animation's other frames are never looked at.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/pictures/PictureFile.h"

namespace platform {

enum class TPictureKind { Unknown, Bmp, Jpeg, Png, Gif, WebP, Tga, Tiff, Qoi, Pcx, Pnm };

// The kinds read, as messages list them.
inline constexpr std::string_view kPictureKindsRead =
    "BMP, JPEG, PNG, GIF, WebP, TGA, TIFF, QOI, PCX and PNM";

// "PNG", "Windows bitmap", "JPEG"...
std::string KindName(TPictureKind kind);

struct TPictureContent {
  TPictureKind Kind = TPictureKind::Unknown;
  // For a file of no kind read: what it seems to be ("an SVG drawing", "a PDF document",
  // "text", "empty"...), or its first bytes when nothing is known of them.
  std::string Seems;
};

// What Data is. FileName's ending is looked at only for TGA, whose files have no mark of their
// own: a file of no other kind named ".tga" (in any case) is taken for one.
TPictureContent SniffPicture(std::span<const uint8_t> data, std::string_view fileName);

// The width and height the header of a picture of Kind declares, as its reader will take them.
// Raises EGraphicError naming the file when there is no header to read.
struct TDeclaredSize {
  int64_t Width = 0;
  int64_t Height = 0;
};
TDeclaredSize DeclaredSize(const std::string& fileName, TPictureKind kind,
                           std::span<const uint8_t> data);

// Decodes a picture of one of those kinds (not Bmp or Jpeg) into 24 bits, after
// its declared size has passed CheckPictureSize. Transparent parts are shown over black, and
// their alpha is kept beside (TBgrPicture::Alpha): of a PNG, GIF, WebP, TGA, TIFF or QOI with
// an alpha channel or a transparent colour, when a pixel is not fully covered. Raises
// EGraphicError with the reader's message and the file's name.
TBgrPicture DecodeOtherPicture(const std::string& fileName, TPictureKind kind,
                               std::span<const uint8_t> data);

}  // namespace platform
