// The whole player on the headless backend, run as the program entry runs it (CreateForm, then
// Run with the frame loop), given bad stories, bad pictures, bad music and a bad environment.
// Clicks arrive on the fake clock one second apart, so frames are drawn between them; the
// player's --trace output tells which lines were shown. Every case must end (no hang), report
// each error once in a message box and once on stderr, and go on where the rules let it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/UnitCommon.h"
#include "app/UnitForm.h"
#include "graphics/UnitBmp.h"
#include "platform/canvas/Bitmap.h"
#include "platform/canvas/PngFile.h"
#include "platform/components/HeadlessBackend.h"
#include "platform/midi/MidiLibrary.h"
#include "platform/text/Cp932.h"
#include "tests/fixtures/OtherPictureFixtures.h"
#include "tests/fixtures/PictureFixtures.h"
#include "tests/fixtures/SmfWriter.h"

namespace {

namespace fs = std::filesystem;
using platform::Application;
using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes Demo(const char* name) {
  return fixtures::ReadFile(std::string(MORVI_SOURCE_DIR) + "/demo/dat/" + name);
}

Bytes Prefix(const Bytes& bytes, std::size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

Bytes GoodBmp() {
  return fixtures::TrueColourBmp(32, 24, [](int x, int y) {
    return fixtures::TRgb{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 10), 90};
  });
}

// A JPEG whose frame header claims Width x Height: the decoder must refuse it before it
// allocates anything of that size.
Bytes JpegDeclaring(uint16_t width, uint16_t height) {
  Bytes bytes = Demo("umi.jpg");
  for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      bytes[i + 5] = static_cast<uint8_t>(height >> 8);
      bytes[i + 6] = static_cast<uint8_t>(height);
      bytes[i + 7] = static_cast<uint8_t>(width >> 8);
      bytes[i + 8] = static_cast<uint8_t>(width);
      return bytes;
    }
  }
  throw std::runtime_error("the demo JPEG has no frame header");
}

// A progressive JPEG of Width x Height whose Scans scans all hold no data: each scan's header
// is followed at once by the next one. The decoder still passes over every block of every scan.
Bytes JpegOfEmptyScans(uint16_t width, uint16_t height, int scans) {
  const auto segment = [](uint8_t marker, Bytes body) {
    Bytes out{0xFF, marker, static_cast<uint8_t>((body.size() + 2) >> 8),
              static_cast<uint8_t>(body.size() + 2)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  Bytes file{0xFF, 0xD8};
  const auto add = [&file](const Bytes& part) {
    file.insert(file.end(), part.begin(), part.end());
  };
  Bytes quantisation(65, 1);
  quantisation[0] = 0;
  add(segment(0xDB, quantisation));
  add(segment(0xC2,
              {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
               static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 1, 0x11, 0}));
  // One code of one bit for each table: difference 0 and end of block.
  for (const uint8_t table : {uint8_t{0x00}, uint8_t{0x10}}) {
    Bytes body{table, 1};
    body.resize(17, 0);
    body.push_back(0);
    add(segment(0xC4, body));
  }
  const Bytes scan = segment(0xDA, {1, 1, 0x00, 0, 0, 0});
  for (int i = 0; i < scans; ++i) add(scan);
  add({0xFF, 0xD9});
  return file;
}

// A PNG of 64 x 64 pixels of noise (which compresses badly, so half of it is cut from its
// pixels), written with libpng by way of SDL2_image.
Bytes NoisePng() {
  static const Bytes png = [] {
    fixtures::TScratchFolder folder;
    platform::TBitmap bitmap;
    bitmap.SetSize(64, 64);
    uint32_t seed = 1;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64 * 3; ++x) {
        seed = seed * 1103515245 + 12345;
        bitmap.ScanLine(y)[x] = static_cast<uint8_t>(seed >> 16);
      }
    }
    platform::SavePngFile(bitmap, folder.File("noise.png"));
    return fixtures::ReadFile(folder.File("noise.png"));
  }();
  return png;
}

std::vector<fixtures::TQoiPixel> Gradient(int width, int height) {
  std::vector<fixtures::TQoiPixel> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back({static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 10), 90});
    }
  }
  return pixels;
}

Bytes Tga() {
  return fixtures::Tga(32, 24, Gradient(32, 24), false);
}

// An uncompressed 32 x 24 TIFF picture, or one whose fields say Compression.
Bytes Tiff(uint32_t compression = 1, bool big = false) {
  const Bytes strip = fixtures::TiffStrip(Gradient(32, 24));
  return fixtures::Tiff(
      fixtures::TiffRgbFields(32, 24, static_cast<uint32_t>(strip.size()), compression), strip,
      big);
}

// A TIFF of a few bytes whose directory gives its width and length twice: 16384 x 16384 first,
// which libtiff keeps, and 16 x 16 after.
Bytes TiffOfItsSizeTwice() {
  std::vector<fixtures::TTiffField> fields = fixtures::TiffRgbFields(16, 16, 3);
  fields.insert(fields.begin(), {{256, 4, 16384}, {257, 4, 16384}});
  return fixtures::Tiff(fields, {1, 2, 3});
}

Bytes Midi() {
  return smf::Make(0, {{0, 480, 60, 100}, {480, 480, 64, 100}}, 960);
}

enum class TKind { File, Folder, Pipe, Socket, LinkToUnreadable, Missing, Link, Sparse };

struct TFile {
  std::string name;  // below the story folder
  Bytes bytes;       // a File's content; a Link's target; a Sparse file's first bytes
  TKind kind = TKind::File;
  uint64_t size = 0;  // a Sparse file's size
};

struct TBadInput {
  const char* name;
  std::string story;  // dat/story.txt as bytes; not written when Files names it
  std::vector<TFile> files;
  int clicks;
  int status;                      // what Run returns
  std::string shown;               // the lines shown, each followed by a line end (UTF-8)
  std::vector<std::string> boxes;  // a piece of each message box's text, in order
  std::string warning;             // a further stderr line that must appear; empty: none
  int presses = 1;                 // clicks that arrive together at each click moment
};

void PrintTo(const TBadInput& c, std::ostream* out) {
  *out << c.name;
}

// What the player says of a story that ends in its first step (it ends at once, exit 0).
const std::string kEndsUnshown =
    "morvi: dat/story.txt: the story ends before its first line of text, so nothing is shown\n";

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

const std::string kMegabyte(1 << 20, 'x');

// Picture cases: line one, the picture, line two, the end. The error comes with the click that
// passes the picture; the line on display stays, and the next click shows line two.
TBadInput PictureCase(const char* name, const char* file, Bytes bytes, const char* message,
                      TKind kind = TKind::File, uint64_t size = 0) {
  return {name,
          std::string("one\r\n#image ") + file + "\r\ntwo\r\n#end\r\n",
          {{std::string("dat/") + file, std::move(bytes), kind, size}},
          3,
          0,
          "one\ntwo\n",
          {std::string("dat/story.txt:2: ") + message},
          ""};
}

// A picture refused by the reader its name chooses but read by its content: shown, no report.
TBadInput ShownCase(const char* name, const char* file, Bytes bytes) {
  return {name,
          std::string("one\r\n#image ") + file + "\r\ntwo\r\n#end\r\n",
          {{std::string("dat/") + file, std::move(bytes)}},
          3,
          0,
          "one\ntwo\n",
          {},
          ""};
}

// Music cases: the music cannot sound, which is said once on stderr; the story reads on.
TBadInput MusicCase(const char* name, TFile file, const char* warning) {
  return {name, "#midi song.mid\r\none\r\ntwo\r\n#end\r\n", {std::move(file)}, 2, 0, "one\ntwo\n",
          {},   std::string("morvi: music: ") + warning};
}

const TBadInput kCases[] = {
    // ---- the story file
    {"MissingStory",
     "",
     {{"dat/story.txt", {}, TKind::Missing}},
     0,
     1,
     "",
     {"dat/story.txt: the story file was not found in "},
     ""},
    {"EmptyStory", "", {}, 0, 0, "", {}, kEndsUnshown},
    {"StoryIsAFolder",
     "",
     {{"dat/story.txt", {}, TKind::Folder}},
     0,
     1,
     "",
     {"dat/story.txt: the story file is a folder, not a file ("},
     ""},
    {"StoryIsANamedPipe",
     "",
     {{"dat/story.txt", {}, TKind::Pipe}},
     0,
     1,
     "",
     {"dat/story.txt: the story file is not a regular file ("},
     ""},
    {"StoryCannotBeRead",
     "",
     {{"dat/story.txt", {}, TKind::LinkToUnreadable}},
     0,
     1,
     "",
     {"dat/story.txt: cannot read the file: Input/output error"},
     ""},
    {"TenThousandLines",
     Lines(10000),
     {},
     0,
     1,
     "",
     {"dat/story.txt:10000: the story is too long; a story may have at most 9999 lines"},
     ""},
    {"CrOnlyLineEndsMakeOneLineThatIsNeverShown",
     "one\rtwo\r#end\r",
     {},
     1,
     0,
     "",
     {},
     kEndsUnshown},
    // Limits are checked from the file's size, before anything is read.
    {"StoryLargerThanItsLimit",
     "",
     {{"dat/story.txt", ToBytes("one\r\n"), TKind::Sparse, uint64_t{200} << 20}},
     0,
     1,
     "",
     {"dat/story.txt: the file is 209715200 bytes; a story file may have at most 16777216 bytes "
      "(16 MiB)"},
     ""},
    {"StoryLineLongerThanItsLimit",
     "one\r\n" + std::string((4 << 20) + 1, 'x') + "\r\n#end\r\n",
     {},
     0,
     1,
     "",
     {"dat/story.txt:2: the line is too long; a line may have at most 4194304 bytes (4 MiB)"},
     ""},
    {"StoryIsASystemFileOfUnknownSize",
     "",
     {{"dat/story.txt", ToBytes("/proc/self/pagemap"), TKind::Link}},
     0,
     1,
     "",
     {"dat/story.txt: cannot read the file: it holds more than the 0 bytes its size says"},
     ""},
    {"StoryIsALinkToItself",
     "",
     {{"dat/story.txt", ToBytes("story.txt"), TKind::Link}},
     0,
     1,
     "",
     {"dat/story.txt: the story file is a symbolic link that leads round in a circle (in "},
     ""},

    // ---- lines and bytes
    {"MegabyteTextLine",
     "one\r\n" + kMegabyte + "\r\n#end\r\n",
     {},
     2,
     0,
     "one\n" + kMegabyte + "\n",
     {},
     ""},
    {"MegabyteLabelAndJump",
     "one\r\n#goto @" + kMegabyte + "\r\nskipped\r\n@" + kMegabyte + "\r\ntwo\r\n#end\r\n",
     {},
     2,
     0,
     "one\ntwo\n",
     {},
     ""},
    {"MegabytePictureName",
     "one\r\n#image " + kMegabyte + ".bmp\r\ntwo\r\n#end\r\n",
     {},
     2,
     0,
     "one\ntwo\n",
     {"dat/story.txt:2: cannot open \"dat/xxxxxxxx"},
     ""},
    // Control characters reach the terminal escaped: the --trace line shows the NUL as \x00.
    {"NulBytesInText",
     std::string("one\r\na\0b\r\n#end\r\n", 15),
     {},
     2,
     0,
     "one\na\\x00b\n",
     {},
     ""},
    {"ControlCharactersInTextAndNamesAreEscaped",
     "\x1b]0;title\x07one\r\n#image \x1b[2J.bmp\r\ntwo\r\n#end\r\n",
     {},
     3,
     0,
     "\\x1b]0;title\\x07one\ntwo\n",
     {"dat/story.txt:2: cannot open \"dat/\\x1b[2J.bmp\": No such file or directory"},
     ""},
    {"NulByteInAPictureNameIsShownInTheReport",
     std::string("one\r\n#image pic.bmp\0.jpg\r\ntwo\r\n#end\r\n", 37),
     {{"dat/pic.bmp", ToBytes("no picture at all")}},
     3,
     0,
     "one\ntwo\n",
     {"dat/story.txt:2: \"dat/pic.bmp\\0.jpg\" is not a readable JPEG picture: Not a JPEG file"},
     ""},
    {"LoneLeadByteAtTheLineEnd",
     "one\x82\r\ntwo\r\n#end\r\n",
     {},
     2,
     0,
     "one\xEF\xBF\xBD\ntwo\n",
     {},
     ""},
    {"LoneLeadByteInAPictureName",
     "one\r\n#image \x82\r\ntwo\r\n#end\r\n",
     {},
     3,
     0,
     "one\ntwo\n",
     {"dat/story.txt:2: cannot open \"dat/\xEF\xBF\xBD\": No such file"},
     ""},
    {"InvalidCp932InText",
     "\x85\x40 \xFD\xFE ok\r\n#end\r\n",
     {},
     1,
     0,
     "\xEF\xBF\xBD@ \xEF\xBF\xBD\xEF\xBF\xBD ok\n",
     {},
     ""},

    // ---- stories in other encodings: what is no character shows as the mark of undecodable
    // bytes (U+FFFD on --trace), the rest of the line and the story as they stand
    {"Utf8WithALoneLeadByteAtTheEnd",
     "月の浜\r\none\r\n#end\r\n\xE3\x81",
     {},
     2,
     0,
     "月の浜\none\n",
     {},
     ""},
    {"Utf8WithAByteOrderMarkAndALoneLeadByte",
     "\xEF\xBB\xBFone\xE3\r\n#end\r\n",
     {},
     1,
     0,
     "one\xEF\xBF\xBD\n",
     {},
     ""},
    {"Utf8OverlongForms",
     "\xEF\xBB\xBF"
     "a\xC0\xAF"
     "b\xE0\x80\xAF"
     "c\r\n#end\r\n",
     {},
     1,
     0,
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c\n",
     {},
     ""},
    {"SurrogatesEncodedInUtf8",
     "\xEF\xBB\xBF"
     "a\xED\xA0\xBD\xED\xB8\x80"
     "b\r\n#end\r\n",
     {},
     1,
     0,
     "a\xEF\xBF\xBD\xEF\xBF\xBD"
     "b\n",
     {},
     ""},
    {"UnpairedUtf16Surrogates",
     std::string("\xFF\xFE"
                 "a\0\x00\xD8"
                 "b\0\x00\xDC\r\0\n\0#\0e\0n\0d\0\r\0\n\0",
                 26),
     {},
     1,
     0,
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD\n",
     {},
     ""},
    {"Utf16OfAnOddByteCount",
     std::string("\xFF\xFE"
                 "o\0n\0e\0\r\0\n\0t\0w\0o\0\r\0\n\0#\0e\0n\0d\0\r\0\n\0x",
                 35),
     {},
     2,
     0,
     "one\ntwo\n",
     {},
     ""},
    // A byte-order mark and nothing else is an empty story, which ends at once.
    {"ByteOrderMarkAndNothingElse", "\xEF\xBB\xBF", {}, 0, 0, "", {}, kEndsUnshown},
    {"Utf16ByteOrderMarkAndNothingElse", "\xFF\xFE", {}, 0, 0, "", {}, kEndsUnshown},
    // 50 MB of UTF-8 (sparse): refused from its size before a byte is read, as any story.
    {"FiftyMegabyteUtf8Story",
     "",
     {{"dat/story.txt", ToBytes("\xEF\xBB\xBF"), TKind::Sparse, 50'000'000}},
     0,
     1,
     "",
     {"dat/story.txt: the file is 50000000 bytes; a story file may have at most 16777216 bytes "
      "(16 MiB)"},
     ""},

    // ---- jumps and commands
    {"GotoLoopWithoutTextAtStartUp",
     "@a\r\n#goto @a\r\none\r\n#end\r\n",
     {},
     0,
     1,
     "",
     {"dat/story.txt:2: #goto @a loops without reaching a line of text"},
     ""},
    {"GotoLoopWithoutTextDuringAClick",
     "one\r\n@a\r\n#image pic.bmp\r\n@b\r\n#goto @a\r\ntwo\r\n#end\r\n",
     {{"dat/pic.bmp", GoodBmp()}},
     3,
     0,
     "one\ntwo\n",
     {"dat/story.txt:5: #goto @a loops without reaching a line of text"},
     ""},
    // By the story rules reading goes on after the #goto; the player says so once per #goto,
    // however often the reading passes it, the label escaped as every report is.
    {"GotoToALabelNoLineHolds",
     "@top\r\none\r\n#goto @\x1b[2J\r\ntwo\r\n#goto @top\r\n#end\r\n",
     {},
     3,
     0,
     "one\ntwo\none\ntwo\n",
     {},
     "morvi: dat/story.txt:3: #goto @\\x1b[2J: no line holds the label @\\x1b[2J; reading goes on "
     "after it\n"},
    {"GotoToNoLabel",
     "one\r\n#goto start\r\ntwo\r\n#end\r\n",
     {},
     1,
     0,
     "one\ntwo\n",
     {},
     "morvi: dat/story.txt:2: #goto start: the target is no label (labels begin with @); reading "
     "goes on after it\n"},
    {"GotoWithoutALabel",
     "one\r\n#goto\r\ntwo\r\n#end\r\n",
     {},
     3,
     0,
     "one\ntwo\n",
     {"dat/story.txt:2: #goto needs a label to jump to"},
     ""},
    {"GotoWithoutALabelAtStartUp",
     "#goto\r\none\r\n#end\r\n",
     {},
     0,
     1,
     "",
     {"dat/story.txt:1: #goto needs a label to jump to"},
     ""},
    // Three clicks in one burst: the first ends the story, the other two are dispatched in the
    // same pass, after the end.
    {"ClicksQueuedAfterTheEnd", "one\r\n#end\r\n", {}, 1, 0, "one\n", {}, "", 3},

    // ---- pictures
    PictureCase("TruncatedBitmap", "half.bmp", Prefix(GoodBmp(), GoodBmp().size() / 2),
                "\"dat/half.bmp\" is not a readable bitmap"),
    PictureCase("TruncatedJpeg", "half.jpg", Prefix(Demo("umi.jpg"), Demo("umi.jpg").size() / 2),
                "\"dat/half.jpg\" is not a readable JPEG picture: Premature end of JPEG file"),
    PictureCase("CorruptJpeg", "noise.jpg", ToBytes("\xFF\xD8\xFF\xE0 this is no picture"),
                "\"dat/noise.jpg\" is not a readable JPEG picture"),
    PictureCase("ZeroByteBitmap", "empty.bmp", {}, "\"dat/empty.bmp\" is not a readable bitmap"),
    PictureCase("ZeroByteJpeg", "empty.jpg", {}, "\"dat/empty.jpg\" is not a readable JPEG"),
    PictureCase("BitmapHeaderClaims60000Square", "huge.bmp",
                fixtures::detail::Headers(60000, 60000, 24, 0, 0, 0, 0),
                "\"dat/huge.bmp\": the picture is 60000 x 60000 pixels; at most 16384 x 16384 "
                "can be shown"),
    PictureCase("JpegHeaderClaims60000Square", "huge.jpg", JpegDeclaring(60000, 60000),
                "\"dat/huge.jpg\": the picture is 60000 x 60000 pixels; at most 16384 x 16384 "
                "can be shown"),
    // Refused by the reader their names choose, read by their content.
    ShownCase("BitmapNamedJpg", "pic.jpg", GoodBmp()),
    ShownCase("JpegNamedBmp", "pic.bmp", Demo("umi.jpg")),
    ShownCase("JpegWithUpperCaseEnding", "pic.JPG", Demo("umi.jpg")),
    ShownCase("AnimatedGifOfTenThousandFrames", "anim.gif", fixtures::Gif(10000)),
    PictureCase("NoPictureAtAll", "notes.jpg", ToBytes("Notes for the story\r\n"),
                "\"dat/notes.jpg\" is not a readable JPEG picture: Not a JPEG file: starts with "
                "0x4e 0x6f; nor is it a picture of another kind (it seems to be text); pictures "
                "morvi reads, whatever their names: BMP, JPEG, PNG, GIF, WebP, TGA, TIFF, QOI, "
                "PCX and PNM"),
    PictureCase("PngHeaderClaims100000Square", "bomb.png", fixtures::PngDeclaring(100000, 100000),
                "\"dat/bomb.png\": the picture is 100000 x 100000 pixels; at most 16384 x 16384 "
                "can be shown"),
    PictureCase("GifHeaderClaims65535Square", "bomb.gif", fixtures::Gif(1, false, 65535, 65535),
                "\"dat/bomb.gif\": the picture is 65535 x 65535 pixels; at most 16384 x 16384 "
                "can be shown"),
    PictureCase("WebpHeaderClaims16384Square", "bomb.webp", fixtures::WebpDeclaring(16384, 16384),
                "\"dat/bomb.webp\": the picture is 16384 x 16384 pixels; at most 16777216 "
                "pixels in all can be shown"),
    PictureCase("TruncatedPng", "half.png", Prefix(NoisePng(), NoisePng().size() / 2),
                "\"dat/half.png\" is not a readable PNG picture: "),
    PictureCase("PictureIsAFolder", "dir.bmp", {}, "cannot open \"dat/dir.bmp\": not a file",
                TKind::Folder),
    // A file's size is checked before it is read, and a system file that claims none but reads
    // on without end is not read at all.
    PictureCase("PictureLargerThanItsLimit", "huge.bmp", ToBytes("BM"),
                "\"dat/huge.bmp\": the file is 1073741824 bytes; a picture file may have at most "
                "134217728 bytes (128 MiB)",
                TKind::Sparse, uint64_t{1} << 30),
    PictureCase("PictureIsASystemFileOfUnknownSize", "map.jpg",
                ToBytes("../../../../../../../../../../../../proc/self/pagemap"),
                "cannot read \"dat/map.jpg\": it holds more than the 0 bytes its size says",
                TKind::Link),
    PictureCase("Os2BitmapHeaderClaims4096Square", "os2.bmp",
                fixtures::detail::CoreHeaders(4096, 4096, 24),
                "\"dat/os2.bmp\" is not a readable bitmap: Error reading its pixels: the file is "
                "cut short (0 of 50331648 bytes)"),
    PictureCase("JpegOfTwentyThousandScans", "scans.jpg", JpegOfEmptyScans(4096, 4096, 20000),
                "\"dat/scans.jpg\" is not a readable JPEG picture: its scans hold no picture data"),
    PictureCase("JpegWhoseScansHoldNoData", "grey.jpg", JpegOfEmptyScans(320, 240, 3),
                "\"dat/grey.jpg\" is not a readable JPEG picture: its scans hold no picture data"),
    PictureCase("PictureIsANamedPipe", "pipe.jpg", {}, "cannot open \"dat/pipe.jpg\": not a file",
                TKind::Pipe),
    PictureCase("PictureIsASocket", "sock.bmp", {},
                "cannot open \"dat/sock.bmp\": it is a socket, not a file", TKind::Socket),
    PictureCase("TruncatedTga", "half.tga", Prefix(Tga(), Tga().size() - 30),
                "\"dat/half.tga\" is not a readable TGA picture: the file is cut short"),
    PictureCase("TruncatedTiff", "half.tif", Prefix(Tiff(), Tiff().size() - 30),
                "\"dat/half.tif\" is not a readable TIFF picture: the file is cut short"),
    PictureCase("TiffOfACompressionNotRead", "j2k.tif", Tiff(34712),
                "\"dat/j2k.tif\" is not a readable TIFF picture: its pixels are stored in a "
                "compression that is not read (TIFF compression 34712)"),
    PictureCase("TiffWhoseSizeFieldsComeTwice", "twice.tif", TiffOfItsSizeTwice(),
                "\"dat/twice.tif\": the picture is 16384 x 16384 pixels; at most 16777216 pixels "
                "in all can be shown"),
    ShownCase("BigTiff", "big.tif", Tiff(1, true)),

    // ---- music
    MusicCase("MissingMidi", {"dat/other.mid", Midi()}, "MIDI file not found"),
    MusicCase("CorruptMidi", {"dat/song.mid", ToBytes("MThd but nothing more")},
              "not a Standard MIDI File"),
    MusicCase("TruncatedMidi", {"dat/song.mid", Prefix(Midi(), Midi().size() - 6)},
              "damaged or truncated Standard MIDI File"),
    MusicCase("ZeroByteMidi", {"dat/song.mid", {}}, "not a Standard MIDI File"),
    MusicCase("MidiIsANamedPipe", {"dat/song.mid", {}, TKind::Pipe}, "cannot read MIDI file"),
};

class PlayerTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    backend = &platform::UseHeadlessBackend();
    previous = fs::current_path();
    title = Application.Title;
    Application.Title = "morvi";
  }
  void TearDown() override {
    TraceText = false;
    FormMain = nullptr;
    Application.Title = title;
    fs::current_path(previous);
  }

  void Make(const TFile& file) {
    const std::string path = folder.File(file.name);
    fs::create_directories(fs::path(path).parent_path());
    switch (file.kind) {
      case TKind::File:
        fixtures::WriteFile(path, file.bytes);
        break;
      case TKind::Folder:
        fs::create_directory(path);
        break;
      case TKind::Pipe:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
      case TKind::Socket: {
#ifdef _WIN32
        FAIL() << "Windows has no Unix sockets in its file system";
#else
        // The socket's file stays when the socket is closed.
        const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(socketFd);
        break;
#endif
      }
      case TKind::Missing:
        break;
      case TKind::LinkToUnreadable:
        // Opens like any file, but reading it from the start fails: address 0 of a process is
        // never mapped. (Permissions cannot stand in here: tests may run as root.)
        fs::create_symlink("/proc/self/mem", path);
        break;
      case TKind::Link:
        fs::create_symlink(std::string(file.bytes.begin(), file.bytes.end()), path);
        break;
      case TKind::Sparse:
        // Holes take no disk space; only what reads the file would fill them in.
        fixtures::WriteFile(path, file.bytes);
        fs::resize_file(path, file.size);
        break;
    }
  }

  // Runs the player in Folder with Clicks click moments, a second apart, each bringing Presses
  // clicks at once, and the window closed a second after the last of them (the story may have
  // ended already). Returns Run's exit status.
  int Play(int clicks, int presses = 1) {
    fs::current_path(folder.File(""));
    TraceText = true;
    Application.CreateForm(FormMain);
    if (FormMain != nullptr) {
      for (int i = 1; i <= clicks; ++i) {
        const uint64_t at = 1000u * static_cast<uint64_t>(i);
        for (int press = 0; press < presses; ++press) {
          for (uint32_t msg : {platform::WM_LBUTTONDOWN, platform::WM_LBUTTONUP}) {
            backend->Schedule(at, {msg, 0, platform::MakeLParam(160, 120), FormMain});
          }
        }
      }
      backend->Schedule(1000u * static_cast<uint64_t>(clicks + 1),
                        {platform::WM_CLOSE, 0, 0, FormMain});
    }
    return Application.Run();
  }

  fixtures::TScratchFolder folder;
  fs::path previous;
  std::string title;
  platform::THeadlessBackend* backend = nullptr;
};

class BadInputTest : public PlayerTest, public testing::WithParamInterface<TBadInput> {};

TEST_P(BadInputTest, EndsReportsAndGoesOnAsTheRulesSay) {
  const TBadInput& c = GetParam();
  fs::create_directories(folder.File("dat"));
  bool storyMade = false;
  for (const TFile& file : c.files) {
    Make(file);
    storyMade = storyMade || file.name == "dat/story.txt";
  }
  if (!storyMade) {
    fixtures::WriteFile(folder.File("dat/story.txt"), ToBytes(c.story));
  }

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = Play(c.clicks, c.presses);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(status, c.status);
  EXPECT_TRUE(out == c.shown) << "shown: " << out.substr(0, 200)
                              << "\nexpected: " << c.shown.substr(0, 200);
  ASSERT_EQ(backend->messageBoxes.size(), c.boxes.size()) << err.substr(0, 400);
  for (std::size_t i = 0; i < c.boxes.size(); ++i) {
    const auto& box = backend->messageBoxes[i];
    EXPECT_EQ(box.title, "morvi");
    const std::string text = platform::Cp932ToUtf8(box.text);
    EXPECT_NE(text.find(c.boxes[i]), std::string::npos) << text.substr(0, 400);
    // While the window is shown the report sits on it; a start-up failure shows no window.
    EXPECT_EQ(box.parent != nullptr, c.status == 0) << box.text.substr(0, 200);
    // The same report, on one line, on stderr.
    EXPECT_NE(err.find("morvi: " + text.substr(0, 60)), std::string::npos) << err.substr(0, 400);
  }
  if (!c.warning.empty()) {
    EXPECT_NE(err.find(c.warning), std::string::npos) << err.substr(0, 400);
  }
  // Nothing else is said: one line per report plus the expected warning.
  std::size_t lines = 0;
  for (char ch : err) lines += ch == '\n';
  EXPECT_EQ(lines, c.boxes.size() + (c.warning.empty() ? 0 : 1)) << err.substr(0, 400);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The music cannot sound at all; the player says so once and the story plays as always.
struct TSilentCase {
  const char* name;
  const char* driver;  // SDL_AUDIODRIVER
  bool withSoundFont;  // false: neither SDL_SOUNDFONTS nor the default names one
  const char* warning;
};
void PrintTo(const TSilentCase& c, std::ostream* out) {
  *out << c.name;
}

const TSilentCase kSilentCases[] = {
    {"NoSoundFont", "dummy", false, "morvi: music: no SoundFont; music is silent"},
    {"NoAudioDevice", "no-such-driver", true, "morvi: music: no sound device"},
};

class SilentMusicTest : public PlayerTest, public testing::WithParamInterface<TSilentCase> {};

TEST_P(SilentMusicTest, StoryPlaysOnSilently) {
  const TSilentCase& c = GetParam();
  setenv("SDL_AUDIODRIVER", c.driver, 1);
  unsetenv("SDL_SOUNDFONTS");
  if (!c.withSoundFont) platform::SetDefaultSoundFont(folder.File("none.sf2"));
  fs::create_directories(folder.File("dat"));
  fixtures::WriteFile(folder.File("dat/song.mid"), Midi());
  fixtures::WriteFile(folder.File("dat/story.txt"),
                      ToBytes("#midi song.mid\r\none\r\n#midi\r\ntwo\r\n#end\r\n"));

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = Play(2);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  platform::SetDefaultSoundFont(platform::kDebianSoundFont);

  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "one\ntwo\n");
  EXPECT_TRUE(backend->messageBoxes.empty());
  EXPECT_NE(err.find(c.warning), std::string::npos) << err;
  EXPECT_EQ(err.find(c.warning), err.rfind(c.warning)) << "said more than once:\n" << err;
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentMusicTest, testing::ValuesIn(kSilentCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
