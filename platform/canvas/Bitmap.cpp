/*
 * Keeps a bitmap's size, pixel rows and change stamp. Each resize, each picture taken and each
 * writable row handed out may alter the pixels, so each draws a new stamp from one process-wide
 * counter. Resizing allocates new rows and copies the corner the old and new sizes share. Loaders
 * decode into a separate picture and hand it over through TakePixels, which checks the sizes
 * before taking the buffer.
 */
#include "platform/canvas/Bitmap.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/common/Errors.h"
#include "platform/files/FileNames.h"
#include "platform/pictures/JpegImage.h"
#include "platform/pictures/PictureFile.h"
#include "platform/text/ShiftJis.h"

namespace platform {

namespace {

// Bitmaps are made and drawn on by whichever thread loads a picture; the stamps stay unique.
std::atomic<uint64_t> LastStamp{0};

}  // namespace

// The canvas keeps a reference to this bitmap, and the first stamp makes two new bitmaps differ.
TBitmap::TBitmap() : canvas_(*this) {
  MarkChanged();
}

void TBitmap::MarkChanged() {
  // Adding one to the value before the addition means stamps start at 1, so 0 is never a stamp.
  // Relaxed order is enough because only uniqueness is needed.
  stamp_ = LastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

TBitmap::~TBitmap() = default;

void TBitmap::SetWidth(int width) {
  SetSize(width, height_);
}

void TBitmap::SetHeight(int height) {
  SetSize(width_, height);
}

void TBitmap::SetSize(int width, int height) {
  // Negative sizes are clamped to zero.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  Reallocate(width, height);
}

// Going from 4x3 to 2x5 copies 6 bytes from each of the 3 old rows. Rows 3 and 4 and any row
// padding stay zero, which is black.
void TBitmap::Reallocate(int width, int height) {
  const std::size_t pitch = BgrRowPitch(width);
  std::vector<uint8_t> pixels(pitch * static_cast<std::size_t>(height), 0);
  const std::size_t keepBytes = static_cast<std::size_t>(std::min(width, width_)) * 3;
  // A zero width leaves no bytes to keep (and no buffer to keep them in).
  const int keepRows = keepBytes == 0 ? 0 : std::min(height, height_);
  for (int y = 0; y < keepRows; ++y) {
    std::memcpy(pixels.data() + pitch * static_cast<std::size_t>(y),
                pixels_.data() + pitch_ * static_cast<std::size_t>(y), keepBytes);
  }
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  pixels_ = std::move(pixels);
  MarkChanged();
}

uint8_t* TBitmap::ScanLine(int y) {
  // The const overload does the range check, so an out-of-range row throws before any stamp is
  // spent.
  uint8_t* row = const_cast<uint8_t*>(static_cast<const TBitmap&>(*this).ScanLine(y));
  MarkChanged();
  return row;
}

const uint8_t* TBitmap::ScanLine(int y) const {
  if (y < 0 || y >= height_) {
    throw ERangeError("scan line " + std::to_string(y) + " outside a bitmap of height " +
                      std::to_string(height_));
  }
  return pixels_.data() + pitch_ * static_cast<std::size_t>(y);
}

void TBitmap::TakePixels(int width, int height, std::size_t pitch, std::vector<uint8_t> pixels) {
  // A width of 5 with a pitch of 16 and a height of 2 needs at least 32 bytes. A pitch of 14 is
  // refused because 5 * 3 = 15 exceeds it.
  if (width < 0 || height < 0 || pitch < static_cast<std::size_t>(width) * 3 ||
      pixels.size() < pitch * static_cast<std::size_t>(height)) {
    throw ERangeError("pixel buffer does not match its size");
  }
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  pixels_ = std::move(pixels);
  MarkChanged();
}

void TBitmap::LoadFromFile(const std::string& fileName) {
  // Decoded aside and taken only when complete, so a failure leaves the picture as it was.
  const std::vector<uint8_t> bytes = ReadPictureFile(fileName);
  TBgrPicture picture = DecodeBmp(DisplayFileName(fileName), bytes);
  TakePixels(picture.Width, picture.Height, picture.Pitch, std::move(picture.Pixels));
}

void TBitmap::Assign(const TJPEGImage& image) {
  const TBgrPicture& picture = image.Picture();
  // Picture() is const, so the pixel vector is copied into the by-value parameter and the JPEG
  // keeps its own.
  TakePixels(picture.Width, picture.Height, picture.Pitch, picture.Pixels);
}

}  // namespace platform
