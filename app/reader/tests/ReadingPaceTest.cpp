// Skipping and auto-reading on a clock the test moves: when they read on, when they stop, and
// how long auto-reading waits.

#include "app/reader/ReadingPace.h"

#include <gtest/gtest.h>

namespace {

// Frames 51 ms apart, as the frame loop calls a 50 ms procedure; counts the frames that read on.
struct TFrames {
  TReadingPace& pace;
  uint64_t now = 1000;
  int Run(int frames) {
    int due = 0;
    for (int i = 0; i < frames; ++i) {
      now += 51;
      due += pace.Due(now) ? 1 : 0;
    }
    return due;
  }
};

TEST(ReadingPaceTest, NothingReadsOnUntilAKeyIsUsed) {
  TReadingPace pace;
  TFrames frames{pace};
  pace.LineShown(0, 10, true, false);
  EXPECT_EQ(frames.Run(1000), 0);
  EXPECT_EQ(pace.Mode(), TPaceMode::None);
}

TEST(ReadingPaceTest, SkipReadsOnEveryFrameThroughReadLinesAndStopsAtTheFirstUnread) {
  TReadingPace pace;
  TFrames frames{pace};
  pace.ToggleSkip(false);
  EXPECT_EQ(pace.Mode(), TPaceMode::Skip);
  EXPECT_EQ(frames.Run(3), 3);
  pace.LineShown(1, 5, true, true);
  pace.LineShown(2, 5, true, true);
  EXPECT_TRUE(pace.Skipping());
  pace.LineShown(3, 5, true, false);
  EXPECT_FALSE(pace.Skipping()) << "a line never read stops skipping";
  EXPECT_EQ(frames.Run(10), 0);
}

TEST(ReadingPaceTest, SkippingUnreadLinesTooGoesOnPastThem) {
  for (const bool byOption : {false, true}) {
    TReadingPace pace;
    pace.SetSkipUnread(byOption);
    pace.ToggleSkip(!byOption);  // Shift+Tab, or Tab with --skip-unread
    EXPECT_EQ(pace.Mode(), TPaceMode::SkipUnread);
    pace.LineShown(1, 5, true, false);
    pace.LineShown(2, 5, true, false);
    EXPECT_TRUE(pace.Skipping()) << "by option: " << byOption;
  }
}

TEST(ReadingPaceTest, SkippingStopsAfterOneRoundOfALoop) {
  // A story whose #goto leads back over lines 4 to 6 again and again, all read before.
  for (const bool unreadToo : {false, true}) {
    TReadingPace pace;
    pace.ToggleSkip(unreadToo);
    for (int line : {4, 5, 6}) pace.LineShown(line, 3, true, true);
    EXPECT_TRUE(pace.Skipping());
    pace.LineShown(4, 3, true, true);
    EXPECT_FALSE(pace.Skipping()) << "skipping came round to line 4 again";
    // A new run starts afresh.
    pace.ToggleSkip(unreadToo);
    pace.LineShown(4, 3, true, true);
    EXPECT_TRUE(pace.Skipping());
  }
}

TEST(ReadingPaceTest, LinesShownAgainFromTheHistoryNeitherStopNorCountForTheRound) {
  TReadingPace pace;
  pace.ToggleSkip(false);
  pace.LineShown(4, 3, false, true);
  pace.LineShown(4, 3, false, true);
  pace.LineShown(4, 3, true, true);
  EXPECT_TRUE(pace.Skipping());
}

TEST(ReadingPaceTest, CtrlSkipsWhileHeldAndAClickOrEscapeStopsIt) {
  TReadingPace pace;
  TFrames frames{pace};
  pace.HoldSkip(true);
  EXPECT_EQ(frames.Run(5), 5);
  pace.HoldSkip(false);
  EXPECT_EQ(frames.Run(5), 0) << "letting go stops it";

  pace.HoldSkip(true);
  pace.StopSkip();      // a click while Ctrl is held
  pace.HoldSkip(true);  // the keyboard repeating Ctrl: no new press
  EXPECT_FALSE(pace.Skipping());
  pace.HoldSkip(false);
  pace.HoldSkip(true);
  EXPECT_TRUE(pace.Skipping()) << "a new press skips again";

  pace.HoldSkip(false);
  pace.ToggleSkip(false);
  pace.StopSkip();
  EXPECT_FALSE(pace.Skipping());
}

TEST(ReadingPaceTest, ErrorsAndTheEndStopSkipping) {
  TReadingPace pace;
  pace.ToggleSkip(true);
  pace.Failed();
  EXPECT_FALSE(pace.Skipping());
  pace.ToggleSkip(true);
  pace.Ended();
  EXPECT_FALSE(pace.Skipping());
  EXPECT_FALSE(pace.Due(5000));
}

TEST(ReadingPaceTest, AutoWaitsTheBaseAndEachCharacter) {
  struct TCase {
    TAutoDelay delay;
    int characters;
    int64_t waitMs;
  };
  const TCase cases[] = {
      {{1500, 80}, 0, 1500}, {{1500, 80}, 10, 2300}, {{1500, 80}, 40, 4700},
      {{200, 0}, 99, 200},   {{0, 10}, 7, 70},
  };
  for (const TCase& c : cases) {
    TReadingPace pace;
    pace.SetAutoDelay(c.delay);
    pace.ToggleAuto();
    EXPECT_EQ(pace.Mode(), TPaceMode::Auto);
    uint64_t now = 10'000;
    pace.Due(now);
    pace.LineShown(0, c.characters, true, false);
    int64_t waited = 0;
    while (!pace.Due(now += 51)) {
      waited += 51;
      ASSERT_LT(waited, 100'000);
    }
    waited += 51;
    // Frames come 51 ms apart, so the line goes within one frame after its time.
    EXPECT_GE(waited, c.waitMs) << c.characters << " characters";
    EXPECT_LT(waited, c.waitMs + 51) << c.characters << " characters";
    // The next line waits afresh.
    pace.LineShown(1, c.characters, true, false);
    EXPECT_FALSE(pace.Due(now += 51) && c.waitMs > 51);
  }
}

TEST(ReadingPaceTest, TimeWithoutFramesDoesNotCountTowardTheAutoPause) {
  TReadingPace pace;
  pace.ToggleAuto();
  uint64_t now = 1000;
  pace.Due(now);
  pace.LineShown(0, 0, true, false);  // 1.5 s
  EXPECT_FALSE(pace.Due(now += 51));
  // An error report stays open for a minute: no frames meanwhile.
  EXPECT_FALSE(pace.Due(now += 60'000));
  int frames = 1;
  while (!pace.Due(now += 51)) ++frames;
  EXPECT_GT(frames, 20) << "the pause went on after the report, it did not end at once";
}

TEST(ReadingPaceTest, AnErrorMakesAutoWaitAfresh) {
  TReadingPace pace;
  pace.ToggleAuto();
  uint64_t now = 1000;
  pace.Due(now);
  pace.LineShown(0, 0, true, false);
  for (int i = 0; i < 25; ++i) pace.Due(now += 51);  // 1275 ms of 1500
  pace.Failed();
  EXPECT_TRUE(pace.Auto()) << "auto-reading goes on after an error";
  for (int i = 0; i < 25; ++i) EXPECT_FALSE(pace.Due(now += 51));
}

}  // namespace
