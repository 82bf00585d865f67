// Places in a story for --from and --watch: the line an option names, and the pictures and music
// in effect there, found without playing the story.

#include "app/author/StoryPlace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/components/HeadlessBackend.h"
#include "tests/fixtures/PictureFixtures.h"

namespace {

namespace fs = std::filesystem;

class StoryPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseHeadlessBackend();
    previous_ = fs::current_path();
    fs::create_directories(folder_.File("dat"));
    fs::current_path(folder_.File(""));
  }
  void TearDown() override { fs::current_path(previous_); }

  const TScriptUnit& Load(const std::string& story) {
    std::ofstream("dat/story.txt", std::ios::binary | std::ios::trunc) << story;
    script_ = std::make_unique<TZelkScript>("dat\\story.txt", false, TStoryEncoding::Detected);
    return *script_->CurrentUnit();
  }

  fixtures::TScratchFolder folder_;
  fs::path previous_;
  std::unique_ptr<TZelkScript> script_;
};

// Lines are numbered as in the file: line N is index N - 1.
const char* kStory =
    "#midi a.mid\r\n"        // 1
    "#image p1.bmp\r\n"      // 2
    "one\r\n"                // 3
    "#image p2.bmp\r\n"      // 4
    "#image p3.bmp\r\n"      // 5: replaces p2 before a frame shows it
    "two\r\n"                // 6
    "#goto @later\r\n"       // 7
    "@skipped\r\n"           // 8
    "#image p4.bmp\r\n"      // 9
    "#midi b.mid\r\n"        // 10
    "hidden\r\n"             // 11: no reading reaches it
    "@later\r\n"             // 12
    "#midi\r\n"              // 13: stops the music
    "three\r\n"              // 14
    "#image\r\n"             // 15: an error, which ends its click
    "four\r\n"               // 16
    "#end\r\n"               // 17
    "// the last line\r\n";  // 18

TEST_F(StoryPlaceTest, WhatIsInEffectIsWhatAReadingFromTheStartHasShownThere) {
  const TScriptUnit& unit = Load(kStory);
  const struct {
    int32_t line;
    bool reached;
    std::vector<int32_t> pictures;  // lines of the #image whose pictures are on screen
    int32_t music;                  // line of the #midi that plays, 0 for none
  } cases[] = {
      {1, true, {}, 0},
      {3, true, {2}, 1},
      {4, true, {2}, 1},
      {6, true, {2, 5}, 1},
      {12, true, {2, 5}, 1},
      {14, true, {2, 5}, 0},
      {16, true, {2, 5}, 0},
      // Never reached: the last #image and #midi above it in the file.
      {11, false, {9}, 10},
      {8, false, {5}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line));
    const TPlaceState state = StateAt(unit, c.line - 1);
    EXPECT_EQ(state.Reached, c.reached);
    std::vector<int32_t> pictures;
    for (const int32_t index : state.Pictures) pictures.push_back(index + 1);
    EXPECT_EQ(pictures, c.pictures);
    EXPECT_EQ(state.Music + 1, c.music);
  }
  EXPECT_EQ(NameOnLine(unit, 4), "p3.bmp");
}

TEST_F(StoryPlaceTest, LoopsWithoutTextAndTheEndStopTheSearch) {
  // A loop without text is an error that ends its click; reading goes on after the #goto.
  const TScriptUnit& loop =
      Load("#image a.bmp\r\n@x\r\n#goto @x\r\n#image b.bmp\r\nafter\r\n#end\r\n\r\n");
  const TPlaceState after = StateAt(loop, 4);
  EXPECT_TRUE(after.Reached);
  EXPECT_EQ(after.Pictures, (std::vector<int32_t>{0, 3}));
  // Past #end nothing is reached.
  const TScriptUnit& ended = Load("one\r\n#end\r\n#image c.bmp\r\nlater\r\n\r\n");
  const TPlaceState later = StateAt(ended, 3);
  EXPECT_FALSE(later.Reached);
  EXPECT_EQ(later.Pictures, (std::vector<int32_t>{2}));
  EXPECT_EQ(later.Music, -1);
}

TEST_F(StoryPlaceTest, TheOptionNamesALineOrALabel) {
  const TScriptUnit& unit = Load(kStory);
  EXPECT_EQ(IndexOfPlace(unit, {3, ""}), 2);
  EXPECT_EQ(IndexOfPlace(unit, {18, ""}), 17);
  EXPECT_EQ(IndexOfPlace(unit, {0, "@later"}), 11);
  EXPECT_EQ(PlaceName({3, ""}), "--from 3");
  EXPECT_EQ(PlaceName({0, "@later"}), "--from @later");
  const struct {
    int32_t line;
    const char* label;
    std::string message;
  } refused[] = {
      {19, "", "--from 19: dat/story.txt has only 18 lines"},
      {0, "@nowhere", "--from @nowhere: no line of dat/story.txt holds the label @nowhere"},
      {0, "@Later",
       "--from @Later: no line of dat/story.txt holds the label @Later (line 12 has @later; "
       "labels must match in case)"},
  };
  for (const auto& c : refused) {
    try {
      IndexOfPlace(unit, {c.line, c.label});
      ADD_FAILURE() << c.message;
    } catch (const EPlaceError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  const TScriptUnit& empty = Load("");
  EXPECT_THROW(IndexOfPlace(empty, {1, ""}), EPlaceError);
  const TScriptUnit& one = Load("only");
  EXPECT_EQ(IndexOfPlace(one, {1, ""}), 0);
  EXPECT_EQ(PlaceProblem({2, ""}), "--from 2: dat/story.txt has only 1 line");
  EXPECT_EQ(PlaceProblem({1, ""}), "");
  // A story that cannot be read is no matter of the option: starting it says what is wrong.
  fs::remove("dat/story.txt");
  EXPECT_EQ(PlaceProblem({5, ""}), "");
}

}  // namespace
