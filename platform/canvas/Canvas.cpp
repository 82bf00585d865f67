// The canvas of a bitmap (Bitmap.h): block copies and text. Apart from Bitmap.cpp, so that the
// bitmap does not depend on text drawing, which draws onto bitmaps.

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/canvas/Bitmap.h"
#include "platform/canvas/Text.h"
#include "platform/text/Cp932.h"

namespace platform {

TCanvas::TCanvas(TBitmap& surface) : surface_(surface) {}

TCanvas::~TCanvas() = default;

void TCanvas::CopyFrom(int x, int y, int width, int height, const TCanvas& source, int srcX,
                       int srcY) {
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
  if (&src != &dst && sx == 0 && dx == 0 && w == src.Width() && w == dst.Width() &&
      src.Pitch() == dst.Pitch()) {
    // Whole rows of equal layout: one contiguous copy (the last row without its padding).
    const std::size_t block =
        static_cast<std::size_t>(src.Pitch()) * static_cast<std::size_t>(h - 1) + bytes;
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
