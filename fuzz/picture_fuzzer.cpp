// Picture bytes -> the story's picture loader (LoadImage by the name, then the content), under a
// JPEG name, a bitmap name and, for bytes of no kind known by content, a TGA name (TGA is known
// by its name alone).
//
// A picture that cannot be read raises an error, which is expected; a finding is a crash, a
// hang, a leak, an allocation beyond the memory limit, an error of a kind nobody should throw,
// an error that does not name its file (every refusal, limits included, must say which file),
// or a bitmap left inconsistent: after a load the row table has one entry per row, each the
// row's own address, and after a failed load the bitmap still holds its earlier picture.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCommon.h"
#include "graphics/StoryPicture.h"
#include "graphics/ZelkBmp.h"
#include "platform/common/Errors.h"
#include "platform/pictures/PictureContent.h"

namespace {

void CheckTable(TZelkBitmap& bitmap) {
  FUZZ_CHECK(bitmap.Width() >= 0 && bitmap.Height() >= 0);
  FUZZ_CHECK(bitmap.Rows.Length() == bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y) {
    FUZZ_CHECK(&bitmap.Rows[y][0].Blue == bitmap.ScanLine(y));
  }
}

void Load(const std::string& path) {
  // A picture of its own size, so that a failed load can be seen to have kept it.
  constexpr int kWidth = 3;
  constexpr int kHeight = 2;
  TZelkBitmap bitmap;
  bitmap.ResizeFill(kWidth, kHeight, TPixel{1, 2, 3});
  try {
    LoadStoryPicture(bitmap, path);
  } catch (const platform::EGraphicError& error) {
    FUZZ_CHECK(std::string(error.what()).find(path) != std::string::npos);
    FUZZ_CHECK(bitmap.Width() == kWidth && bitmap.Height() == kHeight);
    FUZZ_CHECK(bitmap.Rows[kHeight - 1][kWidth - 1] == (TPixel{1, 2, 3}));
  } catch (const platform::EInOutError& error) {
    FUZZ_CHECK(std::string(error.what()).find(path) != std::string::npos);
    FUZZ_CHECK(bitmap.Width() == kWidth && bitmap.Height() == kHeight);
  }
  CheckTable(bitmap);
  // Every pixel of the table can be read and written.
  if (bitmap.Height() > 0 && bitmap.Width() > 0) {
    TPixel& corner = bitmap.Rows[bitmap.Height() - 1][bitmap.Width() - 1];
    corner = TPixel{corner.Red, corner.Green, corner.Blue};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Load(fuzz::TScratchFolder::Write("x.jpg", data, size));
  Load(fuzz::TScratchFolder::Write("x.bmp", data, size));
  // A TGA name matters only to bytes of no other kind; the rest would be decoded a third time.
  if (platform::SniffPicture({data, size}, "x.bmp").Kind == platform::TPictureKind::Unknown) {
    Load(fuzz::TScratchFolder::Write("x.tga", data, size));
  }
  return 0;
}
