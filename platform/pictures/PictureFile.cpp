#include "platform/pictures/PictureFile.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/common/Errors.h"
#include "platform/files/FileNames.h"
#include "platform/files/InputFile.h"
#include "platform/text/ShiftJis.h"

namespace platform {

namespace {

struct TSurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using TSurface = std::unique_ptr<SDL_Surface, TSurfaceDeleter>;

// A little-endian field of the header. Bytes beyond the end of a short file read as zero, as
// SDL's reader leaves what it cannot read.
uint32_t ReadLe(std::span<const uint8_t> data, std::size_t at, std::size_t bytes) {
  uint32_t value = 0;
  for (std::size_t k = 0; k < bytes && at + k < data.size(); ++k) {
    value |= static_cast<uint32_t>(data[at + k]) << (8 * k);
  }
  return value;
}

// The size a bitmap file's header declares, checked before SDL's reader takes memory for it;
// anything malformed the reader reports in its own words.
void CheckBmpHeaderSize(const std::string& fileName, std::span<const uint8_t> data) {
  // File header (14 bytes), then the info header, which starts with its own size.
  if (data.size() < 18 || data[0] != 'B' || data[1] != 'M') return;
  const uint32_t infoSize = ReadLe(data, 14, 4);
  int64_t width = 0;
  int64_t height = 0;
  int bits = 0;
  int32_t compression = 0;
  if (infoSize == 12) {
    // The old OS/2 core header: 16-bit sizes, no compression.
    width = ReadLe(data, 18, 2);
    height = ReadLe(data, 20, 2);
    bits = static_cast<int>(ReadLe(data, 24, 2));
  } else {
    // SDL's reader takes every other header size, however odd, as a Windows info header with
    // the fields at these places, so they are checked whatever the header claims to be. A
    // negative height marks a top-down file.
    width = static_cast<int32_t>(ReadLe(data, 18, 4));
    height = static_cast<int32_t>(ReadLe(data, 22, 4));
    bits = static_cast<int>(ReadLe(data, 28, 2));
    compression = static_cast<int32_t>(ReadLe(data, 30, 4));
    width = width < 0 ? -width : width;
    height = height < 0 ? -height : height;
  }
  CheckPictureSize(fileName, width, height);
  // A file of rows as they are must hold all its rows. Checked here because the reader
  // allocates the whole picture before it reads a row: a hostile file of a few bytes declaring
  // 4096 x 4096 would otherwise take tens of megabytes first and only then fail. The reader
  // takes every compression but the two run-length ones as plain rows.
  constexpr int32_t kRle8 = 1, kRle4 = 2;
  if (compression == kRle8 || compression == kRle4) return;
  if (bits < 1 || bits > 32) return;
  // Below 8 bits the rows hold packed pixels; from 8 bits on the reader reads whole bytes a
  // pixel (15 and 12 bits as 2). Every row is padded to 4 bytes.
  const int64_t rowBytes =
      bits < 8 ? (width * bits + 31) / 32 * 4 : (width * ((bits + 7) / 8) + 3) / 4 * 4;
  const int64_t need = rowBytes * height;
  const int64_t offset = static_cast<int32_t>(ReadLe(data, 10, 4));
  const int64_t have = static_cast<int64_t>(data.size()) - offset;
  if (offset < 0 || have < need) {
    throw EGraphicError("\"" + fileName +
                        "\" is not a readable bitmap: Error reading its pixels: the file "
                        "is cut short (" +
                        std::to_string(std::max<int64_t>(have, 0)) + " of " + std::to_string(need) +
                        " bytes)");
  }
}

}  // namespace

std::size_t BgrRowPitch(int width) {
  return (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
}

std::vector<uint8_t> ReadPictureFile(const std::string& fileName) {
  const std::string shown = DisplayFileName(fileName);
  // Only regular files: opening a pipe would block the window's thread for good, and a folder
  // reads as nonsense.
  TInputFile file(NativeFileName(fileName),
                  {"cannot open \"" + shown + "\": ", "cannot read \"" + shown + "\": "});
  if (file.Size() > static_cast<uint64_t>(MaxPictureFileBytes)) {
    throw EGraphicError("\"" + shown + "\": the file is " + std::to_string(file.Size()) +
                        " bytes; a picture file may have at most " +
                        BytesInWords(static_cast<uint64_t>(MaxPictureFileBytes)));
  }
  return file.ReadAll();
}

void CheckPictureSize(const std::string& fileName, int64_t width, int64_t height) {
  if (width > MaxPictureSide || height > MaxPictureSide) {
    throw EGraphicError("\"" + fileName + "\": the picture is " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels; at most " +
                        std::to_string(MaxPictureSide) + " x " + std::to_string(MaxPictureSide) +
                        " can be shown");
  }
  if (width * height > MaxPicturePixels) {
    throw EGraphicError("\"" + fileName + "\": the picture is " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels; at most " +
                        std::to_string(MaxPicturePixels) + " pixels in all can be shown");
  }
}

TBgrPicture DecodeBmp(const std::string& fileName, std::span<const uint8_t> data) {
  if (data.empty()) {
    throw EGraphicError("\"" + fileName + "\" is not a readable bitmap: the file is empty");
  }
  CheckBmpHeaderSize(fileName, data);
  const auto fail = [&fileName]() {
    return EGraphicError("\"" + fileName + "\" is not a readable bitmap: " + SDL_GetError());
  };
  if (data.size() > static_cast<std::size_t>(INT_MAX)) {
    throw EGraphicError("\"" + fileName + "\" is too large to be a bitmap");
  }
  SDL_RWops* stream = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  if (stream == nullptr) throw fail();
  // The reader closes the stream itself (freesrc = 1), on failure as well.
  TSurface loaded(SDL_LoadBMP_RW(stream, 1));
  if (!loaded) throw fail();
  TSurface bgr(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_BGR24, 0));
  if (!bgr) throw fail();

  return BgrPictureOf(*bgr);
}

TBgrPicture BgrPictureOf(const SDL_Surface& surface) {
  TBgrPicture picture;
  picture.Width = surface.w;
  picture.Height = surface.h;
  picture.Pitch = BgrRowPitch(surface.w);
  picture.Pixels.resize(picture.Pitch * static_cast<std::size_t>(surface.h));
  const std::size_t rowBytes = static_cast<std::size_t>(surface.w) * 3;
  if (rowBytes == 0) return picture;
  const auto* source = static_cast<const uint8_t*>(surface.pixels);
  for (int y = 0; y < surface.h; ++y) {
    std::memcpy(picture.Pixels.data() + picture.Pitch * static_cast<std::size_t>(y),
                source + static_cast<std::ptrdiff_t>(surface.pitch) * y, rowBytes);
  }
  return picture;
}

}  // namespace platform
