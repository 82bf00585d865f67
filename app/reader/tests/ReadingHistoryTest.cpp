// The history of shown lines: entries with their scene and music, the stacks of pictures a scene
// keeps, moving back and forward, the bound on its size, and its tables for bookmarks.

#include "app/reader/ReadingHistory.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The names of the pictures in the scene of the entry on display, bottom first.
std::vector<std::string> Scene(const TReadingHistory& history) {
  std::vector<std::string> names;
  // The entry's Scene is an index into the scene table. Its picture numbers are turned into names
  // through Picture().
  for (uint32_t picture : history.ScenePictures(history.Current().Scene)) {
    names.push_back(history.Picture(picture).Name);
  }
  return names;
}

// PictureLoaded and MusicChanged affect only lines shown after them. Each LineShown adds one entry
// with the scene and music then in effect. MusicChanged("") is silence, whose name reads back
// empty. Back and Forward return false at either end without moving the cursor.
TEST(ReadingHistoryTest, EntriesKeepTheirLinePictureAndMusic) {
  TReadingHistory history(320, 280);
  history.MusicChanged("a.mid");
  history.PictureLoaded("sea.bmp", 320, 240);
  history.LineShown(3);
  history.LineShown(4);
  history.MusicChanged("");
  history.PictureLoaded("moon.jpg", 320, 240);
  history.LineShown(9);

  ASSERT_EQ(history.Size(), 3u);
  EXPECT_TRUE(history.AtNewest());
  EXPECT_EQ(Scene(history), std::vector<std::string>{"moon.jpg"});
  EXPECT_EQ(history.MusicName(history.Current().Music), "");

  ASSERT_TRUE(history.Back());
  EXPECT_EQ(history.Current().Line, 4);
  EXPECT_EQ(Scene(history), std::vector<std::string>{"sea.bmp"});
  EXPECT_EQ(history.MusicName(history.Current().Music), "a.mid");
  ASSERT_TRUE(history.Back());
  EXPECT_EQ(history.Current().Line, 3);
  EXPECT_FALSE(history.Back()) << "there is nothing before the first line";
  EXPECT_EQ(history.Cursor(), 0u);

  EXPECT_TRUE(history.Forward());
  EXPECT_TRUE(history.Forward());
  EXPECT_TRUE(history.AtNewest());
  EXPECT_FALSE(history.Forward());
  EXPECT_EQ(history.Current().Line, 9);
}

// Each line's scene is a stack of pictures in a 320 by 280 frame. A new picture drops those it
// covers wholly. For example, tall (100x280) is not covered by wide (320x50), so both stay. Huge
// (640x480) covers small, and frame covers huge, since only the part inside the frame counts.
TEST(ReadingHistoryTest, ScenesKeepThePicturesASmallerOneLeavesVisible) {
  struct TCase {
    const char* what;
    std::vector<TPictureRecord> loaded;  // one line shown after each
    std::vector<std::string> scene;      // of the last line
  };
  const std::vector<TCase> cases = {
      {"no picture yet", {}, {}},
      {"a smaller picture over a full one",
       {{"big", 320, 240}, {"small", 100, 100}},
       {"big", "small"}},
      {"a full picture covers what was there",
       {{"big", 320, 240}, {"small", 100, 100}, {"other", 320, 240}},
       {"other"}},
      {"wider but lower leaves the taller one's bottom",
       {{"tall", 100, 280}, {"wide", 320, 50}},
       {"tall", "wide"}},
      {"larger than the frame counts as the frame",
       {{"small", 100, 100}, {"huge", 640, 480}, {"frame", 320, 280}},
       {"frame"}},
      {"the same picture again changes nothing", {{"big", 320, 240}, {"big", 320, 240}}, {"big"}},
      {"a picture loaded again moves to the top",
       {{"big", 320, 240}, {"small", 100, 100}, {"big", 320, 240}},
       {"big"}},
  };
  for (const TCase& c : cases) {
    TReadingHistory history(320, 280);
    for (const TPictureRecord& picture : c.loaded) {
      history.PictureLoaded(picture.Name, picture.Width, picture.Height);
      history.LineShown(1);
    }
    // With no pictures, one line is still shown so that Current() has an entry, whose scene is
    // empty.
    if (c.loaded.empty()) history.LineShown(1);
    EXPECT_EQ(Scene(history), c.scene) << c.what;
  }
}

// "unseen" is loaded and then followed by "small" with no line shown in between. The expected
// scene holds full under small, and unseen is not in it.
TEST(ReadingHistoryTest, PicturesReplacedBeforeALineAreNeverPartOfAScene) {
  TReadingHistory history(320, 280);
  history.PictureLoaded("full", 320, 240);
  history.LineShown(0);
  history.PictureLoaded("unseen", 320, 240);
  history.PictureLoaded("small", 50, 50);
  history.LineShown(1);
  EXPECT_EQ(Scene(history), (std::vector<std::string>{"full", "small"}));
}

TEST(ReadingHistoryTest, KeepsTheNewestEntriesAndStaysSmall) {
  // Every entry must stay at 8 bytes, so MaxEntries of them keep the history small.
  EXPECT_EQ(sizeof(THistoryEntry), 8u);
  TReadingHistory history(320, 280);
  history.PictureLoaded("p", 320, 240);
  const std::size_t shown = TReadingHistory::MaxEntries + 5;
  // Line numbers wrap below 9999. Each LineShown leaves the cursor on the newest entry, so the
  // current line is the last one shown.
  for (std::size_t i = 0; i < shown; ++i) history.LineShown(static_cast<int32_t>(i % 9999));
  EXPECT_EQ(history.Size(), TReadingHistory::MaxEntries);
  EXPECT_EQ(history.Current().Line, (shown - 1) % 9999);
  while (history.Back()) {
  }
  EXPECT_EQ(history.Current().Line, 5u) << "the five oldest have gone";
}

// The source ends with its cursor on entry 0 after Back. The restored history must match that
// cursor and entry, rebuild the big and small scene on Forward, and go on from the newest entry's
// scene and music.
TEST(ReadingHistoryTest, TablesRestoreTheSameHistory) {
  TReadingHistory history(320, 280);
  history.MusicChanged("a.mid");
  history.PictureLoaded("big", 320, 240);
  history.LineShown(2);
  history.PictureLoaded("small", 10, 10);
  history.LineShown(5);
  history.Back();

  TReadingHistory restored(320, 280);
  restored.Restore(history.Tables());
  EXPECT_EQ(restored.Cursor(), 0u);
  EXPECT_EQ(restored.Current(), history.Current());
  restored.Forward();
  EXPECT_EQ(Scene(restored), (std::vector<std::string>{"big", "small"}));
  // The story goes on from the newest entry's state.
  restored.LineShown(6);
  EXPECT_EQ(Scene(restored), (std::vector<std::string>{"big", "small"}));
  EXPECT_EQ(restored.MusicName(restored.Current().Music), "a.mid");
}

// Each case breaks one field of otherwise valid tables. Restore must throw invalid_argument and
// leave the history as empty as it was made.
TEST(ReadingHistoryTest, TablesThatDoNotFitTogetherAreRefused) {
  TReadingHistory source(320, 280);
  source.PictureLoaded("p", 320, 240);
  source.LineShown(1);
  const THistoryTables good = source.Tables();
  std::vector<std::pair<const char*, THistoryTables>> cases;
  // Copying the good tables for each case means every case differs from them by its single change
  // only.
  const auto add = [&](const char* what, auto change) {
    THistoryTables tables = good;
    change(tables);
    cases.emplace_back(what, tables);
  };
  add("no entries", [](THistoryTables& t) { t.Entries.clear(); });
  add("cursor past the end", [](THistoryTables& t) { t.Cursor = 1; });
  add("an unknown scene", [](THistoryTables& t) { t.Entries[0].Scene = 7; });
  add("unknown music", [](THistoryTables& t) { t.Entries[0].Music = 3; });
  add("a scene with an unknown picture", [](THistoryTables& t) { t.Scenes[1] = {4}; });
  add("music 0 is not silence", [](THistoryTables& t) { t.Music[0] = "x.mid"; });
  for (const auto& [what, tables] : cases) {
    TReadingHistory history(320, 280);
    EXPECT_THROW(history.Restore(tables), std::invalid_argument) << what;
    EXPECT_TRUE(history.Empty()) << what << ": a refused restore changes nothing";
  }
}

}  // namespace
