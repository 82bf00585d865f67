#pragma once
// A decoded JPEG picture, the platform's JPEG image class: load a file, then hand the picture to
// a bitmap with TBitmap::Assign.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/pictures/PictureFile.h"

namespace platform {

// The most scans a JPEG file may have. Every scan is decoded over the whole picture, so a small
// file repeating a scan thousands of times keeps the decoder busy for minutes. Encoders write
// 1 (baseline) to about 10 (libjpeg's progressive default) or a few more; Skia, the decoder of
// Chrome and Android, stops at a hundred as well.
inline constexpr int MaxJpegScans = 100;

class TJPEGImage {
 public:
  TJPEGImage() = default;

  // Decodes the whole file at full size into 24-bit blue-green-red. Colour, greyscale (equal
  // blue, green and red), progressive and CMYK/YCCK files are read. Raises EInOutError when the
  // file cannot be read and EGraphicError, with libjpeg's message and the file name, when it
  // cannot be decoded, is cut short, holds no picture data in any of its scans (it would show as
  // plain grey), or is larger than MaxPictureSide on either side. On failure the image keeps what
  // it held. Of a file of more than MaxJpegScans scans the first MaxJpegScans are read, and
  // Warning says so.
  void LoadFromFile(const std::string& fileName);
  // The same for a file already in memory; FileName only names it in messages.
  void LoadFromMemory(const std::string& fileName, std::span<const uint8_t> data);

  int Width() const { return picture_.Width; }
  int Height() const { return picture_.Height; }
  const TBgrPicture& Picture() const { return picture_; }
  // What the last load that succeeded left out, in a line naming the file; empty when nothing.
  const std::string& Warning() const { return warning_; }

 private:
  TBgrPicture picture_;
  std::string warning_;
};

}  // namespace platform
