/*
 * Implements TZelkBitmap and its checked row table. TPixelTable hands out TPixelRow views of row
 * addresses captured by BuildPixelTable, marking the owning bitmap changed on each fetch, and
 * TPixelRow bounds columns against a fixed limit. Every path here that replaces storage (resize,
 * load) ends in BuildPixelTable, so Rows stays valid. DrawTo and ComposeOver blend a picture that
 * has an Alpha mask over what lies beneath; once ComposeOver has cleared the mask, the bitmap
 * copies as a single opaque block.
 */
#include "graphics/ZelkBmp.h"

#include <algorithm>
#include <string>

#include "platform/common/Errors.h"
#include "platform/components/Application.h"
#include "platform/components/Forms.h"
#include "platform/pictures/AlphaBlend.h"
#include "platform/pictures/JpegImage.h"

namespace {

bool EndsWith(const std::string& text, std::string_view ending) {
  // Byte for byte and case-sensitive: "X.JPG" is not a JPEG name.
  return text.size() >= ending.size() &&
         std::string_view(text).substr(text.size() - ending.size()) == ending;
}

}  // namespace

TPixel& TPixelRow::operator[](int64_t x) const {
  if (x < 0 || x > MaxColumn) {
    throw platform::ERangeError("pixel column " + std::to_string(x) + " outside 0.." +
                                std::to_string(MaxColumn));
  }
  // 3 * x cannot overflow once x is in range; the check stays so the offset is guarded even if
  // the bound is ever raised.
  int64_t offset = 0;
  if (__builtin_mul_overflow(x, int64_t{sizeof(TPixel)}, &offset)) {
    throw platform::ERangeError("pixel offset overflows");
  }
  return *reinterpret_cast<TPixel*>(leftmost_ + offset);
}

TPixelRow TPixelTable::operator[](int64_t y) const {
  if (y < 0 || y >= Length()) {
    throw platform::ERangeError("pixel row " + std::to_string(y) + " outside a table of " +
                                std::to_string(Length()) + " rows");
  }
  // Every row fetch, read or write, marks the owner changed; a table built by BuildPixelTable
  // always has an owner, a default-constructed one has none.
  if (owner_ != nullptr) owner_->MarkChanged();
  return TPixelRow(rows_[static_cast<std::size_t>(y)]);
}

TZelkBitmap::TZelkBitmap() {
  SetTextStyle(20, platform::fsBold, platform::clBlack);
}

TZelkBitmap::~TZelkBitmap() = default;

void TZelkBitmap::Resize(int width, int height) {
  ResizeFill(width, height, PixelWhite);
}

void TZelkBitmap::ResizeFill(int width, int height, TPixel pixel) {
  SetWidth(width);
  SetHeight(height);
  // Built before Fill because Fill writes through Rows and needs the new row addresses.
  BuildPixelTable();
  Fill(pixel);
}

void TZelkBitmap::Fill(TPixel pixel) {
  for (int64_t y = 0; y < Height(); ++y) {
    const TPixelRow row = Rows[y];  // one row address per row
    for (int64_t x = 0; x < Width(); ++x) row[x] = pixel;
  }
}

void TZelkBitmap::SetTextStyle(int height, platform::TFontStyles style, platform::TColor color) {
  platform::TCanvas& canvas = Canvas();
  canvas.Font.Height = height;
  canvas.Font.Style = style;
  canvas.Font.Color = color;
  canvas.Brush.Style = platform::TBrushStyle::bsClear;
}

void TZelkBitmap::LoadImage(const std::string& fileName) {
  // "photo.JPG" fails both checks and goes to LoadFromFile as a bitmap; LoadStoryPicture then
  // retries by content.
  if (EndsWith(fileName, ".jpg") || EndsWith(fileName, ".jpeg")) {
    LoadJpeg(fileName);
  } else {
    LoadFromFile(fileName);
  }
  // Reached only after a load succeeds, so a throw leaves the old table in place.
  BuildPixelTable();
}

void TZelkBitmap::LoadJpeg(const std::string& fileName) {
  platform::TJPEGImage image;
  image.LoadFromFile(fileName);
  Assign(image);
  ReportLeftOut(image.Warning());
}

void ReportLeftOut(const std::string& warning) {
  // The picture shows: a report that stops nothing, never a box.
  if (!warning.empty()) platform::Application.ShowNote(warning);
}

void TZelkBitmap::BuildPixelTable() {
  // Forced before addresses are taken so that each row holds 3-byte pixels, as TPixel assumes.
  SetPixelFormat(platform::TPixelFormat::pf24bit);
  std::vector<uint8_t*> rows(static_cast<std::size_t>(Height()));
  for (int y = 0; y < Height(); ++y) rows[static_cast<std::size_t>(y)] = ScanLine(y);
  Rows.rows_ = std::move(rows);
  Rows.owner_ = this;
}

void TZelkBitmap::DrawTo(TZelkBitmap& dest, int x, int y) const {
  // Opaque pictures take a single block copy.
  if (Alpha.empty()) {
    dest.Canvas().CopyFrom(x, y, Width(), Height(), Canvas(), 0, 0);
    return;
  }
  // A copy is blended so that this bitmap keeps its Alpha and each call blends afresh over Dest.
  TZelkBitmap composed;
  composed.SetSize(Width(), Height());
  composed.Canvas().CopyFrom(0, 0, Width(), Height(), Canvas(), 0, 0);
  composed.BuildPixelTable();
  composed.Alpha = Alpha;
  TZelkBitmap backdrop;
  backdrop.SetSize(Width(), Height());
  backdrop.BuildPixelTable();
  // Filled black first: where the picture extends past Dest's edge the clipped copy writes
  // nothing, and those parts then blend over black, as ComposeOver treats pixels beyond its
  // backdrop.
  backdrop.Fill(PixelBlack);
  backdrop.Canvas().CopyFrom(0, 0, Width(), Height(), dest.Canvas(), x, y);
  composed.ComposeOver(backdrop);
  dest.Canvas().CopyFrom(x, y, Width(), Height(), composed.Canvas(), 0, 0);
}

void TZelkBitmap::ComposeOver(const TZelkBitmap& backdrop) {
  if (Alpha.empty()) return;
  const auto width = static_cast<std::size_t>(Width());
  const int64_t backWidth = backdrop.Width();
  const int64_t backHeight = backdrop.Height();
  for (int y = 0; y < Height(); ++y) {
    uint8_t* row = ScanLine(y);
    // Rows below the backdrop get null, so black lies under them.
    const uint8_t* under = y < backHeight ? backdrop.ScanLine(y) : nullptr;
    for (int x = 0; x < Width(); ++x) {
      const unsigned cover =
          Alpha[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
      // Full cover: the pixel already shows its own colour.
      if (cover == 255) continue;
      uint8_t* pixel = row + std::ptrdiff_t{x} * 3;
      const uint8_t* back =
          under != nullptr && x < backWidth ? under + std::ptrdiff_t{x} * 3 : nullptr;
      // The pixel holds its colour over black already: what shows through is added.
      for (int c = 0; c < 3; ++c) {
        pixel[c] = platform::AddUnder(pixel[c], back == nullptr ? 0 : back[c],
                                      static_cast<uint8_t>(cover));
      }
    }
  }
  // After this, DrawTo copies the bitmap as a block; SeeThrough still records that the picture had
  // see-through parts.
  Alpha.clear();
}

void TZelkBitmap::DrawText(int x, int y, std::string_view text) {
  Canvas().TextOut(x, y, text);
}

void TZelkBitmap::PaintTo(platform::TPaintBox& box) const {
  box.Canvas().CopyFrom(0, 0, Width(), Height(), Canvas(), 0, 0);
}
