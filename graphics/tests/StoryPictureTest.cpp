// A story's pictures: the reader the name chooses first, then the file's content.

#include "graphics/StoryPicture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/Errors.h"
#include "tests/fixtures/OtherPictureFixtures.h"
#include "tests/fixtures/PictureFixtures.h"

namespace {

using platform::TPictureKind;
using Bytes = std::vector<uint8_t>;

class StoryPicture : public ::testing::Test {
 protected:
  // A 6 x 4 picture of one colour as a Windows bitmap, and as ImageMagick writes it in Format.
  Bytes Bmp() {
    // One uniform colour (red 200, green 40, blue 90), so any pixel checked must match whichever
    // reader decoded it.
    return fixtures::TrueColourBmp(6, 4, [](int, int) { return fixtures::TRgb{200, 40, 90}; });
  }
  Bytes Converted(const std::string& format) {
    const std::string source = folder_.File("source.bmp");
    fixtures::WriteFile(source, Bmp());
    const std::string target = folder_.File("converted");
    // Quality 100 keeps the lossy JPEG close to the source colours; the format prefix chooses the
    // output kind whatever the target's name.
    if (!fixtures::RunConvert("'" + source + "' -quality 100 '" + format + ":" + target + "'")) {
      // An empty result tells the caller that the converter could not run.
      return {};
    }
    return fixtures::ReadFile(target);
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string file = folder_.File(name);
    fixtures::WriteFile(file, bytes);
    return file;
  }
  fixtures::TScratchFolder folder_;
};

TEST_F(StoryPicture, TheNameChoosesFirstAndTheContentWhenThatReaderRefuses) {
  const Bytes jpeg = Converted("jpg");
  const Bytes png = Converted("png24");
  // Skipped rather than failed where the converter is missing.
  if (jpeg.empty() || png.empty()) GTEST_SKIP() << "ImageMagick's convert is not available";
  const struct {
    const char* name;
    Bytes bytes;
    TPictureKind kind;
    bool byContent;
  } cases[] = {
      {"a.bmp", Bmp(), TPictureKind::Bmp, false},
      {"a.jpg", jpeg, TPictureKind::Jpeg, false},
      {"a.jpeg", jpeg, TPictureKind::Jpeg, false},
      {"a.JPG", jpeg, TPictureKind::Jpeg, true},
      {"a.Jpeg", jpeg, TPictureKind::Jpeg, true},
      {"a.jpe", jpeg, TPictureKind::Jpeg, true},
      {"a.bmp", jpeg, TPictureKind::Jpeg, true},
      {"b.jpg", Bmp(), TPictureKind::Bmp, true},
      {"a.png", png, TPictureKind::Png, true},
      {"a.jpg", png, TPictureKind::Png, true},
      {"a.gif", fixtures::Gif(3), TPictureKind::Gif, true},
  };
  // A fresh bitmap for each case, so no earlier picture or Alpha carries over.
  for (const auto& c : cases) {
    TZelkBitmap bitmap;
    const TPictureRead read = LoadStoryPicture(bitmap, Write(c.name, c.bytes));
    EXPECT_EQ(read.Kind, c.kind) << c.name;
    EXPECT_EQ(read.ByContent, c.byContent) << c.name;
    // Whichever reader ran, the table must have one entry per row.
    ASSERT_EQ(bitmap.Rows.Length(), bitmap.Height()) << c.name;
    // The GIF fixture is not the 6 x 4 source, so only its table is checked.
    if (c.kind == TPictureKind::Gif) continue;
    EXPECT_EQ(bitmap.Width(), 6) << c.name;
    // Row 3, column 5 is the bottom-right pixel of the 6 x 4 picture.
    const TPixel p = bitmap.Rows[3][5];
    EXPECT_NEAR(p.Red, 200, 3) << c.name;
    EXPECT_NEAR(p.Green, 40, 3) << c.name;
    EXPECT_NEAR(p.Blue, 90, 3) << c.name;
  }
}

TEST_F(StoryPicture, ARefusedFileKeepsThePictureAndSaysWhy) {
  Bytes half = Bmp();
  // Half a bitmap, named and sniffed as BMP, so the bitmap reader's own error is rethrown.
  half.resize(half.size() / 2);
  const std::string kinds =
      "pictures morvi reads, whatever their names: BMP, JPEG, PNG, GIF, WebP, TGA, TIFF, QOI, "
      "PCX and PNM";
  const struct {
    const char* name;
    Bytes bytes;
    std::string message;
  } cases[] = {
      // The content is what the name says: its reader's words stand, as ever.
      {"half.bmp", half, "\"" + folder_.File("half.bmp") + "\" is not a readable bitmap: "},
      // No kind at all: what the file seems to be, and what would be read.
      {"notes.JPG", Bytes{'H', 'e', 'l', 'l', 'o'},
       "\"" + folder_.File("notes.JPG") +
           "\" is not a readable bitmap: File is not a Windows BMP file; nor is it a picture of "
           "another kind (it seems to be text); " +
           kinds},
      {"drawing.jpg", Bytes{'<', 's', 'v', 'g', ' ', '/', '>'},
       "\"" + folder_.File("drawing.jpg") +
           "\" is not a readable JPEG picture: Not a JPEG file: starts with 0x3c 0x73; nor is it "
           "a picture of another kind (it seems to be an SVG drawing); " +
           kinds},
      // Another kind, refused by its own reader.
      {"bomb.bmp", fixtures::PngDeclaring(100000, 100000),
       "\"" + folder_.File("bomb.bmp") +
           "\": the picture is 100000 x 100000 pixels; at most 16384 x 16384 can be shown"},
  };
  for (const auto& c : cases) {
    TZelkBitmap bitmap;
    // A known 3 x 2 picture of one colour shows that a refused load leaves the bitmap untouched.
    bitmap.ResizeFill(3, 2, TPixel{1, 2, 3});
    const std::string file = Write(c.name, c.bytes);
    try {
      LoadStoryPicture(bitmap, file);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const platform::EGraphicError& e) {
      const std::string message = e.what();
      // Only a prefix is compared, so the reader's detail after it may vary.
      EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
    }
    EXPECT_EQ(bitmap.Width(), 3) << c.name;
    EXPECT_TRUE(bitmap.Rows[1][2] == (TPixel{1, 2, 3})) << c.name;
  }
  // A file that cannot be opened is no picture matter: its error passes as it is.
  TZelkBitmap bitmap;
  // EInOutError is not an EGraphicError, so LoadStoryPicture's catch does not handle it.
  EXPECT_THROW(LoadStoryPicture(bitmap, folder_.File("missing.png")), platform::EInOutError);
}

}  // namespace
