/*
 * Keeps a picture as rows of 3-byte blue-green-red pixels, each row padded to a pitch from
 * BgrRowPitch, and gives the bitmap a new stamp from a shared atomic counter on each change. Sizes
 * change through Reallocate, and whole pixel buffers arrive through TakePixels from a decoded BMP
 * file or a JPEG image. TCanvas copies clipped rectangles between bitmaps and reports the changed
 * destination area through OnChange.
 */
#include "platform/components/Bitmap.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/common/Errors.h"
#include "platform/components/Text.h"
#include "platform/files/FileNames.h"
#include "platform/pictures/JpegImage.h"
#include "platform/pictures/PictureFile.h"
#include "platform/text/ShiftJis.h"

namespace platform {

namespace {

// Bitmaps are made and drawn on by whichever thread loads a picture; the stamps stay unique.
std::atomic<uint64_t> LastStamp{0};

}  // namespace

TBitmap::TBitmap() : canvas_(*this) {
  MarkChanged();
}

void TBitmap::MarkChanged() {
  // fetch_add returns the old count, so adding one gives the new value and the first stamp is 1;
  // relaxed order is enough because only distinct values are needed, not ordering with the pixels.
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
  // Negative sizes clamp to zero; an unchanged size returns early and keeps both pixels and stamp.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  Reallocate(width, height);
}

void TBitmap::Reallocate(int width, int height) {
  const std::size_t pitch = BgrRowPitch(width);
  std::vector<uint8_t> pixels(pitch * static_cast<std::size_t>(height), 0);
  // Only the overlap of old and new sizes is copied, row by row, because the two pitches may
  // differ. Example: going from 4x2 to 2x3 keeps 6 bytes of each of the first 2 rows, and the
  // third row stays all zero.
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
  // The writable row takes a new stamp; the range check runs first, so a bad row throws without
  // changing the stamp.
  uint8_t* row = const_cast<uint8_t*>(static_cast<const TBitmap&>(*this).ScanLine(y));
  MarkChanged();
  return row;
}

const uint8_t* TBitmap::ScanLine(int y) const {
  if (y < 0 || y >= height_) {
    throw ERangeError("scan line " + std::to_string(y) + " outside a bitmap of height " +
                      std::to_string(height_));
  }
  // Rows start pitch_ bytes apart: Width()*3 pixel bytes, then any padding.
  return pixels_.data() + pitch_ * static_cast<std::size_t>(y);
}

void TBitmap::TakePixels(int width, int height, std::size_t pitch, std::vector<uint8_t> pixels) {
  // The buffer must hold height rows of pitch bytes, each wide enough for width pixels; a mismatch
  // throws before any field changes.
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
  // Picture is a const reference, so its pixel vector is copied into the by-value parameter and
  // the JPEG image keeps its own.
  TakePixels(picture.Width, picture.Height, picture.Pitch, picture.Pixels);
}

TCanvas::TCanvas(TBitmap& surface) : surface_(surface) {}

TCanvas::~TCanvas() = default;

void TCanvas::CopyFrom(int x, int y, int width, int height, const TCanvas& source, int srcX,
                       int srcY) {
  // Source and destination are clipped together so each pixel pair stays matched. Example: srcX
  // -2, x 5, width 10 gives sx 0, dx 7, w 8, and w is then cut to what is left of both bitmaps.
  const TBitmap& src = source.Surface();
  TBitmap& dst = surface_;
  // Clip in 64 bits so that no combination of arguments can overflow.
  int64_t sx = srcX, sy = srcY, dx = x, dy = y, w = width, h = height;
  if (sx < 0) {
    w += sx;
    dx -= sx;
    sx = 0;
  }
  if (sy < 0) {
    h += sy;
    dy -= sy;
    sy = 0;
  }
  if (dx < 0) {
    w += dx;
    sx -= dx;
    dx = 0;
  }
  if (dy < 0) {
    h += dy;
    sy -= dy;
    dy = 0;
  }
  w = std::min({w, int64_t{src.Width()} - sx, int64_t{dst.Width()} - dx});
  h = std::min({h, int64_t{src.Height()} - sy, int64_t{dst.Height()} - dy});
  if (w <= 0 || h <= 0) return;
  const std::size_t bytes = static_cast<std::size_t>(w) * 3;
  // The single copy needs distinct bitmaps, because memcpy must not overlap, and rows that start
  // at column 0 and span both bitmaps with one pitch, so the rows form one run of memory.
  if (&src != &dst && sx == 0 && dx == 0 && w == src.Width() && w == dst.Width() &&
      src.Pitch() == dst.Pitch()) {
    // Whole rows of equal layout: one contiguous copy (the last row without its padding).
    const std::size_t block =
        static_cast<std::size_t>(src.Pitch()) * static_cast<std::size_t>(h - 1) + bytes;
    // Only one destination ScanLine call is made, so this copy takes a single new stamp.
    std::memcpy(dst.ScanLine(static_cast<int>(dy)), src.ScanLine(static_cast<int>(sy)), block);
    if (OnChange) {
      OnChange(static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(w),
               static_cast<int>(h));
    }
    return;
  }
  // Copying a bitmap onto itself may overlap; memmove and the row order keep it right.
  const bool upward = &src == &dst && dy > sy;
  for (int64_t i = 0; i < h; ++i) {
    const int64_t row = upward ? h - 1 - i : i;
    std::memmove(dst.ScanLine(static_cast<int>(dy + row)) + dx * 3,
                 src.ScanLine(static_cast<int>(sy + row)) + sx * 3, bytes);
  }
  if (OnChange) {
    OnChange(static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(w), static_cast<int>(h));
  }
}

}  // namespace platform
