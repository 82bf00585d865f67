// Pictures by their content, against the real SDL2_image: what a file is taken for, every kind
// read with its exact colours, and the limits held before a pixel is allocated.

#include "platform/pictures/PictureContent.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/common/Errors.h"
#include "tests/fixtures/OtherPictureFixtures.h"
#include "tests/fixtures/PictureFixtures.h"

namespace {

using platform::TPictureKind;
using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// A pixel in the order the picture stores it, compared whole, so a failed expectation shows all
// three channels at once.
struct TBgr {
  int Blue, Green, Red;
  friend bool operator==(const TBgr&, const TBgr&) = default;
};

// Rows are Pitch bytes apart and pixels 3 bytes wide: in a 3-wide picture (Pitch 12), pixel (2,1)
// starts at byte 12 + 6 = 18.
TBgr At(const platform::TBgrPicture& picture, int x, int y) {
  const uint8_t* p = picture.Pixels.data() + picture.Pitch * static_cast<std::size_t>(y) + x * 3;
  return {p[0], p[1], p[2]};
}

// Six colours in a 3 x 2 picture: a mirrored, transposed or channel-swapped read shows.
fixtures::TRgb Colours(int x, int y) {
  // Indexed [y][x]. The last colour, (40, 80, 120), has three different channels, so a red-blue
  // swap shows even where the pure colours might hide it.
  static const fixtures::TRgb kColours[2][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                                                {{255, 255, 0}, {0, 255, 255}, {40, 80, 120}}};
  return kColours[y][x];
}

// The message of the EGraphicError the action raises, or empty when it raises none. Any other
// exception passes through and fails the test.
std::string Error(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::EGraphicError& e) {
    return e.what();
  }
  return "";
}

// Each test gets its own scratch folder for the files ImageMagick writes and reads back.
class PictureContent : public ::testing::Test {
 protected:
  // The six colours written by ImageMagick in Format (its name for it); empty without convert.
  Bytes Converted(const std::string& format, const std::string& options = "") {
    // The source is the 3 x 2 true-colour bitmap of the six colours, so every converted kind holds
    // the same pixels.
    const std::string source = folder_.File("source.bmp");
    fixtures::WriteFile(source, fixtures::TrueColourBmp(3, 2, Colours));
    const std::string target = folder_.File("converted");
    // The target has no extension; the "format:" prefix alone picks what convert writes. An empty
    // result makes the caller skip.
    if (!fixtures::RunConvert("'" + source + "' " + options + " '" + format + ":" + target + "'")) {
      return {};
    }
    return fixtures::ReadFile(target);
  }
  fixtures::TScratchFolder folder_;
};

TEST_F(PictureContent, EveryKindIsReadWithItsExactColours) {
  // The six colours row by row, top row first. They serve both the QOI picture and the TIFF strip.
  std::vector<fixtures::TQoiPixel> qoi;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x)
      qoi.push_back({Colours(x, y).Red, Colours(x, y).Green, Colours(x, y).Blue});
  }
  const Bytes strip = fixtures::TiffStrip(qoi);
  // The strip's byte count goes into the TIFF fields, so the fields and the strip agree.
  const auto tiffFields = fixtures::TiffRgbFields(3, 2, static_cast<uint32_t>(strip.size()));
  // The two TIFFs and the QOI are built byte by byte and need no ImageMagick. The others come from
  // convert and may be empty.
  const struct {
    const char* what;
    Bytes bytes;
    TPictureKind kind;
  } cases[] = {
      {"uncompressed TIFF", fixtures::Tiff(tiffFields, strip), TPictureKind::Tiff},
      {"BigTIFF", fixtures::Tiff(tiffFields, strip, true), TPictureKind::Tiff},
      {"PNG", Converted("png24"), TPictureKind::Png},
      {"GIF", Converted("gif"), TPictureKind::Gif},
      {"WebP", Converted("webp", "-define webp:lossless=true"), TPictureKind::WebP},
      {"TIFF", Converted("tiff", "-compress lzw"), TPictureKind::Tiff},
      {"PCX", Converted("pcx"), TPictureKind::Pcx},
      {"PNM", Converted("ppm"), TPictureKind::Pnm},
      {"QOI", fixtures::Qoi(3, 2, qoi), TPictureKind::Qoi},
  };
  for (const auto& c : cases) {
    // GTEST_SKIP ends the whole test, not just this case; cases earlier in the list have already
    // been checked.
    if (c.bytes.empty()) GTEST_SKIP() << "ImageMagick cannot write " << c.what;
    // The name ends in ".bmp", yet every kind must be told by its content; the name counts only
    // for TGA.
    EXPECT_EQ(platform::SniffPicture(c.bytes, "dat/x.bmp").Kind, c.kind) << c.what;
    const platform::TBgrPicture picture =
        platform::DecodeOtherPicture("dat/x.bmp", c.kind, c.bytes);
    ASSERT_EQ(picture.Width, 3) << c.what;
    ASSERT_EQ(picture.Height, 2) << c.what;
    // For a width of 3, rows are 9 bytes of pixels padded to 12.
    EXPECT_EQ(picture.Pitch, platform::BgrRowPitch(3));
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        const fixtures::TRgb want = Colours(x, y);
        // The expected pixel in blue, green, red order, as the picture stores it.
        EXPECT_EQ(At(picture, x, y), (TBgr{want.Blue, want.Green, want.Red}))
            << c.what << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(PictureContent, TgaHasNoMarkAndIsKnownByItsName) {
  std::vector<fixtures::TQoiPixel> pixels;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x)
      pixels.push_back({Colours(x, y).Red, Colours(x, y).Green, Colours(x, y).Blue});
  }
  // TGA rows run bottom-up unless the header says top-down; both must come out top-down, with red
  // at (0,0).
  for (const bool topDown : {false, true}) {
    const Bytes tga = fixtures::Tga(3, 2, pixels, topDown);
    // The same bytes are a TGA under ".TGA", whatever the case, and of no kind under ".bmp", since
    // a TGA carries no mark.
    EXPECT_EQ(platform::SniffPicture(tga, "dat/pic.TGA").Kind, TPictureKind::Tga);
    EXPECT_EQ(platform::SniffPicture(tga, "dat/pic.bmp").Kind, TPictureKind::Unknown);
    const platform::TBgrPicture picture =
        platform::DecodeOtherPicture("dat/pic.tga", TPictureKind::Tga, tga);
    EXPECT_EQ(At(picture, 0, 0), (TBgr{0, 0, 255})) << topDown;
    // (2,1) is (40, 80, 120) in red, green, blue, stored as blue 120, green 80, red 40.
    EXPECT_EQ(At(picture, 2, 1), (TBgr{120, 80, 40})) << topDown;
  }
  // Runs of pixels cross the ends of rows.
  const platform::TBgrPicture runs = platform::DecodeOtherPicture(
      "dat/runs.tga", TPictureKind::Tga, fixtures::RleTga(200, 2, {10, 20, 30}));
  // A 200 x 2 picture of one colour, whose runs cross row ends; its first and last pixels must
  // both be that colour.
  EXPECT_EQ(At(runs, 0, 0), (TBgr{30, 20, 10}));
  EXPECT_EQ(At(runs, 199, 1), (TBgr{30, 20, 10}));
}

TEST_F(PictureContent, TransparentPartsShowOverBlack) {
  // Half-transparent red, and a GIF's transparent colour.
  const std::string png = folder_.File("half.png");
  const std::string gif = folder_.File("hole.gif");
  // A 2 x 1 PNG of half-transparent red, and a 2 x 1 GIF of a transparent pixel followed by a blue
  // one.
  if (!fixtures::RunConvert("-size 2x1 'xc:rgba(255,0,0,0.5)' 'png32:" + png + "'") ||
      !fixtures::RunConvert("-size 1x1 xc:none -size 1x1 xc:blue +append 'gif:" + gif + "'")) {
    GTEST_SKIP() << "ImageMagick's convert is not available";
  }
  const platform::TBgrPicture half =
      platform::DecodeOtherPicture("half.png", TPictureKind::Png, fixtures::ReadFile(png));
  // Composed in linear light, as libpng composes: half of full red's light is sRGB 187.
  EXPECT_NEAR(At(half, 1, 0).Red, 187, 2);
  // Black under the red adds no blue.
  EXPECT_EQ(At(half, 1, 0).Blue, 0);
  const platform::TBgrPicture hole =
      platform::DecodeOtherPicture("hole.gif", TPictureKind::Gif, fixtures::ReadFile(gif));
  // The GIF's transparent pixel over black is black; its blue pixel is blue whole.
  EXPECT_EQ(At(hole, 0, 0), (TBgr{0, 0, 0}));
  EXPECT_EQ(At(hole, 1, 0), (TBgr{255, 0, 0}));
}

// A QOI picture of RGBA pixels (red, green, blue, alpha), each given whole.
Bytes QoiWithAlpha(uint32_t width, uint32_t height,
                   const std::vector<std::array<uint8_t, 4>>& pixels) {
  // The QOI header: magic, big-endian width and height, 4 channels, colour space 0. Every pixel is
  // then a 0xFF tag followed by red, green, blue and alpha.
  Bytes out = ToBytes("qoif");
  fixtures::other::Be32(out, width);
  fixtures::other::Be32(out, height);
  out.push_back(4);  // RGBA
  out.push_back(0);
  for (const auto& p : pixels) {
    out.push_back(0xFF);
    out.insert(out.end(), p.begin(), p.end());
  }
  // The stream's end marker, seven zero bytes and a 1; the explicit length of 8 keeps the zeros a
  // C string would stop at.
  fixtures::other::Add(out, std::string("\0\0\0\0\0\0\0\x01", 8));
  return out;
}

// Every kind that can hold see-through pixels keeps their alpha beside the colours over black;
// a picture whose every pixel covers, alpha channel or not, keeps none and reads as before.
TEST_F(PictureContent, SeeThroughPartsKeepTheirAlpha) {
  // Three pixels: transparent, half-covering red, opaque blue.
  const std::string three =
      "-size 1x1 xc:none -size 1x1 'xc:rgba(255,0,0,0.5)' -size 1x1 xc:blue +append";
  // Transparent then blue: the kinds with one transparent colour rather than graded alpha.
  const std::string two = "-size 1x1 xc:none -size 1x1 xc:blue +append";
  // Red then blue, both opaque: a picture that should keep no alpha.
  const std::string opaque = "-size 1x1 xc:red -size 1x1 xc:blue +append";
  // Every conversion overwrites the same "alpha" file. Empty bytes mean convert failed, and the
  // assertion in the loop then stops the test.
  const auto convert = [&](const std::string& pixels, const std::string& format) {
    const std::string target = folder_.File("alpha");
    if (!fixtures::RunConvert(pixels + " '" + format + ":" + target + "'")) return Bytes{};
    return fixtures::ReadFile(target);
  };
  const Bytes png = convert(three, "png32");
  // Only the first conversion decides the skip; later failures show as an empty case below.
  if (png.empty()) GTEST_SKIP() << "ImageMagick's convert is not available";
  // Each case's alpha lists one value per pixel, left to right; an empty list means Alpha must
  // stay empty.
  const struct {
    const char* what;
    Bytes bytes;
    TPictureKind kind;
    std::vector<uint8_t> alpha;  // empty: none kept
  } cases[] = {
      {"PNG with alpha", png, TPictureKind::Png, {0, 128, 255}},
      {"PNG with a transparent colour", convert(two, "png8"), TPictureKind::Png, {0, 255}},
      {"GIF with a transparent colour", convert(two, "gif"), TPictureKind::Gif, {0, 255}},
      {"lossless WebP",
       convert(three + " -define webp:lossless=true", "webp"),
       TPictureKind::WebP,
       {0, 128, 255}},
      {"32-bit TGA", convert(three, "tga"), TPictureKind::Tga, {0, 128, 255}},
      {"TIFF with alpha",
       convert(three + " -compress none", "tiff"),
       TPictureKind::Tiff,
       {0, 128, 255}},
      {"QOI with alpha",
       QoiWithAlpha(3, 1, {{0, 0, 0, 0}, {255, 0, 0, 128}, {0, 0, 255, 255}}),
       TPictureKind::Qoi,
       {0, 128, 255}},
      {"PNG with an alpha channel, every pixel opaque",
       convert(opaque + " -alpha on", "png32"),
       TPictureKind::Png,
       {}},
      {"QOI with an alpha channel, every pixel opaque",
       QoiWithAlpha(2, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}}),
       TPictureKind::Qoi,
       {}},
      {"PNG without alpha", convert(opaque, "png24"), TPictureKind::Png, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    const platform::TBgrPicture picture = platform::DecodeOtherPicture("dat/x", c.kind, c.bytes);
    // Three values for three pixels, two for two, or none at all when every pixel covers.
    ASSERT_EQ(picture.Alpha.size(), c.alpha.size());
    for (std::size_t i = 0; i < c.alpha.size(); ++i) {
      // A tolerance of 1 admits 127 or 128 for the half-covering pixel, since half of 255 is
      // 127.5.
      EXPECT_NEAR(picture.Alpha[i], c.alpha[i], 1) << "pixel " << i;
    }
    if (c.alpha.empty()) {
      // Without alpha, the first pixel is red, unchanged by any blending.
      EXPECT_EQ(At(picture, 0, 0), (TBgr{0, 0, 255}));
    } else {
      // Over black: nothing of the transparent pixel shows, and the opaque one is itself.
      EXPECT_EQ(At(picture, 0, 0), (TBgr{0, 0, 0}));
      // The last pixel of the single row, at index 2 or 1, is the opaque blue, read as itself.
      EXPECT_EQ(At(picture, static_cast<int>(c.alpha.size()) - 1, 0), (TBgr{255, 0, 0}));
    }
  }
}

// A header of a few bytes can declare a picture of any size. Every kind is held to the limits
// from its header, before its reader allocates a pixel.
TEST_F(PictureContent, HeadersBeyondTheLimitsAreRefusedBeforeDecoding) {
  const std::string sides = " pixels; at most 16384 x 16384 can be shown";
  // 16777216 is MaxPicturePixels, 1 << 24.
  const std::string pixels = " pixels; at most 16777216 pixels in all can be shown";
  Bytes tga(18, 0);
  // TGA image type 2 is uncompressed true colour; bytes 12 to 15 give width and height
  // little-endian, both 0xFFFF, so 65535.
  tga[2] = 2;
  tga[12] = tga[13] = tga[14] = tga[15] = 0xFF;
  Bytes pcx(128, 0);
  pcx[0] = 0x0A;
  // Version 5, run-length encoding, 8 bits a pixel. Xmin and Ymin stay zero.
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  pcx[8] = pcx[9] = 0xFF;
  // Xmax and Ymax are 0x7FFF = 32767. A PCX side is Xmax − Xmin + 1, so the picture is 32768 x
  // 32768.
  pcx[9] = 0x7F;  // Xmax 32767
  pcx[10] = 0xFF;
  pcx[11] = 0x7F;
  std::vector<fixtures::TTiffField> twiceFields = fixtures::TiffRgbFields(16, 16, 3);
  // Tags 256 and 257 (width and length) of 16384 come before those of 16. Taken first, they give
  // 16384 x 16384 = 2^28 pixels: within the side limit but over the pixel limit.
  twiceFields.insert(twiceFields.begin(), {{256, 4, 16384}, {257, 4, 16384}});
  const Bytes twice = fixtures::Tiff(twiceFields, {1, 2, 3});
  const struct {
    const char* what;
    Bytes bytes;
    TPictureKind kind;
    std::string message;
  } cases[] = {
      {"PNG", fixtures::PngDeclaring(100000, 100000), TPictureKind::Png,
       "\"dat/x\": the picture is 100000 x 100000" + sides},
      {"PNG of 5000 x 5000", fixtures::PngDeclaring(5000, 5000), TPictureKind::Png,
       "\"dat/x\": the picture is 5000 x 5000" + pixels},
      {"GIF", fixtures::Gif(1, false, 65535, 65535), TPictureKind::Gif,
       "\"dat/x\": the picture is 65535 x 65535" + sides},
      {"WebP", fixtures::WebpDeclaring(16384, 16384), TPictureKind::WebP,
       "\"dat/x\": the picture is 16384 x 16384" + pixels},
      {"TGA", tga, TPictureKind::Tga, "\"dat/x\": the picture is 65535 x 65535" + sides},
      {"PCX", pcx, TPictureKind::Pcx, "\"dat/x\": the picture is 32768 x 32768" + sides},
      {"PNM", ToBytes("P6\n# big\n70000 3\n255\n"), TPictureKind::Pnm,
       "\"dat/x\": the picture is 70000 x 3" + sides},
      {"QOI", fixtures::Qoi(20000, 1, {}), TPictureKind::Qoi,
       "\"dat/x\": the picture is 20000 x 1" + sides},
      {"TIFF", fixtures::Tiff(fixtures::TiffRgbFields(20000, 1, 3), {1, 2, 3}), TPictureKind::Tiff,
       "\"dat/x\": the picture is 20000 x 1" + sides},
      {"BigTIFF",
       fixtures::Tiff({{256, 4, 20000}, {257, 4, 1}, {273, 4, 0}, {279, 4, 3}}, {1, 2, 3}, true),
       TPictureKind::Tiff, "\"dat/x\": the picture is 20000 x 1" + sides},
      // libtiff keeps the first of a field given twice; the size checked must be that one.
      {"TIFF with its size fields twice", twice, TPictureKind::Tiff,
       "\"dat/x\": the picture is 16384 x 16384" + pixels},
  };
  for (const auto& c : cases) {
    // Every file is under 200 bytes, so it is the header's size that is refused, not the file's
    // length.
    EXPECT_LT(c.bytes.size(), 200u) << c.what;
    // Named ".tga", each of these is still taken by its content; only the markless TGA header
    // falls to the name.
    EXPECT_EQ(platform::SniffPicture(c.bytes, "dat/x.tga").Kind, c.kind) << c.what;
    // The size read from the header is the one refused: nothing larger reaches the reader.
    const platform::TDeclaredSize size = platform::DeclaredSize("dat/x", c.kind, c.bytes);
    EXPECT_EQ(Error([&] { platform::CheckPictureSize("dat/x", size.Width, size.Height); }),
              c.message)
        << c.what;
    EXPECT_EQ(Error([&] { platform::DecodeOtherPicture("dat/x", c.kind, c.bytes); }), c.message)
        << c.what;
  }
}

TEST_F(PictureContent, BrokenFilesAreRefusedWithTheReadersWords) {
  const std::string noise = folder_.File("noise.png");
  // A fixed seed makes the same noise every run, so the truncated halves cut the same bytes each
  // time.
  if (!fixtures::RunConvert("-seed 7 -size 64x64 plasma:fractal 'png24:" + noise + "'")) {
    GTEST_SKIP() << "ImageMagick's convert is not available";
  }
  const Bytes png = fixtures::ReadFile(noise);
  const Bytes gif = fixtures::Gif(1);
  const std::vector<fixtures::TQoiPixel> pixels(6, {10, 20, 30});
  const Bytes tga = fixtures::Tga(3, 2, pixels, false);
  const Bytes rleTga = fixtures::RleTga(200, 2, {10, 20, 30});
  // 18 bytes is the strip's size, 3 x 2 pixels at 3 bytes each.
  const Bytes tiff = fixtures::Tiff(fixtures::TiffRgbFields(3, 2, 18), fixtures::TiffStrip(pixels));
  // JPEG 2000 inside TIFF, which libtiff has no decoder for.
  const Bytes jpeg2000Tiff =
      fixtures::Tiff(fixtures::TiffRgbFields(3, 2, 18, 34712), fixtures::TiffStrip(pixels));
  const struct {
    const char* what;
    Bytes bytes;
    TPictureKind kind;
    // Only the start of each message is fixed; after it come the reader's own words.
    std::string message;  // the beginning of it
  } cases[] = {
      {"a truncated PNG", Bytes(png.begin(), png.begin() + static_cast<long>(png.size()) / 2),
       TPictureKind::Png, "\"dat/x\" is not a readable PNG picture: "},
      {"a PNG header alone", Bytes(png.begin(), png.begin() + 20), TPictureKind::Png,
       "\"dat/x\" is not a readable PNG picture: the file is cut short"},
      {"a GIF without pictures", ToBytes(std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)),
       TPictureKind::Gif, "\"dat/x\" is not a readable GIF picture: the file holds no picture"},
      {"a GIF cut inside its first picture", Bytes(gif.begin(), gif.end() - 3), TPictureKind::Gif,
       "\"dat/x\" is not a readable GIF picture: the file is cut short"},
      {"WebP without picture data",
       ToBytes(std::string("RIFF\x16\x00\x00\x00WEBPJUNK", 16) + std::string(20, 'x')),
       TPictureKind::WebP, "\"dat/x\" is not a readable WebP picture: it has no picture data"},
      {"a PNM without a size", ToBytes("P6\nxx\n"), TPictureKind::Pnm,
       "\"dat/x\" is not a readable PNM picture: its header gives no size"},
      // Found by fuzzing: a run-length coded TGA of no width.
      {"a TGA of no pixels", fixtures::Tga(0, 4, {}, false), TPictureKind::Tga,
       "\"dat/x\" is not a readable TGA picture: it holds no pixels (0 x 4)"},
      {"a TGA cut short", Bytes(tga.begin(), tga.end() - 4), TPictureKind::Tga,
       "\"dat/x\" is not a readable TGA picture: the file is cut short"},
      {"a run-length TGA cut short", Bytes(rleTga.begin(), rleTga.end() - 4), TPictureKind::Tga,
       "\"dat/x\" is not a readable TGA picture: the file is cut short"},
      {"a TIFF cut short", Bytes(tiff.begin(), tiff.end() - 4), TPictureKind::Tiff,
       "\"dat/x\" is not a readable TIFF picture: the file is cut short"},
      {"a TIFF of a compression libtiff cannot decode", jpeg2000Tiff, TPictureKind::Tiff,
       "\"dat/x\" is not a readable TIFF picture: its pixels are stored in a compression that is "
       "not read (TIFF compression 34712)"},
  };
  for (const auto& c : cases) {
    const std::string message =
        Error([&] { platform::DecodeOtherPicture("dat/x", c.kind, c.bytes); });
    // Compares just the expected prefix, and prints the whole message when it differs.
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.what << ": " << message;
  }
}

// Only a GIF's first picture is read: a file of ten thousand frames costs no more than one, and
// frames after a broken first one are not tried in its place.
TEST_F(PictureContent, AGifIsReadToTheEndOfItsFirstPictureOnly) {
  const Bytes animation = fixtures::Gif(10000);
  // Ten thousand frames make the file over 100000 bytes, yet only the 1-pixel-wide blue first
  // frame is decoded.
  EXPECT_GT(animation.size(), 100000u);
  const platform::TBgrPicture first =
      platform::DecodeOtherPicture("dat/x", TPictureKind::Gif, animation);
  EXPECT_EQ(first.Width, 1);
  EXPECT_EQ(At(first, 0, 0), (TBgr{0, 0, 255}));
  // Only requires that an EGraphicError is raised; its words are not checked.
  EXPECT_NE(Error([&] {
              platform::DecodeOtherPicture("dat/x", TPictureKind::Gif, fixtures::Gif(10000, true));
            }),
            "");
}

TEST_F(PictureContent, FilesOfNoKindReadSaySoWhatTheySeemToBe) {
  const struct {
    const char* what;
    Bytes bytes;
    std::string seems;
  } cases[] = {
      {"nothing", {}, "empty"},
      {"text", ToBytes("Hello, this is a story\r\n"), "text"},
      {"a web page", ToBytes("  <!DOCTYPE html><html>"), "a web page (HTML)"},
      {"SVG", ToBytes("<?xml version=\"1.0\"?><svg width=\"10\" height=\"10\"></svg>"),
       "an SVG drawing"},
      {"PDF", ToBytes("%PDF-1.7\n\x80\x81"), "a PDF document"},
      {"MIDI", ToBytes(std::string("MThd\0\0\0\x06", 8)), "a Standard MIDI File"},
      {"HEIC",
       ToBytes(std::string("\0\0\0\x18"
                           "ftypheic",
                           12)),
       "a HEIF picture (HEIC)"},
      {"noise", Bytes{0x00, 0x13, 0x37, 0xC0, 0xDE}, "unknown: it starts with 0x00 0x13 0x37 0xc0"},
  };
  for (const auto& c : cases) {
    // Named ".jpg", none of these becomes a JPEG: with no mark, the name is looked at only for
    // TGA.
    const platform::TPictureContent content = platform::SniffPicture(c.bytes, "dat/x.jpg");
    EXPECT_EQ(content.Kind, TPictureKind::Unknown) << c.what;
    EXPECT_EQ(content.Seems, c.seems) << c.what;
  }
}

}  // namespace
