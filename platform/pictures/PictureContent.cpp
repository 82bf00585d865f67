#include "platform/pictures/PictureContent.h"

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/common/ByteOrder.h"
#include "platform/common/Errors.h"
#include "platform/pictures/AlphaBlend.h"
#include "platform/pictures/PictureLibraries.h"

namespace platform {

namespace {

struct TSurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using TSurface = std::unique_ptr<SDL_Surface, TSurfaceDeleter>;

struct TStreamCloser {
  void operator()(SDL_RWops* stream) const { SDL_RWclose(stream); }
};
using TStream = std::unique_ptr<SDL_RWops, TStreamCloser>;

TStream StreamOf(std::span<const uint8_t> data) {
  return TStream(SDL_RWFromConstMem(data.data(), static_cast<int>(data.size())));
}

bool Begins(std::span<const uint8_t> data, std::string_view mark, std::size_t at = 0) {
  return data.size() >= at + mark.size() &&
         std::memcmp(data.data() + at, mark.data(), mark.size()) == 0;
}

// A little- or big-endian field of the header; the caller has made sure the bytes are there.
uint32_t Le(std::span<const uint8_t> data, std::size_t at, std::size_t bytes) {
  return ReadLittleEndian(data.data() + at, bytes);
}
uint32_t Be(std::span<const uint8_t> data, std::size_t at, std::size_t bytes) {
  return ReadBigEndian(data.data() + at, bytes);
}

[[noreturn]] void Unreadable(const std::string& fileName, TPictureKind kind,
                             const std::string& why) {
  throw EGraphicError("\"" + fileName + "\" is not a readable " + KindName(kind) +
                      " picture: " + why);
}

// SDL2_image and libtiff, for a picture of Kind that needs them; it is refused when they cannot
// be loaded.
const TPictureLibraries& Readers(const std::string& fileName, TPictureKind kind) {
  std::string problem;
  const TPictureLibraries* found = LoadPictureLibraries(&problem);
  if (found == nullptr) Unreadable(fileName, kind, "its reader cannot be loaded: " + problem);
  return *found;
}

void Need(const std::string& fileName, TPictureKind kind, std::span<const uint8_t> data,
          std::size_t bytes) {
  if (data.size() < bytes) Unreadable(fileName, kind, "the file is cut short");
}

// The first picture of a GIF file: its size and where its data ends. The file's blocks are
// walked as SDL2_image's reader walks them (extensions skipped, stray bytes passed over) up to
// the first image descriptor, whose size is the size of the picture that reader returns.
struct TGifFrame {
  int64_t Width = 0;
  int64_t Height = 0;
  std::size_t End = 0;
};

TGifFrame GifFirstFrame(const std::string& fileName, std::span<const uint8_t> data) {
  constexpr TPictureKind kGif = TPictureKind::Gif;
  Need(fileName, kGif, data, 13);
  std::size_t at = 13;
  if ((data[10] & 0x80) != 0) at += 3 * (std::size_t{2} << (data[10] & 7));
  const auto skipSubBlocks = [&] {
    for (;;) {
      Need(fileName, kGif, data, at + 1);
      const std::size_t length = data[at++];
      if (length == 0) return;
      at += length;
    }
  };
  for (;;) {
    Need(fileName, kGif, data, at + 1);
    const uint8_t introducer = data[at++];
    if (introducer == ';') Unreadable(fileName, kGif, "the file holds no picture");
    if (introducer == '!') {
      at += 1;  // the extension's label
      skipSubBlocks();
      continue;
    }
    if (introducer != ',') continue;
    Need(fileName, kGif, data, at + 9);
    TGifFrame frame;
    frame.Width = Le(data, at + 4, 2);
    frame.Height = Le(data, at + 6, 2);
    const uint8_t flags = data[at + 8];
    at += 9;
    if ((flags & 0x80) != 0) at += 3 * (std::size_t{2} << (flags & 7));
    at += 1;  // the smallest code size of the compressed data
    skipSubBlocks();
    frame.End = at;
    return frame;
  }
}

// The width or height of a PNM header, read as SDL2_image's reader reads it: blanks and
// comments skipped, then digits; -1 when there is no number.
int64_t PnmNumber(std::span<const uint8_t> data, std::size_t& at) {
  const auto blank = [](uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  uint8_t c = 0;
  do {
    if (at >= data.size()) return -1;
    c = data[at++];
    if (c == '#') {
      do {
        if (at >= data.size()) return -1;
        c = data[at++];
      } while (c != '\r' && c != '\n');
    }
  } while (blank(c));
  if (c < '0' || c > '9') return -1;
  int64_t number = 0;
  do {
    if (number >= INT32_MAX / 10) return -1;
    number = number * 10 + (c - '0');
    if (at >= data.size()) return -1;
    c = data[at++];
  } while (c >= '0' && c <= '9');
  return number;
}

// What bytes of no picture kind read seem to be, for the message that refuses them.
std::string SeemsToBe(std::span<const uint8_t> data) {
  if (data.empty()) return "empty";
  const TStream stream = StreamOf(data);
  const TPictureLibraries* readers = LoadPictureLibraries();
  if (stream && readers != nullptr) {
    const TPictureLibraries& r = *readers;
    const struct {
      int (*is)(SDL_RWops*);
      const char* what;
    } unread[] = {
        {r.IMG_isSVG, "an SVG drawing"},    {r.IMG_isXCF, "a GIMP picture (XCF)"},
        {r.IMG_isXPM, "an X pixmap (XPM)"}, {r.IMG_isLBM, "an IFF picture (LBM)"},
        {r.IMG_isICO, "an icon (ICO)"},     {r.IMG_isCUR, "a mouse pointer (CUR)"},
        {r.IMG_isXV, "an XV thumbnail"},    {r.IMG_isAVIF, "an AVIF picture"},
        {r.IMG_isJXL, "a JPEG XL picture"},
    };
    for (const auto& kind : unread) {
      if (kind.is(stream.get()) != 0) return kind.what;
    }
  }
  const struct {
    std::string_view mark;
    std::size_t at;
    const char* what;
  } marks[] = {
      {"8BPS", 0, "a Photoshop picture (PSD)"},
      {"ftypheic", 4, "a HEIF picture (HEIC)"},
      {"ftypheix", 4, "a HEIF picture (HEIC)"},
      {"ftypmif1", 4, "a HEIF picture (HEIC)"},
      {"ftypavif", 4, "an AVIF picture"},
      {"jP  ", 4, "a JPEG 2000 picture"},
      {"%PDF", 0, "a PDF document"},
      {"PK\x03\x04", 0, "a ZIP archive"},
      {"\x1F\x8B", 0, "a gzip archive"},
      {"MThd", 0, "a Standard MIDI File"},
      {"WAVE", 8, "a WAVE sound"},
      {"OggS", 0, "an Ogg sound"},
      {"ID3", 0, "an MP3 sound"},
      {"fLaC", 0, "a FLAC sound"},
      {"{\\rtf", 0, "an RTF document"},
  };
  for (const auto& kind : marks) {
    if (Begins(data, kind.mark, kind.at)) return kind.what;
  }
  // Text: no control characters but those of text at the start.
  const std::span<const uint8_t> head = data.first(std::min<std::size_t>(data.size(), 512));
  const bool controls = std::any_of(head.begin(), head.end(), [](uint8_t c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
  });
  if (!controls) {
    std::string start(head.begin(), head.end());
    std::string lower;
    for (const char c : start.substr(0, 64)) {
      lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    const std::size_t first = lower.find_first_not_of(" \t\r\n\f");
    if (first != std::string::npos &&
        (lower.compare(first, 9, "<!doctype") == 0 || lower.compare(first, 5, "<html") == 0)) {
      return "a web page (HTML)";
    }
    return "text";
  }
  char bytes[64];
  std::snprintf(bytes, sizeof bytes, "unknown: it starts with");
  std::string seems = bytes;
  for (std::size_t i = 0; i < std::min<std::size_t>(data.size(), 4); ++i) {
    std::snprintf(bytes, sizeof bytes, " 0x%02x", data[i]);
    seems += bytes;
  }
  return seems;
}

bool NamedTga(std::string_view fileName) {
  if (fileName.size() < 4) return false;
  std::string ending(fileName.substr(fileName.size() - 4));
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ending == ".tga";
}

// PNG through libpng's simplified interface, which keeps its errors and warnings to itself
// (its usual one prints them, for every PNG of a common damaged colour profile too). The header
// is read first and its size held to the limits before the pixels are.
// A picture whose every pixel covers fully needs no alpha: it draws as one without.
void DropOpaqueAlpha(TBgrPicture& picture) {
  if (std::all_of(picture.Alpha.begin(), picture.Alpha.end(), [](uint8_t a) { return a == 255; })) {
    picture.Alpha.clear();
  }
}

// Picture's alpha from straight (not premultiplied) blue-green-red-alpha rows of Width x Height
// pixels, Stride bytes apart; the pixels that are not fully covered become their colour over
// black, composed in linear light as libpng composes (AlphaBlend.h).
void TakeAlpha(TBgrPicture& picture, const uint8_t* bgra, std::size_t stride) {
  const auto width = static_cast<std::size_t>(picture.Width);
  picture.Alpha.resize(width * static_cast<std::size_t>(picture.Height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(picture.Height); ++y) {
    const uint8_t* from = bgra + y * stride;
    uint8_t* to = picture.Pixels.data() + y * picture.Pitch;
    for (std::size_t x = 0; x < width; ++x, from += 4, to += 3) {
      picture.Alpha[y * width + x] = from[3];
      if (from[3] == 255) continue;
      for (int c = 0; c < 3; ++c) to[c] = BlendChannel(from[c], 0, from[3]);
    }
  }
  DropOpaqueAlpha(picture);
}

// The alpha of a surface SDL2_image or libtiff read, when it has an alpha channel or a
// transparent colour (a GIF's).
void TakeAlphaOf(TBgrPicture& picture, SDL_Surface* surface) {
  if (surface->format->Amask == 0 && SDL_HasColorKey(surface) == SDL_FALSE) return;
  // Converting to a format with alpha turns a transparent colour into transparent pixels.
  const TSurface bgra(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_BGRA32, 0));
  if (!bgra || bgra->w != picture.Width || bgra->h != picture.Height) return;
  TakeAlpha(picture, static_cast<const uint8_t*>(bgra->pixels),
            static_cast<std::size_t>(bgra->pitch));
}

TBgrPicture DecodePng(const std::string& fileName, std::span<const uint8_t> data) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  struct TFree {
    png_image* Image;
    ~TFree() { png_image_free(Image); }
  } free{&image};
  if (png_image_begin_read_from_memory(&image, data.data(), data.size()) == 0) {
    Unreadable(fileName, TPictureKind::Png, image.message);
  }
  CheckPictureSize(fileName, image.width, image.height);
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_BGR;
  TBgrPicture picture;
  picture.Width = static_cast<int>(image.width);
  picture.Height = static_cast<int>(image.height);
  picture.Pitch = BgrRowPitch(picture.Width);
  // Zeros: a transparent picture is composed onto black.
  picture.Pixels.assign(picture.Pitch * image.height, 0);
  if (png_image_finish_read(&image, nullptr, picture.Pixels.data(),
                            static_cast<png_int_32>(picture.Pitch), nullptr) == 0) {
    Unreadable(fileName, TPictureKind::Png, image.message);
  }
  if (!alpha) return picture;
  // With an alpha channel or a transparent colour: read once more for the alpha.
  png_image again{};
  again.version = PNG_IMAGE_VERSION;
  TFree freeAgain{&again};
  const std::size_t stride = std::size_t{image.width} * 4;
  std::vector<uint8_t> bgra(stride * image.height);
  if (png_image_begin_read_from_memory(&again, data.data(), data.size()) == 0) {
    Unreadable(fileName, TPictureKind::Png, again.message);
  }
  again.format = PNG_FORMAT_BGRA;
  if (png_image_finish_read(&again, nullptr, bgra.data(), static_cast<png_int_32>(stride),
                            nullptr) == 0) {
    Unreadable(fileName, TPictureKind::Png, again.message);
  }
  const std::vector<uint8_t> overBlack = picture.Pixels;
  TakeAlpha(picture, bgra.data(), stride);
  // libpng's own composition over black stands, as it always showed.
  picture.Pixels = overBlack;
  return picture;
}

// A TIFF file in memory, opened with libtiff as its reader: every size and field is the one
// libtiff itself will use (a field given twice, it keeps the first), and its errors are kept
// for the report instead of printed.
class TTiff {
 public:
  TTiff(const std::string& fileName, std::span<const uint8_t> data)
      : fileName_(fileName), data_(data), libtiff_(Readers(fileName, TPictureKind::Tiff)) {
    // What libtiff says without a file in hand goes to its handlers for the whole process,
    // which print it; the reader's own report says enough.
    libtiff_.TIFFSetErrorHandler(nullptr);
    libtiff_.TIFFSetWarningHandler(nullptr);
    TIFFOpenOptions* options = libtiff_.TIFFOpenOptionsAlloc();
    if (options == nullptr) Unreadable(fileName_, TPictureKind::Tiff, "out of memory");
    libtiff_.TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, this);
    libtiff_.TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    // No one piece libtiff takes for a picture within the limits comes near this: a strip of
    // 4096 x 4096 pixels of four 16-bit samples is 128 MiB. Hostile fields can ask for far more.
    libtiff_.TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t{256} << 20);
    // "m": read through the calls below, never mapped, as SDL2_image read it.
    tiff_ = libtiff_.TIFFClientOpenExt(fileName_.c_str(), "rm", this, ReadProc, WriteProc, SeekProc,
                                       CloseProc, SizeProc, MapProc, UnmapProc, options);
    libtiff_.TIFFOpenOptionsFree(options);
    if (tiff_ == nullptr) Fail("it has no TIFF header libtiff can read");
  }
  ~TTiff() { libtiff_.TIFFClose(tiff_); }
  TTiff(const TTiff&) = delete;
  TTiff& operator=(const TTiff&) = delete;

  TDeclaredSize Size() const {
    uint32_t width = 0;
    uint32_t height = 0;
    libtiff_.TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width);
    libtiff_.TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height);
    return {width, height};
  }

  // The pixels of the first directory, top-down, as SDL2_image read them (so a picture looks as
  // it did), after its size has passed CheckPictureSize. Any error refuses the file: what
  // libtiff cannot read would show as black.
  TSurface Read() {
    uint16_t compression = COMPRESSION_NONE;
    libtiff_.TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    if (libtiff_.TIFFIsCODECConfigured(compression) == 0) {
      Unreadable(fileName_, TPictureKind::Tiff,
                 "its pixels are stored in a compression that is not read (TIFF compression " +
                     std::to_string(compression) + ")");
    }
    const TDeclaredSize size = Size();
    const auto width = static_cast<uint32_t>(size.Width);
    const auto height = static_cast<uint32_t>(size.Height);
    // 32 bits a pixel: rows follow one another without padding, as libtiff writes them.
    TSurface surface(SDL_CreateRGBSurfaceWithFormat(
        0, static_cast<int>(width), static_cast<int>(height), 32, SDL_PIXELFORMAT_ABGR8888));
    if (!surface) Unreadable(fileName_, TPictureKind::Tiff, SDL_GetError());
    if (libtiff_.TIFFReadRGBAImageOriented(tiff_, width, height,
                                           static_cast<uint32_t*>(surface->pixels),
                                           ORIENTATION_TOPLEFT, 1) == 0) {
      Fail("libtiff could not read its pixels");
    }
    return surface;
  }

 private:
  // A file that ended where libtiff needed more is cut short, whatever libtiff said of it ("Read
  // error at scanline 4294967295" when a strip is cut); else the first error libtiff gave, or
  // Otherwise when it gave none.
  [[noreturn]] void Fail(const std::string& otherwise) const {
    if (short_) Unreadable(fileName_, TPictureKind::Tiff, "the file is cut short");
    Unreadable(fileName_, TPictureKind::Tiff, error_.empty() ? otherwise : error_);
  }

  static TTiff& Of(thandle_t handle) { return *static_cast<TTiff*>(handle); }

  static int KeepError(TIFF*, void* self, const char*, const char* format, va_list arguments) {
    std::string& error = static_cast<TTiff*>(self)->error_;
    if (error.empty()) {
      char message[512];
      std::vsnprintf(message, sizeof message, format, arguments);
      error = message;
    }
    return 1;  // handled: libtiff's own handler would print it
  }
  static int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

  static tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    TTiff& self = Of(handle);
    if (size < 0) return -1;
    const std::size_t count = std::min(static_cast<std::size_t>(size),
                                       self.data_.size() - std::min(self.at_, self.data_.size()));
    if (count > 0) std::memcpy(buffer, self.data_.data() + self.at_, count);
    self.at_ += count;
    if (count < static_cast<std::size_t>(size)) self.short_ = true;
    return static_cast<tmsize_t>(count);
  }
  static tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }
  static toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    TTiff& self = Of(handle);
    const toff_t base = whence == SEEK_CUR ? self.at_ : whence == SEEK_END ? self.data_.size() : 0;
    if (offset > std::numeric_limits<toff_t>::max() - base) return static_cast<toff_t>(-1);
    self.at_ = static_cast<std::size_t>(std::min<toff_t>(base + offset, SIZE_MAX));
    return base + offset;
  }
  static int CloseProc(thandle_t) { return 0; }
  static toff_t SizeProc(thandle_t handle) { return Of(handle).data_.size(); }
  static int MapProc(thandle_t, void**, toff_t*) { return 0; }
  static void UnmapProc(thandle_t, void*, toff_t) {}

  std::string fileName_;
  std::span<const uint8_t> data_;
  const TPictureLibraries& libtiff_;
  std::size_t at_ = 0;
  std::string error_;
  bool short_ = false;  // a read ran into the end of the data
  TIFF* tiff_ = nullptr;
};

// A stream over another that notes a read the data could not fill. SDL2_image's TGA reader goes
// on without looking, and would show what a file cut short lacks as black.
struct TShortReadWatch {
  SDL_RWops* Source = nullptr;
  bool Short = false;

  static TShortReadWatch& Of(SDL_RWops* stream) {
    return *static_cast<TShortReadWatch*>(stream->hidden.unknown.data1);
  }
  static Sint64 Size(SDL_RWops* stream) { return SDL_RWsize(Of(stream).Source); }
  static Sint64 Seek(SDL_RWops* stream, Sint64 offset, int whence) {
    return SDL_RWseek(Of(stream).Source, offset, whence);
  }
  static size_t Read(SDL_RWops* stream, void* buffer, size_t size, size_t count) {
    TShortReadWatch& watch = Of(stream);
    const size_t got = SDL_RWread(watch.Source, buffer, size, count);
    if (got < count) watch.Short = true;
    return got;
  }
  static size_t Write(SDL_RWops*, const void*, size_t, size_t) { return 0; }
  static int Close(SDL_RWops* stream) {
    SDL_FreeRW(stream);
    return 0;
  }

  // A stream that reads through this watch; closing it leaves the source open.
  TStream Stream() {
    TStream stream(SDL_AllocRW());
    if (stream) {
      stream->size = Size;
      stream->seek = Seek;
      stream->read = Read;
      stream->write = Write;
      stream->close = Close;
      stream->type = SDL_RWOPS_UNKNOWN;
      stream->hidden.unknown.data1 = this;
    }
    return stream;
  }
};

}  // namespace

std::string KindName(TPictureKind kind) {
  switch (kind) {
    case TPictureKind::Bmp:
      return "Windows bitmap";
    case TPictureKind::Jpeg:
      return "JPEG";
    case TPictureKind::Png:
      return "PNG";
    case TPictureKind::Gif:
      return "GIF";
    case TPictureKind::WebP:
      return "WebP";
    case TPictureKind::Tga:
      return "TGA";
    case TPictureKind::Tiff:
      return "TIFF";
    case TPictureKind::Qoi:
      return "QOI";
    case TPictureKind::Pcx:
      return "PCX";
    case TPictureKind::Pnm:
      return "PNM";
    case TPictureKind::Unknown:
      break;
  }
  return "unknown";
}

TPictureContent SniffPicture(std::span<const uint8_t> data, std::string_view fileName) {
  if (Begins(data, "BM")) return {TPictureKind::Bmp, ""};
  if (Begins(data, "\xFF\xD8\xFF")) return {TPictureKind::Jpeg, ""};
  // BigTIFF, which SDL2_image does not know; libtiff reads it.
  if (Begins(data, std::string_view("II\x2B\0", 4)) ||
      Begins(data, std::string_view("MM\0\x2B", 4))) {
    return {TPictureKind::Tiff, ""};
  }
  // PNG's mark as SDL2_image knows it: the commonest kind needs no library loaded to be known.
  if (Begins(data, "\x89PNG")) return {TPictureKind::Png, ""};
  const TPictureLibraries* readers = LoadPictureLibraries();
  if (readers != nullptr && data.size() <= static_cast<std::size_t>(INT_MAX)) {
    if (const TStream stream = StreamOf(data)) {
      const TPictureLibraries& r = *readers;
      const struct {
        int (*is)(SDL_RWops*);
        TPictureKind kind;
      } read[] = {
          {r.IMG_isPNG, TPictureKind::Png},   {r.IMG_isGIF, TPictureKind::Gif},
          {r.IMG_isWEBP, TPictureKind::WebP}, {r.IMG_isTIF, TPictureKind::Tiff},
          {r.IMG_isQOI, TPictureKind::Qoi},   {r.IMG_isPCX, TPictureKind::Pcx},
          {r.IMG_isPNM, TPictureKind::Pnm},
      };
      for (const auto& kind : read) {
        if (kind.is(stream.get()) != 0) return {kind.kind, ""};
      }
    }
  }
  std::string seems = SeemsToBe(data);
  // TGA files carry no mark: only their name says what they are.
  if (NamedTga(fileName) && seems.starts_with("unknown")) return {TPictureKind::Tga, ""};
  return {TPictureKind::Unknown, std::move(seems)};
}

TDeclaredSize DeclaredSize(const std::string& fileName, TPictureKind kind,
                           std::span<const uint8_t> data) {
  switch (kind) {
    case TPictureKind::Png:
      // The signature, then the first chunk, which must be the header.
      Need(fileName, kind, data, 24);
      if (!Begins(data, "IHDR", 12)) Unreadable(fileName, kind, "it has no header (IHDR) first");
      return {Be(data, 16, 4), Be(data, 20, 4)};
    case TPictureKind::Gif: {
      const TGifFrame frame = GifFirstFrame(fileName, data);
      return {frame.Width, frame.Height};
    }
    case TPictureKind::WebP:
      Need(fileName, kind, data, 30);
      if (Begins(data, "VP8X", 12))
        return {int64_t{Le(data, 24, 3)} + 1, int64_t{Le(data, 27, 3)} + 1};
      if (Begins(data, "VP8L", 12)) {
        const uint32_t bits = Le(data, 21, 4);
        return {int64_t{bits & 0x3FFF} + 1, int64_t{(bits >> 14) & 0x3FFF} + 1};
      }
      if (Begins(data, "VP8 ", 12)) return {Le(data, 26, 2) & 0x3FFF, Le(data, 28, 2) & 0x3FFF};
      Unreadable(fileName, kind, "it has no picture data (VP8) where it should");
    case TPictureKind::Tga:
      Need(fileName, kind, data, 18);
      return {Le(data, 12, 2), Le(data, 14, 2)};
    case TPictureKind::Tiff:
      // Its first directory, as libtiff reads it.
      return TTiff(fileName, data).Size();
    case TPictureKind::Qoi:
      Need(fileName, kind, data, 14);
      return {Be(data, 4, 4), Be(data, 8, 4)};
    case TPictureKind::Pcx: {
      Need(fileName, kind, data, 128);
      const auto field = [&](std::size_t at) { return static_cast<int16_t>(Le(data, at, 2)); };
      return {int64_t{field(8)} - field(4) + 1, int64_t{field(10)} - field(6) + 1};
    }
    case TPictureKind::Pnm: {
      std::size_t at = 2;
      const int64_t width = PnmNumber(data, at);
      const int64_t height = PnmNumber(data, at);
      if (width <= 0 || height <= 0) Unreadable(fileName, kind, "its header gives no size");
      return {width, height};
    }
    case TPictureKind::Bmp:
    case TPictureKind::Jpeg:
    case TPictureKind::Unknown:
      break;
  }
  Unreadable(fileName, kind, "it is read elsewhere");
}

TBgrPicture DecodeOtherPicture(const std::string& fileName, TPictureKind kind,
                               std::span<const uint8_t> data) {
  if (data.size() > static_cast<std::size_t>(INT_MAX)) Unreadable(fileName, kind, "too large");
  const TDeclaredSize size = DeclaredSize(fileName, kind, data);
  if (size.Width <= 0 || size.Height <= 0) {
    Unreadable(fileName, kind,
               "it holds no pixels (" + std::to_string(size.Width) + " x " +
                   std::to_string(size.Height) + ")");
  }
  CheckPictureSize(fileName, size.Width, size.Height);

  if (kind == TPictureKind::Png) return DecodePng(fileName, data);
  // A GIF goes to its reader cut after its first picture, so that the frames of an animation
  // are never decoded, however many there are.
  std::vector<uint8_t> firstFrame;
  if (kind == TPictureKind::Gif) {
    const TGifFrame frame = GifFirstFrame(fileName, data);
    firstFrame.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(frame.End));
    firstFrame.push_back(';');
    data = firstFrame;
  }
  const TStream stream = StreamOf(data);
  if (!stream) Unreadable(fileName, kind, SDL_GetError());
  TSurface loaded;
  switch (kind) {
    case TPictureKind::Gif:
      loaded.reset(Readers(fileName, kind).IMG_LoadGIF_RW(stream.get()));
      break;
    case TPictureKind::WebP:
      loaded.reset(Readers(fileName, kind).IMG_LoadWEBP_RW(stream.get()));
      break;
    case TPictureKind::Tga: {
      TShortReadWatch watch{stream.get()};
      const TStream watched = watch.Stream();
      if (!watched) Unreadable(fileName, kind, SDL_GetError());
      loaded.reset(Readers(fileName, kind).IMG_LoadTGA_RW(watched.get()));
      if (loaded && watch.Short) Unreadable(fileName, kind, "the file is cut short");
      break;
    }
    case TPictureKind::Tiff:
      loaded = TTiff(fileName, data).Read();
      break;
    case TPictureKind::Qoi:
      loaded.reset(Readers(fileName, kind).IMG_LoadQOI_RW(stream.get()));
      break;
    case TPictureKind::Pcx:
      loaded.reset(Readers(fileName, kind).IMG_LoadPCX_RW(stream.get()));
      break;
    case TPictureKind::Pnm:
      loaded.reset(Readers(fileName, kind).IMG_LoadPNM_RW(stream.get()));
      break;
    default:
      Unreadable(fileName, kind, "it is read elsewhere");
  }
  if (!loaded) Unreadable(fileName, kind, IMG_GetError());
  // The reader must have kept to the size its header declared and passed.
  CheckPictureSize(fileName, loaded->w, loaded->h);
  if (loaded->w <= 0 || loaded->h <= 0) Unreadable(fileName, kind, "it holds no pixels");

  const TSurface bgr(
      SDL_CreateRGBSurfaceWithFormat(0, loaded->w, loaded->h, 24, SDL_PIXELFORMAT_BGR24));
  if (!bgr) Unreadable(fileName, kind, SDL_GetError());
  SDL_FillRect(bgr.get(), nullptr, SDL_MapRGB(bgr->format, 0, 0, 0));
  // Over black: the alpha of PNG and WebP pictures blends, the transparent colour of a GIF shows
  // nothing.
  if (SDL_BlitSurface(loaded.get(), nullptr, bgr.get(), nullptr) != 0) {
    Unreadable(fileName, kind, SDL_GetError());
  }

  TBgrPicture picture = BgrPictureOf(*bgr);
  TakeAlphaOf(picture, loaded.get());
  return picture;
}

}  // namespace platform
