// Reading the command line, and the keys that read on like a click.

#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "app/UnitCommon.h"
#include "app/UnitForm.h"
#include "graphics/UnitBmp.h"
#include "platform/components/HeadlessBackend.h"
#include "platform/components/Input.h"
#include "platform/sdl/SdlKeys.h"
#include "shell/ZelkTimer.h"
#include "tests/fixtures/PictureFixtures.h"

namespace {

// The command line is refused with exactly Message.
void ExpectRefused(const std::vector<std::string>& arguments, const std::string& message) {
  // SCOPED_TRACE puts the whole argument list into any failure below, so a failing row of a table
  // names itself.
  SCOPED_TRACE(::testing::PrintToString(arguments));
  try {
    // ParseCommandLine must throw EUsageError here; if it returns, the case fails. Any other
    // exception type escapes the catch, and gtest reports it as a failure of the test.
    ParseCommandLine(arguments);
    ADD_FAILURE() << "accepted";
  } catch (const EUsageError& error) {
    // The whole text is compared, so any change in a message's wording breaks its case.
    EXPECT_EQ(error.what(), message);
  }
}

// Each row gives the arguments and the five fields expected. A row that leaves an option out
// expects its default: Play, an empty folder, scale 1, no trace and 100000 steps.
TEST(CommandLineTest, AcceptsEachForm) {
  struct TCase {
    std::vector<std::string> arguments;
    TRunMode mode;
    std::string folder;
    int scale;
    bool trace;
    int64_t steps;
  };
  // The rows put options before and after the folder and use both "--opt value" and "--opt=value".
  // In "--steps=0 --walk" the steps come before the mode, so the rule that --steps belongs to
  // --walk is checked on the whole line, not as each word is read. After "--", "--odd-folder" is
  // taken as the folder.
  const TCase cases[] = {
      {{}, TRunMode::Play, "", 1, false, 100000},
      {{"story"}, TRunMode::Play, "story", 1, false, 100000},
      {{"--scale", "3", "--trace", "my story"}, TRunMode::Play, "my story", 3, true, 100000},
      {{"story", "--scale=8"}, TRunMode::Play, "story", 8, false, 100000},
      {{"--check", "x"}, TRunMode::Check, "x", 1, false, 100000},
      {{"--walk", "--steps", "5"}, TRunMode::Walk, "", 1, false, 5},
      {{"--steps=0", "--walk", "--", "--odd-folder"}, TRunMode::Walk, "--odd-folder", 1, false, 0},
      {{"-h"}, TRunMode::Help, "", 1, false, 100000},
      {{"--version"}, TRunMode::Version, "", 1, false, 100000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // Each case is parsed afresh, and the result is returned by value.
    const TCommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.Mode, c.mode);
    EXPECT_EQ(line.Folder, c.folder);
    EXPECT_EQ(line.Scale, c.scale);
    EXPECT_EQ(line.Trace, c.trace);
    EXPECT_EQ(line.Steps, c.steps);
  }
}

// Each row pairs a command line with the exact message of the EUsageError it must raise.
TEST(CommandLineTest, RefusesWhatMakesNoSense) {
  struct TCase {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Both ends of --scale's range are refused just outside it (0 and 9), and "2x" shows that
  // trailing characters fail. A second folder is named in the message. A clash of modes is
  // reported on the later one. An option that belongs to another mode is refused wherever it
  // stands on the line.
  const TCase cases[] = {
      {{"--fast"}, "unknown option '--fast'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--scale"}, "'--scale' needs a number after it"},
      {{"--scale", "0"}, "'--scale' needs a whole number from 1 to 8, not '0'"},
      {{"--scale", "9"}, "'--scale' needs a whole number from 1 to 8, not '9'"},
      {{"--scale=2x"}, "'--scale' needs a whole number from 1 to 8, not '2x'"},
      {{"--steps", "-1", "--walk"}, "'--steps' needs a whole number of 0 or more, not '-1'"},
      {{"a", "b"}, "more than one folder given: 'b'"},
      {{"--check", "--walk"}, "'--walk' cannot be combined with the option before it"},
      {{"--trace=yes"}, "'--trace' takes no value"},
      {{"--check", "--scale", "2"}, "'--scale' applies only when the story is played"},
      {{"--walk", "--trace"}, "'--trace' applies only when the story is played"},
      {{"--steps", "4"}, "'--steps' applies only to '--walk'"},
      {{"--bundle", "--check"}, "'--check' cannot be combined with the option before it"},
      {{"--out", "x"}, "'--out' applies only to '--bundle'"},
      {{"--bundle", "--out"}, "'--out' needs a folder after it"},
      {{"--bundle", "--out="}, "'--out' needs a folder after it"},
      {{"--bundle", "--from", "3"},
       "'--from' applies only when the story is played, checked or walked"},
      {{"--bundle", "--scale", "2"}, "'--scale' applies only when the story is played"},
  };
  // Every row goes through ExpectRefused, which traces its arguments on failure.
  for (const auto& c : cases) ExpectRefused(c.arguments, c.message);
}

// --out is optional and comes back empty when missing. "--out=shared" given before --bundle is
// still accepted, because the mode is checked after the whole line is read.
TEST(CommandLineTest, BundleTakesWhereToWrite) {
  for (const auto& [arguments, folder, out] :
       std::vector<std::tuple<std::vector<std::string>, std::string, std::string>>{
           {{"--bundle"}, "", ""},
           {{"--bundle", "tale", "--out", "shared"}, "tale", "shared"},
           {{"--out=shared", "--bundle", "tale"}, "tale", "shared"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const TCommandLine line = ParseCommandLine(arguments);
    EXPECT_EQ(line.Mode, TRunMode::Bundle);
    EXPECT_EQ(line.Folder, folder);
    EXPECT_EQ(line.Out, out);
  }
}

// What was typed comes back escaped in the messages, as story text does in every report: an ESC
// sequence in an argument would retitle the terminal or clear it. Printable text, Japanese
// included, stays as typed.
TEST(CommandLineTest, EscapesWhatWasTypedInItsMessages) {
  struct TCase {
    std::vector<std::string> arguments;
    std::string message;
  };
  const TCase cases[] = {
      {{"--\x1b[2Jfast"}, "unknown option '--\\x1b[2Jfast'"},
      {{"-\x07"}, "unknown option '-\\x07'"},
      {{"a", "b\x1b]2;owned\x07"}, "more than one folder given: 'b\\x1b]2;owned\\x07'"},
      {{"a", "物語\x7f"}, "more than one folder given: '物語\\x7f'"},
      {{"--scale", "\x1b]0;owned\x07"},
       "'--scale' needs a whole number from 1 to 8, not '\\x1b]0;owned\\x07'"},
      {{"--auto-delay=1500,\x9b"},
       "'--auto-delay' needs milliseconds, as in 1500 or 1500,80 (the pause, and what each "
       "character adds), not '1500,\\x9b'"},
      {{"--from", "1\n2"},
       "'--from' needs a line number of 1 or more, or a label such as @start, not '1\\x0a2'"},
      {{"--walk", "--steps", "\xC2\x9B"},
       "'--steps' needs a whole number of 0 or more, not '\\u009b'"},
  };
  // Each row goes through ExpectRefused and must match its message exactly.
  for (const auto& c : cases) ExpectRefused(c.arguments, c.message);
}

// The author's options: where to start, and whether to watch the files.
TEST(CommandLineTest, TakesTheAuthorsOptions) {
  // A number after --from sets Line and leaves Label empty; --watch with a folder sets Watch.
  const TCommandLine play = ParseCommandLine({"--from", "300", "--watch", "story"});
  ASSERT_TRUE(play.From);
  EXPECT_EQ(play.From->Line, 300);
  EXPECT_TRUE(play.From->Label.empty());
  EXPECT_TRUE(play.Watch);
  const TCommandLine label = ParseCommandLine({"--check", "--from=@夜明け"});
  ASSERT_TRUE(label.From);
  EXPECT_EQ(label.From->Line, 0);
  EXPECT_EQ(label.From->Label, "@夜明け");
  // From is optional: it is set for --walk and unset when --from is not given. Watch defaults to
  // false.
  EXPECT_TRUE(ParseCommandLine({"--walk", "--from", "1"}).From);
  EXPECT_FALSE(ParseCommandLine({}).From);
  EXPECT_FALSE(ParseCommandLine({}).Watch);

  // "@" alone and "start" without @ are refused, as are 0 and negative lines. The three start
  // options --from, --continue and --resume refuse each other in pairs. The reading-only options
  // are refused for --check and --walk with one shared message.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } refused[] = {
      {{"--from", "0"},
       "'--from' needs a line number of 1 or more, or a label such as @start, not '0'"},
      {{"--from", "-3"},
       "'--from' needs a line number of 1 or more, or a label such as @start, not '-3'"},
      {{"--from=@"},
       "'--from' needs a line number of 1 or more, or a label such as @start, not '@'"},
      {{"--from", "start"},
       "'--from' needs a line number of 1 or more, or a label such as @start, not 'start'"},
      {{"--from"}, "'--from' needs a number after it"},
      {{"--watch=1"}, "'--watch' takes no value"},
      {{"--check", "--watch"}, "'--watch' applies only when the story is played"},
      {{"--walk", "--watch"}, "'--watch' applies only when the story is played"},
      {{"--from", "2", "--continue"},
       "'--from' and '--continue' cannot be combined: both say where to start"},
      {{"--version", "--from", "2"},
       "'--from' applies only when the story is played, checked or walked"},
      {{"--resume", "--from", "2"},
       "'--resume' and '--from' cannot be combined: both say where to start"},
      {{"--continue", "--resume"},
       "'--resume' and '--continue' cannot be combined: both say where to start"},
      {{"--check", "--resume"},
       "'--fullscreen', '--continue', '--resume', '--skip-unread', '--clipboard' and "
       "'--auto-delay' apply only when the story is played"},
      {{"--walk", "--clipboard"},
       "'--fullscreen', '--continue', '--resume', '--skip-unread', '--clipboard' and "
       "'--auto-delay' apply only when the story is played"},
      {{"--resume=yes"}, "'--resume' takes no value"},
  };
  // Each row goes through ExpectRefused.
  for (const auto& c : refused) ExpectRefused(c.arguments, c.message);
}

// Space, Enter and the keypad's Enter (which the input layer gives the same code) step the
// story; other keys, Alt and F10 do not.
TEST(StoryKeysTest, SpaceAndEnterReadOnLikeAClick) {
  // SDL's dummy audio driver is chosen before the headless backend starts, so no real sound device
  // is opened.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::UseHeadlessBackend();
  // The form reads dat/story.txt relative to the current folder, so the old path is kept and
  // restored at the end.
  const auto previous = std::filesystem::current_path();
  fixtures::TScratchFolder folder;
  std::filesystem::create_directories(folder.File("dat"));
  // Binary mode keeps the CRLF line ends exactly as written; the story's last line is #end.
  std::ofstream(folder.File("dat/story.txt"), std::ios::binary)
      << "one\r\ntwo\r\nthree\r\nfour\r\n#end\r\n\r\n";
  std::filesystem::current_path(folder.File(""));
  // FormMain is the global the message handling dispatches to. Making it loads the story, as the
  // check that the first line is "one" shows.
  FormMain = new TFormMain(nullptr);
  // Each message is dispatched to the form at once, so its effect is visible on the next line.
  const auto press = [](uint32_t msg, uint16_t key) {
    platform::TMessage message{msg, key, 0, FormMain};
    platform::Application.DispatchMessage(message);
  };
  EXPECT_EQ(CurrentText, "one");
  // A key other than Space or Enter, a key-up of Space, and Alt and F10 sent as system keys each
  // leave the story on "one"; only a key-down steps it.
  press(platform::WM_KEYDOWN, 'A');
  press(platform::WM_KEYUP, platform::VK_SPACE);
  press(platform::WM_SYSKEYDOWN, platform::VK_MENU);
  press(platform::WM_SYSKEYDOWN, platform::VK_F10);
  EXPECT_EQ(CurrentText, "one");
  press(platform::WM_KEYDOWN, platform::VK_SPACE);
  EXPECT_EQ(CurrentText, "two");
  press(platform::WM_KEYDOWN, platform::VK_RETURN);
  EXPECT_EQ(CurrentText, "three");
  // The keypad's Enter maps to VK_RETURN already when the SDL key is translated, so the form needs
  // no case of its own for it.
  EXPECT_EQ(platform::VirtualKeyFromSdl(0x40000058 /* SDLK_KP_ENTER */), platform::VK_RETURN);
  // The global form and the Threads list are cleared, and the folder restored, so later tests
  // start from a clean state.
  delete FormMain;
  FormMain = nullptr;
  Threads.clear();
  std::filesystem::current_path(previous);
}

}  // namespace

// A reader who names no story (the desktop's menu, a bare 'morvi') resumes; the desktop entry
// asks for it with --resume, since it may hand over a story; a story named on the command line
// starts at its beginning, and so does every author's option.
TEST(CommandLineTest, ResumeIsForTheDesktopAndAStartWithNoStoryNamed) {
  // Each row gives the arguments and whether ReadingOptionsOf sets Resume. No arguments, or only
  // --scale, resume. --resume resumes even with a story named. A named story or any author's
  // option starts afresh.
  const struct {
    std::vector<std::string> arguments;
    bool resume;
  } cases[] = {
      {{}, true},
      {{"--scale", "2"}, true},
      {{"--resume"}, true},
      {{"--resume", "story"}, true},
      {{"story"}, false},
      {{"--continue"}, false},
      {{"--from", "3"}, false},
      {{"--watch"}, false},
      {{"--trace"}, false},
  };
  for (const auto& c : cases) {
    const TReadingOptions options = ReadingOptionsOf(ParseCommandLine(c.arguments));
    EXPECT_EQ(options.Resume, c.resume) << testing::PrintToString(c.arguments);
  }
  // The window's kept scale is the menu entry's: --resume without --scale.
  EXPECT_TRUE(ReadingOptionsOf(ParseCommandLine({"--resume", "story"})).KeptScale);
  // KeptScale is true only for --resume without --scale: --scale 1 turns it off, and so does a
  // bare start or a named story.
  EXPECT_FALSE(ReadingOptionsOf(ParseCommandLine({"--resume", "--scale", "1"})).KeptScale);
  EXPECT_FALSE(ReadingOptionsOf(ParseCommandLine({})).KeptScale);
  EXPECT_FALSE(ReadingOptionsOf(ParseCommandLine({"story"})).KeptScale);
}
