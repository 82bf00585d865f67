// The scene: the shade's shape in every frame, the order of composition, and the two story
// handlers that change what the next frame shows.

#include "graphics/UnitBmp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/common/Errors.h"
#include "platform/common/Random.h"
#include "platform/components/Forms.h"
#include "platform/components/HeadlessBackend.h"
#include "tests/fixtures/PictureFixtures.h"

namespace {

// A picture whose every pixel tells its place, so that any shift or scaling shows.
TPixel Probe(int x, int y) {
  return {static_cast<uint8_t>(255 - (x % 200)), static_cast<uint8_t>(120 + y % 100),
          static_cast<uint8_t>(200 + (x + y) % 56)};
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseHeadlessBackend();
    CreateBitmaps();
    CurrentText.clear();
  }
  void TearDown() override {
    FreeBitmaps();
    FrameBitmap = SceneBitmap = ImageBitmap = nullptr;
    FramePaintBox = nullptr;
  }
  static void LoadProbePicture(int width, int height) {
    ImageBitmap->ResizeFill(width, height, PixelBlack);
    for (int y = 0; y < height; ++y) {
      const TPixelRow row = ImageBitmap->Rows[y];
      for (int x = 0; x < width; ++x) row[x] = Probe(x, y);
    }
  }
};

TEST_F(SceneTest, BitmapsStartAsTheSceneNeedsThem) {
  EXPECT_EQ(FrameBitmap->Width(), 320);
  EXPECT_EQ(FrameBitmap->Height(), 280);
  EXPECT_EQ(FrameBitmap->Rows[0][0], PixelWhite);
  EXPECT_EQ(FrameBitmap->Canvas().Font.Height, 14);
  EXPECT_EQ(FrameBitmap->Canvas().Font.Style, platform::fsItalic);
  EXPECT_EQ(FrameBitmap->Canvas().Font.Color, platform::clWhite);
  EXPECT_EQ(SceneBitmap->Rows.Length(), 280);
  EXPECT_EQ(SceneBitmap->Rows[279][319], PixelBlack);
  EXPECT_EQ(ImageBitmap->Width(), 0);
  EXPECT_TRUE(ImageBitmap->Rows.Empty());
}

TEST(ScaleChannel, TruncatesTheScaledValue) {
  struct {
    uint8_t channel;
    int numerator, denominator;
    uint8_t expected;
  } const cases[] = {
      {255, 40, 40, 255}, {255, 1, 40, 6}, {255, 1, 30, 8},  {200, 15, 30, 100},
      {1, 29, 30, 0},     {0, 7, 35, 0},   {99, 34, 35, 96},
  };
  for (const auto& c : cases) {
    uint8_t channel = c.channel;
    ScaleChannel(channel, c.numerator, c.denominator);
    EXPECT_EQ(channel, c.expected) << int{c.channel} << "*" << c.numerator << "/" << c.denominator;
  }
}

// The shade's promises, checked over many frames with different random walks: rows above 200
// and from 240 on untouched, the band's top row unchanged and between 200 and 210, row 239 at most
// a thirtieth of the picture, every row inside the band darker than the picture (or equal where
// the value is too small to scale down), and neighbouring columns' tops at most one row apart.
TEST_F(SceneTest, ShadeFadesTheBandAndLeavesTheRest) {
  platform::RandSeed = 12345;
  for (int frame = 0; frame < 200; ++frame) {
    LoadProbePicture(320, 280);
    ImageBitmap->DrawTo(*SceneBitmap, 0, 0);
    ApplyShade();
    int previousTop = -1;
    for (int x = 0; x < 320; ++x) {
      for (int y = 0; y < 200; ++y) ASSERT_EQ(SceneBitmap->Rows[y][x], Probe(x, y));
      for (int y = 240; y < 280; ++y) ASSERT_EQ(SceneBitmap->Rows[y][x], Probe(x, y));
      int top = 240;  // the first row of the band: the first changed row, or where scaling
                      // would change a value of 255 (the probe's blue at x = 0 mod 200)
      for (int y = 200; y < 240; ++y) {
        if (!(SceneBitmap->Rows[y][x] == Probe(x, y))) {
          top = y - 1;  // the band's top row keeps its value
          break;
        }
      }
      ASSERT_GE(top, 200) << "frame " << frame << " column " << x;
      ASSERT_LE(top, 210) << "frame " << frame << " column " << x;
      const TPixel bottom = SceneBitmap->Rows[239][x];
      const TPixel original = Probe(x, 239);
      ASSERT_LE(bottom.Blue, original.Blue / 30);
      ASSERT_LE(bottom.Green, original.Green / 30);
      ASSERT_LE(bottom.Red, original.Red / 30);
      if (previousTop >= 0) {
        ASSERT_LE(std::abs(top - previousTop), 1) << "column " << x;
      }
      previousTop = top;
    }
  }
}

TEST_F(SceneTest, ShadeShimmersFromFrameToFrame) {
  platform::RandSeed = 99;
  LoadProbePicture(320, 240);
  ImageBitmap->DrawTo(*SceneBitmap, 0, 0);
  ApplyShade();
  std::vector<uint8_t> first(SceneBitmap->ScanLine(205), SceneBitmap->ScanLine(205) + 960);
  bool changed = false;
  for (int frame = 0; frame < 5 && !changed; ++frame) {
    ImageBitmap->DrawTo(*SceneBitmap, 0, 0);
    ApplyShade();
    changed = !std::equal(first.begin(), first.end(), SceneBitmap->ScanLine(205));
  }
  EXPECT_TRUE(changed) << "the band's edge never moved";
}

TEST_F(SceneTest, FrameIsPictureShadeAndTextOnThePaintBox) {
  platform::TPaintBox box(nullptr);
  box.SetBounds(0, 0, 320, 280);
  FramePaintBox = &box;
  LoadProbePicture(320, 240);
  CurrentText = "Hello";
  RenderFrame();

  const platform::TBitmap& shown = box.Canvas().Surface();
  // The picture's upper rows, unchanged.
  for (int y = 0; y < 200; y += 7) {
    for (int x = 0; x < 320; x += 5) {
      const uint8_t* p = shown.ScanLine(y) + 3 * x;
      ASSERT_EQ((TPixel{p[0], p[1], p[2]}), Probe(x, y));
    }
  }
  // Below the picture the scene is black, apart from white text near (15, 250).
  int lit = 0;
  for (int y = 240; y < 280; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t* p = shown.ScanLine(y) + 3 * x;
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      ++lit;
      EXPECT_TRUE(x >= 13 && x < 80 && y >= 248 && y < 266) << x << "," << y;
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "text is white (grey at its edges)";
    }
  }
  EXPECT_GT(lit, 20);
}

TEST_F(SceneTest, AreaOutsideASmallerPictureKeepsTheOldOneAndDarkensInTheBand) {
  platform::RandSeed = 7;
  LoadProbePicture(320, 240);
  RenderFrame();
  LoadProbePicture(100, 100);
  for (int frame = 0; frame < 60; ++frame) RenderFrame();
  // Outside the new picture, above the band: the old picture stays.
  EXPECT_EQ(SceneBitmap->Rows[150][200], Probe(200, 150));
  // Deep in the band the old picture has gone black after many frames.
  EXPECT_EQ(SceneBitmap->Rows[230][200], PixelBlack);
}

// The shade is ScaleChannel over the random walk, exactly: the same generator state gives the
// same pixels as the steps written out one by one.
TEST_F(SceneTest, ShadeIsScaleChannelAlongTheRandomWalk) {
  LoadProbePicture(320, 280);
  for (const uint32_t seed : {1u, 4242u, 0xDEADBEEFu}) {
    ImageBitmap->DrawTo(*SceneBitmap, 0, 0);
    platform::RandSeed = seed;
    ApplyShade();
    platform::RandSeed = seed;
    int depth = 30 + platform::Random(11);
    for (int x = 0; x < 320; ++x) {
      depth = std::clamp(depth + platform::Random(3) - 1, 30, 40);
      for (int y = 200; y < 240; ++y) {
        TPixel expected = Probe(x, y);
        if (y >= 240 - depth) {
          ScaleChannel(expected.Blue, 240 - y, depth);
          ScaleChannel(expected.Green, 240 - y, depth);
          ScaleChannel(expected.Red, 240 - y, depth);
        }
        ASSERT_EQ(SceneBitmap->Rows[y][x], expected) << "seed " << seed << " at " << x << "," << y;
      }
    }
  }
}

// A frame whose picture and line stay the same is composed on the band's rows alone. Every frame
// must still be, pixel for pixel, the frame that composing all of it gives: the same story run
// twice from the same generator state, once as it plays and once with every frame composed in
// full, through new lines, smaller and taller pictures, no line, and a scene drawn on directly.
TEST_F(SceneTest, FramesComposedOnTheBandAloneEqualFramesComposedInFull) {
  platform::TPaintBox box(nullptr);
  box.SetBounds(0, 0, 320, 280);
  FramePaintBox = &box;
  std::vector<platform::TRect> changed;
  const auto drawn = box.Canvas().OnChange;
  box.Canvas().OnChange = [&](int x, int y, int width, int height) {
    changed.push_back(platform::TRect{x, y, x + width, y + height});
    drawn(x, y, width, height);
  };
  const auto play = [&](bool inFull) {
    std::vector<std::vector<uint8_t>> frames;
    platform::RandSeed = 2024;
    SceneBitmap->Fill(PixelBlack);
    for (int frame = 0; frame < 24; ++frame) {
      bool news = true;
      switch (frame) {
        case 0:
          LoadProbePicture(320, 240);
          CurrentText = "Hello";
          break;
        case 5:
          CurrentText = "World, a second line";
          break;
        case 9:
          LoadProbePicture(100, 100);  // the old picture stays outside it and darkens in the band
          break;
        case 15:
          LoadProbePicture(320, 280);  // its own rows under the band, behind the text
          break;
        case 18:
          CurrentText.clear();
          break;
        case 21:
          SceneBitmap->Rows[220][300] = PixelWhite;  // drawn on from outside, as going back does
          break;
        default:
          news = false;
      }
      if (inFull) ImageBitmap->MarkChanged();
      changed.clear();
      RenderFrame();
      if (!inFull && !news && frame > 0) {
        for (const platform::TRect& area : changed) {
          EXPECT_TRUE(area.Left == 0 && area.Top == 200 && area.Right == 320 && area.Bottom == 240)
              << "frame " << frame << " changed " << area.Left << "," << area.Top << ".."
              << area.Right << "," << area.Bottom << " of the paint box";
        }
      }
      const platform::TBitmap& shown = box.Canvas().Surface();
      frames.emplace_back(shown.ScanLine(0), shown.ScanLine(279) + 960);
    }
    return frames;
  };
  const auto asPlayed = play(false);
  const auto inFull = play(true);
  ASSERT_EQ(asPlayed.size(), inFull.size());
  for (std::size_t frame = 0; frame < asPlayed.size(); ++frame) {
    EXPECT_TRUE(asPlayed[frame] == inFull[frame]) << "frame " << frame << " differs";
  }
}

// A step shown at once (a click's new line or picture) is drawn between two frames of the loop
// without moving the shade. The loop's frames must be, pixel for pixel, those of the same story
// run without it; the frame shown at once must hold the new line and picture as the next frame
// shows them, and the band as the previous frame left it (a new picture under the last shade).
TEST_F(SceneTest, AStepShownAtOnceLeavesEveryFrameOfTheLoopAsItWas) {
  platform::TPaintBox box(nullptr);
  box.SetBounds(0, 0, 320, 280);
  FramePaintBox = &box;
  std::vector<platform::TRect> changed;
  const auto drawn = box.Canvas().OnChange;
  box.Canvas().OnChange = [&](int x, int y, int width, int height) {
    changed.push_back(platform::TRect{x, y, x + width, y + height});
    drawn(x, y, width, height);
  };
  using TFrame = std::vector<uint8_t>;
  const auto shownNow = [&] {
    const platform::TBitmap& shown = box.Canvas().Surface();
    return TFrame(shown.ScanLine(0), shown.ScanLine(279) + 960);
  };
  constexpr TPixel kFirstColour{200, 120, 60};
  constexpr TPixel kSecondColour{100, 220, 180};
  struct TPlayed {
    std::vector<TFrame> loop;      // every frame RenderFrame composed
    std::map<int, TFrame> atOnce;  // by the frame that followed: what was shown at once
    std::map<int, std::vector<platform::TRect>> areas;  // and the areas copied onto the box
  };
  const auto play = [&](bool showAtOnce) {
    TPlayed played;
    platform::RandSeed = 77;
    SceneBitmap->Fill(PixelBlack);
    for (int frame = 0; frame < 16; ++frame) {
      switch (frame) {
        case 0:
          ImageBitmap->ResizeFill(320, 240, kFirstColour);
          CurrentText = "Hello";
          break;
        case 4:
          CurrentText = "World, a second line";
          break;
        case 8:
          ImageBitmap->ResizeFill(320, 240, kSecondColour);
          CurrentText = "Third";
          break;
        case 12:
          LoadProbePicture(100, 100);  // above the band: the old picture stays around it
          break;
        case 14:
          CurrentText.clear();
          break;
        default:
          break;
      }
      if (showAtOnce) {
        const uint32_t seed = platform::RandSeed;
        changed.clear();
        ShowStepAtOnce();
        EXPECT_EQ(platform::RandSeed, seed) << "frame " << frame << ": the shade moved";
        if (!changed.empty()) {
          played.atOnce[frame] = shownNow();
          played.areas[frame] = changed;
        }
        changed.clear();
        ShowStepAtOnce();  // a second time, with nothing new: nothing to copy
        EXPECT_TRUE(changed.empty()) << "frame " << frame;
      }
      RenderFrame();
      played.loop.push_back(shownNow());
    }
    return played;
  };
  const TPlayed atOnce = play(true);
  const TPlayed asEver = play(false);

  ASSERT_EQ(atOnce.loop.size(), asEver.loop.size());
  for (std::size_t frame = 0; frame < asEver.loop.size(); ++frame) {
    EXPECT_TRUE(atOnce.loop[frame] == asEver.loop[frame]) << "loop frame " << frame << " differs";
  }

  const auto sameRows = [](const TFrame& a, const TFrame& b, int top, int bottom) {
    return std::equal(a.begin() + top * 960, a.begin() + bottom * 960, b.begin() + top * 960);
  };
  // The shade's depth in every column of a band over a picture of one colour: the rows that
  // differ from it, plus the top row, which the shade leaves as it is.
  const auto depths = [](const TFrame& frame, TPixel colour) {
    std::vector<int> result(320);
    for (int x = 0; x < 320; ++x) {
      int depth = 1;
      for (int y = 200; y < 240; ++y) depth += frame[std::size_t(y * 960 + x * 3)] != colour.Blue;
      result[std::size_t(x)] = depth;
    }
    return result;
  };
  struct TCase {
    int frame;
    std::vector<std::pair<int, int>> likeNext;      // rows as the next frame shows them
    std::vector<std::pair<int, int>> likePrevious;  // rows as the previous frame left them
  };
  const TCase cases[] = {
      {4, {{240, 280}}, {{0, 240}}},    // a new line: the band stays
      {8, {{0, 200}, {240, 280}}, {}},  // a new picture and line; the band below
      {12, {{0, 100}}, {{100, 280}}},   // a small picture above the band
      {14, {{240, 280}}, {{0, 240}}},   // the line taken away
  };
  EXPECT_EQ(atOnce.atOnce.size(), std::size(cases)) << "only the steps show at once";
  for (const TCase& c : cases) {
    SCOPED_TRACE("step before frame " + std::to_string(c.frame));
    ASSERT_TRUE(atOnce.atOnce.count(c.frame));
    const TFrame& shown = atOnce.atOnce.at(c.frame);
    for (const auto& [top, bottom] : c.likeNext) {
      EXPECT_TRUE(sameRows(shown, asEver.loop[std::size_t(c.frame)], top, bottom))
          << "rows " << top << ".." << bottom - 1;
    }
    for (const auto& [top, bottom] : c.likePrevious) {
      EXPECT_TRUE(sameRows(shown, asEver.loop[std::size_t(c.frame) - 1], top, bottom))
          << "rows " << top << ".." << bottom - 1;
    }
    // Only the rows that changed are copied: none of the band when the picture over it stays.
    if (c.frame == 8) continue;
    for (const platform::TRect& area : atOnce.areas.at(c.frame)) {
      EXPECT_TRUE(area.Bottom <= 200 || area.Top >= 240) << area.Top << ".." << area.Bottom;
    }
  }
  // The new picture under the shade the previous frame drew, which the next frame moves on.
  const auto previousDepths = depths(asEver.loop[7], kFirstColour);
  EXPECT_EQ(depths(atOnce.atOnce.at(8), kSecondColour), previousDepths);
  EXPECT_NE(depths(asEver.loop[8], kSecondColour), previousDepths);
}

TEST_F(SceneTest, EmptyPageKeepsTheLineOnDisplay) {
  OnTextPage({"first"});
  EXPECT_EQ(CurrentText, "first");
  OnTextPage({"second", "ignored"});
  EXPECT_EQ(CurrentText, "second");
  OnTextPage({});
  EXPECT_EQ(CurrentText, "second");
  OnTextPage({""});
  EXPECT_EQ(CurrentText, "");
}

TEST_F(SceneTest, ImageCommandLoadsFromTheDatFolderOrSaysWhatIsMissing) {
  fixtures::TScratchFolder folder;
  std::filesystem::create_directories(folder.File("dat"));
  fixtures::WriteFile(folder.File("dat/pic.bmp"), fixtures::TrueColourBmp(40, 30, [](int, int) {
                        return fixtures::TRgb{10, 20, 30};
                      }));
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.File(""));
  try {
    OnImageCommand({"#image", "pic.bmp", "ignored.bmp"});
    EXPECT_EQ(ImageBitmap->Width(), 40);
    EXPECT_EQ(ImageBitmap->Rows[0][0], (TPixel{30, 20, 10}));
    EXPECT_THROW(OnImageCommand({"#image"}), platform::ERangeError);
    EXPECT_ANY_THROW(OnImageCommand({"#image", "missing.bmp"}));
    EXPECT_EQ(ImageBitmap->Width(), 40) << "a failed load keeps the picture";
  } catch (...) {
    std::filesystem::current_path(previous);
    throw;
  }
  std::filesystem::current_path(previous);
}

// A picture with see-through parts is blended over what was on screen, once, as it is loaded;
// an opaque one replaces it as ever. Going back draws the same (app's reader tests).
TEST_F(SceneTest, SeeThroughPictureIsBlendedOverThePictureBefore) {
  fixtures::TScratchFolder folder;
  std::filesystem::create_directories(folder.File("dat"));
  fixtures::WriteFile(folder.File("dat/bg.bmp"), fixtures::TrueColourBmp(320, 280, [](int, int) {
                        return fixtures::TRgb{0, 0, 255};
                      }));
  // 4 x 1: transparent, half-covering red, opaque red, and a quarter-covering white.
  if (!fixtures::RunConvert("-size 1x1 xc:none -size 1x1 'xc:rgba(255,0,0,0.5)' -size 1x1 xc:red "
                            "-size 1x1 'xc:rgba(255,255,255,0.25)' +append 'png32:" +
                            folder.File("dat/over.png") + "'")) {
    GTEST_SKIP() << "ImageMagick's convert is not available";
  }
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.File(""));
  struct TBack {
    std::filesystem::path Path;
    ~TBack() { std::filesystem::current_path(Path); }
  } back{previous};
  OnImageCommand({"#image", "bg.bmp"});
  RenderFrame();
  OnImageCommand({"#image", "over.png"});
  EXPECT_TRUE(ImageBitmap->SeeThrough);
  EXPECT_TRUE(ImageBitmap->Alpha.empty()) << "composed once, drawn by frames as any picture";
  EXPECT_EQ(ImageBitmap->Rows[0][0], (TPixel{255, 0, 0})) << "the blue before shows through";
  // Half of each light, in linear light: sRGB 187 or 188 of each (ImageMagick's half is alpha 127
  // or 128), where blending the sRGB values would give 127 or 128.
  const TPixel half = ImageBitmap->Rows[0][1];
  EXPECT_NEAR(half.Blue, 187, 1);
  EXPECT_EQ(half.Green, 0);
  EXPECT_NEAR(half.Red, 188, 1);
  EXPECT_EQ(ImageBitmap->Rows[0][2], (TPixel{0, 0, 255}));
  EXPECT_EQ(ImageBitmap->Rows[0][3], (TPixel{255, 137, 137}));
  RenderFrame();
  EXPECT_EQ(FrameBitmap->Rows[0][0], (TPixel{255, 0, 0}));
  EXPECT_EQ(FrameBitmap->Rows[0][4], (TPixel{255, 0, 0})) << "beyond it, the picture before";
  // The same picture again is blended over what it made: its half-covering pixel deepens.
  OnImageCommand({"#image", "over.png"});
  EXPECT_EQ(ImageBitmap->Rows[0][0], (TPixel{255, 0, 0}));
  EXPECT_NEAR(ImageBitmap->Rows[0][1].Blue, 138, 1);
  EXPECT_NEAR(ImageBitmap->Rows[0][1].Red, 225, 1);
  // An opaque picture replaces what is under it as ever.
  OnImageCommand({"#image", "bg.bmp"});
  EXPECT_FALSE(ImageBitmap->SeeThrough);
  EXPECT_EQ(ImageBitmap->Rows[0][1], (TPixel{255, 0, 0}));
}

}  // namespace
