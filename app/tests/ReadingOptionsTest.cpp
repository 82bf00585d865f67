// The reader's options on the command line, and the window scale fitted to the screen.

#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/reader/WindowScale.h"

namespace {

// With no arguments every switch is off and automatic reading waits 1500 ms plus 80 ms per
// character, so a changed default fails here.
TEST(ReadingOptionsTest, AcceptsEachOption) {
  const TCommandLine none = ParseCommandLine({});
  EXPECT_FALSE(none.FullScreen || none.Continue || none.SkipUnread);
  EXPECT_EQ(none.AutoDelayMs, 1500);
  EXPECT_EQ(none.AutoPerCharacterMs, 80);

  // A value may follow as the next argument or after "=", and a plain argument is taken as the
  // story's folder.
  const TCommandLine all = ParseCommandLine({"--scale", "auto", "--fullscreen", "--continue",
                                             "--skip-unread", "--auto-delay=2000,40", "story"});
  EXPECT_EQ(all.Scale, kAutoScale);
  EXPECT_TRUE(all.FullScreen && all.Continue && all.SkipUnread);
  EXPECT_EQ(all.AutoDelayMs, 2000);
  EXPECT_EQ(all.AutoPerCharacterMs, 40);
  EXPECT_EQ(all.Folder, "story");

  // A single number sets only the pause, and the per-character time keeps its default of 80.
  const TCommandLine pauseOnly = ParseCommandLine({"--auto-delay", "900"});
  EXPECT_EQ(pauseOnly.AutoDelayMs, 900);
  EXPECT_EQ(pauseOnly.AutoPerCharacterMs, 80);
}

TEST(ReadingOptionsTest, RefusesWhatMakesNoSense) {
  // Each case pairs arguments with a fragment the usage error must contain, so the wording around
  // it may change.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--scale", "Auto"}, "'--scale' needs a whole number from 1 to 8, not 'Auto'"},
      {{"--auto-delay", "fast"}, "'--auto-delay' needs milliseconds"},
      {{"--auto-delay", "1500,"}, "'--auto-delay' needs milliseconds"},
      {{"--auto-delay", "-5"}, "'--auto-delay' needs milliseconds"},
      {{"--auto-delay", "900000"}, "'--auto-delay' needs milliseconds"},
      {{"--continue=yes"}, "'--continue' takes no value"},
      {{"--check", "--continue"}, "apply only when the story is played"},
      {{"--fullscreen", "--walk"}, "apply only when the story is played"},
      {{"--check", "--scale", "auto"}, "'--scale' applies only when the story is played"},
  };
  // If the arguments are accepted, a failure is recorded and the loop goes on; an exception other
  // than EUsageError escapes and fails the whole test.
  for (const auto& [arguments, message] : cases) {
    try {
      ParseCommandLine(arguments);
      ADD_FAILURE() << ::testing::PrintToString(arguments) << " was accepted";
    } catch (const EUsageError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
  }
}

TEST(ReadingOptionsTest, HelpNamesEveryKeyAndOptionAndWhereBookmarksLive) {
  const std::string help = UsageText();
  // Only substrings are looked for, so the help may word and order these freely.
  for (const char* text :
       {"--scale N", "'auto'", "--fullscreen", "--continue", "--skip-unread", "--auto-delay",
        "wheel up", "BackSpace", "Page Down", "Ctrl", "Shift+Tab", "F11", "Alt+Enter", "Escape",
        "~/.local/state/morvi", "$XDG_STATE_HOME"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
}

TEST(ReadingOptionsTest, TheScaleFitsTheUsableScreen) {
  struct TCase {
    int requested;
    int workWidth;
    int workHeight;
    int scale;
  };
  // Columns are the request, the usable width and height, and the expected scale for a 320 x 280
  // window capped at 8. For 1024 x 768, scale 2 gives 640 x 560, which fits, and 3 gives 960 x
  // 840, which is too tall, so auto and larger requests get 2. A 640 x 560 area fits 2 exactly,
  // and one pixel less width drops it to 1.
  const TCase cases[] = {
      {kAutoScale, 1024, 768, 2},
      {kAutoScale, 1920, 1080, 3},
      {kAutoScale, 1920, 1053, 3},
      {kAutoScale, 3840, 2160, 7},
      {kAutoScale, 7680, 4320, 8},
      {kAutoScale, 300, 200, 1},
      {4, 1024, 768, 2},
      {3, 1024, 768, 2},
      {2, 1024, 768, 2},
      {8, 1280, 1024, 3},
      {2, 640, 560, 2},
      {2, 639, 560, 1},
      {5, 200, 100, 1},
      {3, 0, 0, 3},
      {kAutoScale, 0, 0, 1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FitWindowScale(c.requested, 8, 320, 280, c.workWidth, c.workHeight), c.scale)
        << c.requested << " on " << c.workWidth << " x " << c.workHeight;
  }
}

}  // namespace
