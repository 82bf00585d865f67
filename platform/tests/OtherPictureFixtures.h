#pragma once
// Picture files of the kinds read by their content, written byte by byte where a test needs a
// file no encoder would write: headers that declare far more than the file holds, a GIF of
// thousands of frames, a QOI picture (which ImageMagick 6 cannot write), TIFF files of
// repeated fields, unknown compressions or the BigTIFF layout.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

namespace other {

inline void Be32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}
inline void Le16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
inline void Le32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}
inline void Add(std::vector<uint8_t>& out, const std::string& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace other

// A PNG of a few dozen bytes whose header declares Width x Height: the signature, the header
// chunk and an empty data chunk (checksums left zero: the size is refused before they count).
inline std::vector<uint8_t> PngDeclaring(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  other::Add(out, std::string("\x89PNG\r\n\x1A\n", 8));
  other::Be32(out, 13);
  other::Add(out, "IHDR");
  other::Be32(out, width);
  other::Be32(out, height);
  other::Add(out, std::string("\x08\x02\x00\x00\x00", 5));
  other::Be32(out, 0);
  other::Be32(out, 0);
  other::Add(out, "IDAT");
  other::Be32(out, 0);
  return out;
}

// One GIF frame of Width x Height at (0, 0) whose pixels all have colour index 0 (or, when
// Broken, whose compressed data makes no sense), with a graphic control block before it.
inline std::vector<uint8_t> GifFrame(uint16_t width, uint16_t height, bool broken = false) {
  std::vector<uint8_t> out;
  other::Add(out, std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8));  // 0.1 s a frame
  out.push_back(',');
  other::Le16(out, 0);
  other::Le16(out, 0);
  other::Le16(out, width);
  other::Le16(out, height);
  out.push_back(0);
  // Code size 2: a clear code, index 0, the end code (a 1 x 1 picture); broken, a code size
  // beyond the largest there is (12).
  other::Add(out, broken ? std::string("\x0D\x02\x44\x01\x00", 5)
                         : std::string("\x02\x02\x44\x01\x00", 5));
  return out;
}

// A GIF of Frames frames of 1 x 1 pixel, red on a two-colour table; the first broken when
// FirstBroken. Width x Height is the declared size of the first frame.
inline std::vector<uint8_t> Gif(int frames, bool firstBroken = false, uint16_t width = 1,
                                uint16_t height = 1) {
  std::vector<uint8_t> out;
  other::Add(out, "GIF89a");
  other::Le16(out, width);
  other::Le16(out, height);
  other::Add(out, std::string("\x80\x00\x00", 3));  // a global table of two colours
  other::Add(out, std::string("\xFF\x00\x00\x00\x00\xFF", 6));
  for (int i = 0; i < frames; ++i) {
    const std::vector<uint8_t> frame =
        i == 0 ? GifFrame(width, height, firstBroken) : GifFrame(1, 1);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  out.push_back(';');
  return out;
}

// A WebP file whose extended header declares a canvas of Width x Height.
inline std::vector<uint8_t> WebpDeclaring(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  other::Add(out, "RIFF");
  other::Add(out, std::string("\x16\x00\x00\x00", 4));
  other::Add(out, "WEBPVP8X");
  other::Add(out, std::string("\x0A\x00\x00\x00\x00\x00\x00\x00", 8));
  for (const uint32_t side : {width - 1, height - 1}) {
    for (int shift = 0; shift < 24; shift += 8) out.push_back(static_cast<uint8_t>(side >> shift));
  }
  return out;
}

// One pixel of the pictures written here.
struct TQoiPixel {
  uint8_t Red, Green, Blue;
};

// An uncompressed 24-bit TGA picture; its rows are stored top-down when TopDown (the header says
// so), else bottom-up as the format's default origin has it. Pixels are given top-down.
inline std::vector<uint8_t> Tga(uint16_t width, uint16_t height,
                                const std::vector<TQoiPixel>& pixels, bool topDown) {
  std::vector<uint8_t> out{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  other::Le16(out, width);
  other::Le16(out, height);
  out.push_back(24);
  out.push_back(topDown ? 0x20 : 0x00);
  for (int row = 0; row < height; ++row) {
    const int y = topDown ? row : height - 1 - row;
    for (int x = 0; x < width; ++x) {
      const TQoiPixel& p = pixels[static_cast<std::size_t>(y * width + x)];
      out.insert(out.end(), {p.Blue, p.Green, p.Red});
    }
  }
  return out;
}

// A run-length coded 24-bit TGA picture, bottom-up, of one colour: runs of at most 128 pixels.
inline std::vector<uint8_t> RleTga(uint16_t width, uint16_t height, TQoiPixel colour) {
  std::vector<uint8_t> out{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  other::Le16(out, width);
  other::Le16(out, height);
  out.push_back(24);
  out.push_back(0);
  for (int left = width * height; left > 0; left -= 128) {
    out.push_back(static_cast<uint8_t>(0x80 | (std::min(left, 128) - 1)));
    out.insert(out.end(), {colour.Blue, colour.Green, colour.Red});
  }
  return out;
}

// One field of a TIFF directory holding one value: a SHORT (type 3) or a LONG (type 4).
struct TTiffField {
  uint16_t Tag;
  uint16_t Type;
  uint32_t Value;
};

// The fields of an 8-bit RGB picture of Width x Height in one strip of StripBytes bytes, stored
// with Compression (1: none). The strip's place is filled in by Tiff.
inline std::vector<TTiffField> TiffRgbFields(uint32_t width, uint32_t height, uint32_t stripBytes,
                                             uint32_t compression = 1) {
  return {{256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, compression}, {262, 3, 2},
          {273, 4, 0},     {277, 3, 3},      {278, 4, height}, {279, 4, stripBytes}};
}

// Red, green and blue bytes of Pixels, as an uncompressed strip holds them.
inline std::vector<uint8_t> TiffStrip(const std::vector<TQoiPixel>& pixels) {
  std::vector<uint8_t> out;
  for (const TQoiPixel& p : pixels) out.insert(out.end(), {p.Red, p.Green, p.Blue});
  return out;
}

// A little-endian TIFF file of one directory, its Fields written in the order given (repeated
// ones too), followed by Strip, where the StripOffsets field (273) points. Big writes the
// BigTIFF layout (64-bit counts and offsets). The directory comes first, so cutting the file
// short cuts its pixels.
inline std::vector<uint8_t> Tiff(const std::vector<TTiffField>& fields,
                                 const std::vector<uint8_t>& strip, bool big = false) {
  std::vector<uint8_t> out{'I', 'I'};
  const auto wide = [&](uint64_t value) {
    other::Le32(out, static_cast<uint32_t>(value));
    if (big) other::Le32(out, static_cast<uint32_t>(value >> 32));
  };
  if (big) {
    other::Add(out, std::string("\x2B\x00\x08\x00\x00\x00", 6));
    wide(16);
  } else {
    other::Add(out, std::string("\x2A\x00", 2));
    other::Le32(out, 8);
  }
  const std::size_t entryBytes = big ? 20 : 12;
  const uint64_t stripAt = out.size() + (big ? 8 : 2) + entryBytes * fields.size() + (big ? 8 : 4);
  if (big) {
    wide(fields.size());
  } else {
    other::Le16(out, static_cast<uint32_t>(fields.size()));
  }
  for (const TTiffField& field : fields) {
    other::Le16(out, field.Tag);
    other::Le16(out, field.Type);
    wide(1);
    wide(field.Tag == 273 ? stripAt : field.Value);
  }
  wide(0);  // no further directory
  out.insert(out.end(), strip.begin(), strip.end());
  return out;
}

// A QOI picture of Width x Height, every pixel given whole (red, green, blue).
inline std::vector<uint8_t> Qoi(uint32_t width, uint32_t height,
                                const std::vector<TQoiPixel>& pixels) {
  std::vector<uint8_t> out;
  other::Add(out, "qoif");
  other::Be32(out, width);
  other::Be32(out, height);
  out.push_back(3);  // RGB
  out.push_back(0);  // sRGB
  for (const TQoiPixel& p : pixels) {
    out.push_back(0xFE);
    out.push_back(p.Red);
    out.push_back(p.Green);
    out.push_back(p.Blue);
  }
  other::Add(out, std::string("\0\0\0\0\0\0\0\x01", 8));
  return out;
}

}  // namespace fixtures
