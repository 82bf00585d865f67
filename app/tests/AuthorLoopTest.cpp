// The author's loop in the whole player on the headless backend: --from starting at a line with
// the pictures and music in effect there, and --watch bringing each saved change onto the screen
// within half a second of the fake clock, with real files changed on disk while the frame loop
// runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"
#include "app/UnitCommon.h"
#include "app/UnitForm.h"
#include "app/author/AuthorLoop.h"
#include "app/reader/Reading.h"
#include "app/tests/RecordingMidi.h"
#include "graphics/UnitBmp.h"
#include "platform/components/HeadlessBackend.h"
#include "platform/components/Input.h"
#include "platform/midi/MidiLibrary.h"
#include "platform/text/Cp932.h"
#include "shell/ZelkTimer.h"
#include "tests/fixtures/PictureFixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::Application;

using recording::kRecordingMidi;
using recording::MidiLoads;
using recording::TakePlayed;

std::vector<uint8_t> Picture(int width, int height, fixtures::TRgb colour) {
  return fixtures::TrueColourBmp(width, height, [=](int, int) { return colour; });
}

constexpr fixtures::TRgb kRed{200, 0, 0};
constexpr fixtures::TRgb kBlue{0, 0, 200};
constexpr fixtures::TRgb kGreen{0, 200, 0};

bool Shows(int x, int y, fixtures::TRgb colour) {
  const TPixel pixel = SceneBitmap->Rows[y][x];
  return pixel == TPixel{colour.Blue, colour.Green, colour.Red};
}

void WriteStory(const std::string& text) {
  std::ofstream("dat/story.txt", std::ios::binary | std::ios::trunc) << text;
}

// What the test does on the fake clock while the player runs: actions at their moments, and a
// look at the screen's text at every pass, to tell when a change reached it.
struct TScript {
  std::vector<std::pair<uint64_t, std::function<void()>>> actions;
  std::vector<std::pair<uint64_t, std::string>> texts;  // each text on screen, from when
};
TScript* Running = nullptr;

void RunScript() {
  const uint64_t now = platform::timeGetTime();
  for (auto& [at, action] : Running->actions) {
    if (action && now >= at) {
      action();
      action = nullptr;
    }
  }
  if (Running->texts.empty() || Running->texts.back().second != CurrentText) {
    Running->texts.emplace_back(now, CurrentText);
  }
}

class AuthorLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    backend = &platform::UseHeadlessBackend();
    previous = fs::current_path();
    title = Application.Title;
    Application.Title = "morvi";
    fs::create_directories(folder.File("story/dat"));
    fs::current_path(folder.File("story"));
    ReadingOptions = TReadingOptions{};
    MidiLoads.clear();
  }
  void TearDown() override {
    delete FormMain;
    FormMain = nullptr;
    Threads.clear();
    TraceText = false;
    PrepareAuthorLoop(TAuthorOptions{});
    Application.Title = title;
    fs::current_path(previous);
  }

  // The window made directly, without the frame loop.
  void Open(const TCommandLine& options) {
    PrepareAuthorLoop(AuthorOptionsOf(options));
    FormMain = new TFormMain(nullptr);
  }

  struct TRun {
    int status = 0;
    std::string err;
    std::vector<std::pair<uint64_t, std::string>> texts;
    std::size_t boxes = 0;
  };
  // The player as the program runs it with --watch, the script's actions on the fake clock and
  // the window closed at CloseAt.
  TRun Watch(TScript script, uint64_t closeAt, TCommandLine options = {}) {
    options.Watch = true;
    PrepareAuthorLoop(AuthorOptionsOf(options));
    testing::internal::CaptureStderr();
    Application.CreateForm(FormMain);
    TRun run;
    if (FormMain != nullptr) {
      // From here on the music goes to the recording library; what plays at the start plays on
      // as far as the reader knows.
      delete StoryMidi;
      StoryMidi = new TZelkMidi(kRecordingMidi);
      Running = &script;
      StoryTimer->AddTimer(RunScript, 10, "test");
      backend->Schedule(closeAt, {platform::WM_CLOSE, 0, 0, FormMain});
      run.status = Application.Run();
      Running = nullptr;
    }
    run.err = testing::internal::GetCapturedStderr();
    run.texts = std::move(script.texts);
    run.boxes = backend->messageBoxes.size();
    FormMain = nullptr;
    Threads.clear();
    return run;
  }

  fixtures::TScratchFolder folder;
  fs::path previous;
  std::string title;
  platform::THeadlessBackend* backend = nullptr;
};

// ---- --from

const char* kScenes =
    "#midi a.mid\r\n"       // 1
    "#image big.bmp\r\n"    // 2
    "one\r\n"               // 3
    "#image small.bmp\r\n"  // 4
    "#midi b.mid\r\n"       // 5
    "two\r\n"               // 6
    "@later\r\n"            // 7
    "three\r\n"             // 8
    "#end\r\n"              // 9
    "#image other.bmp\r\n"  // 10
    "beyond the end\r\n"    // 11
    "// last\r\n";          // 12

TEST_F(AuthorLoopTest, FromStartsAtTheLineWithThePicturesAndMusicInEffectThere) {
  fixtures::WriteFile("dat/big.bmp", Picture(320, 240, kRed));
  fixtures::WriteFile("dat/small.bmp", Picture(100, 100, kBlue));
  fixtures::WriteFile("dat/other.bmp", Picture(320, 280, kGreen));
  WriteStory(kScenes);
  const struct {
    const char* what;
    int32_t fromLine;
    const char* fromLabel;
    std::string text;
    fixtures::TRgb at50, at150;  // the scene inside the small picture and beside it
    // The pieces started, in order: the music files are missing, so the music library names
    // each on stderr.
    std::vector<std::string> pieces;
    std::string said;  // on stderr besides; empty: nothing
  } cases[] = {
      {"a line of text", 6, "", "two", kBlue, kRed, {"b.mid"}, ""},
      // The piece in effect there, then the one the step starts.
      {"a command line, carried out", 4, "", "two", kBlue, kRed, {"a.mid", "b.mid"}, ""},
      {"a label", 0, "@later", "three", kBlue, kRed, {"b.mid"}, ""},
      {"the first line", 1, "", "one", kRed, kRed, {"a.mid"}, ""},
      {"a line no reading reaches",
       11,
       "",
       "beyond the end",
       kGreen,
       kGreen,
       {"b.mid"},
       "morvi: --from 11: no reading from the start reaches line 11; it starts there with the "
       "picture of line 10 (dat/other.bmp) and the music of line 5 (dat/b.mid), the last #image "
       "and #midi above it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MidiLoads.clear();
    TCommandLine options;
    options.From = TFromPlace{c.fromLine, c.fromLabel};
    testing::internal::CaptureStderr();
    Open(options);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CurrentText, c.text);
    RenderFrame();
    EXPECT_TRUE(Shows(50, 50, c.at50));
    EXPECT_TRUE(Shows(150, 50, c.at150));
    std::string pieces;
    for (const std::string& piece : c.pieces) {
      pieces += "morvi: music: MIDI file not found: dat/" + piece + "\n";
    }
    EXPECT_EQ(err.substr(err.find("morvi: music:")), pieces);
    if (!c.said.empty()) {
      EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
    delete FormMain;
    FormMain = nullptr;
    Threads.clear();
  }
}

TEST_F(AuthorLoopTest, GoingBackFromTheNextLineComesBackWithTheSameScene) {
  fixtures::WriteFile("dat/big.bmp", Picture(320, 240, kRed));
  fixtures::WriteFile("dat/small.bmp", Picture(100, 100, kBlue));
  WriteStory(kScenes);
  TCommandLine options;
  options.From = TFromPlace{6, ""};
  testing::internal::CaptureStderr();  // the music files are missing
  Open(options);
  testing::internal::GetCapturedStderr();
  platform::TMessage click{platform::WM_LBUTTONDOWN, 0, platform::MakeLParam(5, 5), FormMain};
  Application.DispatchMessage(click);
  click.Msg = platform::WM_LBUTTONUP;
  Application.DispatchMessage(click);
  EXPECT_EQ(CurrentText, "three");
  platform::TMessage up{platform::WM_KEYDOWN, platform::VK_UP, 0, FormMain};
  Application.DispatchMessage(up);
  EXPECT_EQ(CurrentText, "two");
  RenderFrame();
  EXPECT_TRUE(Shows(50, 50, kBlue));
  EXPECT_TRUE(Shows(150, 50, kRed)) << "the big picture below the small one comes back too";
  // Before the place there is nothing to go back to.
  Application.DispatchMessage(up);
  EXPECT_EQ(CurrentText, "two");
}

// ---- --watch

// The first moment the screen showed Text, or 0 when it never did.
uint64_t FirstShown(const std::vector<std::pair<uint64_t, std::string>>& texts,
                    const std::string& text) {
  for (const auto& [at, shown] : texts) {
    if (shown == text) return at;
  }
  return 0;
}

TEST_F(AuthorLoopTest, ASavedChangeShowsWithinHalfASecondAtTheSamePlace) {
  fixtures::WriteFile("dat/a.mid", {});
  WriteStory("#midi a.mid\r\none\r\ntwo\r\nthree\r\n#end\r\n\r\n");
  TScript script;
  // The reader is on "two" (line 3). Its line is rewritten, then moved down by a new line above
  // it (the number now holds that new line, which shows), then made a command (the next line of
  // text shows).
  script.actions = {
      {400,
       [] {
         for (const uint32_t msg : {platform::WM_LBUTTONDOWN, platform::WM_LBUTTONUP}) {
           platform::TMessage click{msg, 0, platform::MakeLParam(5, 5), FormMain};
           Application.DispatchMessage(click);
         }
       }},
      {1000, [] { WriteStory("#midi a.mid\r\none\r\nTWO\r\nthree\r\n#end\r\n\r\n"); }},
      {2000, [] { WriteStory("#midi a.mid\r\none\r\nnew\r\nTWO\r\nthree\r\n#end\r\n\r\n"); }},
      {3000, [] { WriteStory("#midi a.mid\r\none\r\n#goto @x\r\n@x\r\nfour\r\n#end\r\n\r\n"); }},
  };
  const TRun run = Watch(std::move(script), 4000);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.boxes, 0u) << run.err;
  const uint64_t two = FirstShown(run.texts, "TWO");
  const uint64_t moved = FirstShown(run.texts, "new");
  const uint64_t four = FirstShown(run.texts, "four");
  ASSERT_NE(two, 0u);
  EXPECT_LE(two - 1000, 500u);
  ASSERT_NE(moved, 0u);
  EXPECT_LE(moved - 2000, 500u);
  ASSERT_NE(four, 0u);
  EXPECT_LE(four - 3000, 500u);
  // The same piece played on throughout: it was never started again, only stopped when the
  // window closed.
  EXPECT_EQ(TakePlayed(), (std::vector<std::string>{"stop"}));
}

std::string Caption() {
  return platform::Cp932ToUtf8(
      static_cast<platform::THeadlessWindow&>(FormMain->NativeWindow()).caption);
}

TEST_F(AuthorLoopTest, ABrokenStoryIsSaidAndTheScreenStaysUntilItIsMended) {
  fixtures::WriteFile("dat/p.bmp", Picture(320, 280, kRed));
  WriteStory("#image p.bmp\r\none\r\ntwo\r\n#end\r\n\r\n");
  std::string tooLong;
  for (int i = 0; i < 10000; ++i) tooLong += "x\r\n";
  bool red = false;
  std::vector<std::string> captions;
  TScript script;
  script.actions = {
      // Deleted, made a folder, made too long: each said once; the title says the story on
      // screen is not the one on disk.
      {500, [] { fs::remove("dat/story.txt"); }},
      {1200, [&captions] { captions.push_back(Caption()); }},
      {1500, [] { fs::create_directory("dat/story.txt"); }},
      {2500,
       [tooLong] {
         fs::remove("dat/story.txt");
         WriteStory(tooLong);
       }},
      {3500, [] { WriteStory("#image p.bmp\r\nmended\r\n#end\r\n\r\n"); }},
      {4200,
       [&red, &captions] {
         RenderFrame();
         red = Shows(10, 10, kRed);
         captions.push_back(Caption());
       }},
  };
  const TRun run = Watch(std::move(script), 4500);
  EXPECT_EQ(run.status, 0);
  // No box: it would stop the frame loop, and the watching with it.
  EXPECT_EQ(run.boxes, 0u);
  const std::string folderNow = fs::current_path().string();
  EXPECT_EQ(run.err, "morvi: dat/story.txt: the story file was not found in " + folderNow +
                         " (a story folder holds its story as dat/story.txt)\n"
                         "morvi: dat/story.txt: the story file is a folder, not a file (in " +
                         folderNow +
                         ")\n"
                         "morvi: dat/story.txt:10000: the story is too long; a story may have at "
                         "most 9999 lines\n");
  EXPECT_EQ(captions,
            (std::vector<std::string>{"morvi ― story ― not reloaded: dat/story.txt has a problem",
                                      "morvi ― story"}));
  // Meanwhile the story on screen stayed; mended, it shows at once.
  ASSERT_EQ(run.texts.size(), 2u);
  EXPECT_EQ(run.texts[0].second, "one");
  EXPECT_EQ(run.texts[1].second, "mended");
  EXPECT_LE(run.texts[1].first - 3500, 500u);
  EXPECT_TRUE(red);
}

TEST_F(AuthorLoopTest, AStoryRewrittenAHundredTimesASecondReloadsAtMostTwiceASecond) {
  WriteStory("one\r\n#end\r\n\r\n");
  TScript script;
  for (int i = 1; i <= 200; ++i) {
    // Every 10 ms for two seconds, half the time cut short before its end.
    script.actions.emplace_back(500 + 10 * i, [i] {
      const std::string story = "version " + std::to_string(i) + "\r\n#end\r\n\r\n";
      WriteStory(i % 2 == 0 ? story : story.substr(0, 5));
    });
  }
  const TRun run = Watch(std::move(script), 4000);
  EXPECT_EQ(run.status, 0);
  // Each change of the screen is a reload; they came no closer than the longest wait.
  std::size_t reloads = 0;
  for (std::size_t i = 1; i < run.texts.size(); ++i) {
    ++reloads;
    if (i > 1) {
      EXPECT_GE(run.texts[i].first - run.texts[i - 1].first, kWatchLatestMs - 50);
    }
  }
  EXPECT_LE(reloads, 6u);
  // Once the writing stopped, the last version shows.
  EXPECT_EQ(run.texts.back().second, "version 200");
  EXPECT_LE(run.texts.back().first - 2500, 500u);
}

TEST_F(AuthorLoopTest, ChangedPicturesAndMusicAreShownAgainAndUnchangedMusicPlaysOn) {
  fixtures::WriteFile("dat/p.bmp", Picture(320, 280, kRed));
  fixtures::WriteFile("dat/a.mid", {});
  fixtures::WriteFile("dat/later.bmp", Picture(320, 280, kRed));
  WriteStory("#midi a.mid\r\n#image p.bmp\r\none\r\n#image later.bmp\r\ntwo\r\n#end\r\n\r\n");
  TScript script;
  std::vector<bool> blue;
  script.actions = {
      // A picture not on screen: nothing to do but forget it.
      {500, [] { fixtures::WriteFile("dat/later.bmp", Picture(320, 280, kGreen)); }},
      {1500, [] { fixtures::WriteFile("dat/p.bmp", Picture(320, 280, kBlue)); }},
      {2500,
       [&blue] {
         RenderFrame();
         blue.push_back(Shows(10, 10, kBlue));
       }},
      {3000,
       [] {
         fixtures::WriteFile("dat/a.mid", {'M', 'T', 'h', 'd'});
       }},
  };
  const TRun run = Watch(std::move(script), 4000);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(blue, (std::vector<bool>{true}));
  // Started again when its file changed, never for a picture; stopped when the window closed.
  EXPECT_EQ(TakePlayed(), (std::vector<std::string>{"dat\\a.mid", "stop"}));
}

// With --watch, a start that fails (a picture not drawn yet) keeps the window open and waits:
// the error is said once on stderr, never in a box, and the title says the story has a problem;
// the story starts as soon as the picture is there.
TEST_F(AuthorLoopTest, AStartThatFailsWaitsForThePictureAndStartsWhenItComes) {
  WriteStory("#image later.bmp\r\none\r\ntwo\r\n#end\r\n\r\n");
  CurrentText.clear();  // no line is shown until the picture comes
  std::vector<std::string> captions;
  bool red = false;
  TScript script;
  script.actions = {
      {500, [&captions] { captions.push_back(Caption()); }},
      {1000, [] { fixtures::WriteFile("dat/later.bmp", Picture(320, 280, kRed)); }},
      {2000,
       [&red, &captions] {
         RenderFrame();
         red = Shows(10, 10, kRed);
         captions.push_back(Caption());
       }},
  };
  const TRun run = Watch(std::move(script), 2500);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.boxes, 0u);
  EXPECT_EQ(run.err,
            "morvi: dat/story.txt:1: cannot open \"dat/later.bmp\": No such file or directory\n");
  EXPECT_EQ(captions,
            (std::vector<std::string>{"morvi ― story ― not reloaded: dat/story.txt has a problem",
                                      "morvi ― story"}));
  const uint64_t one = FirstShown(run.texts, "one");
  ASSERT_NE(one, 0u);
  EXPECT_LE(one - 1000, 500u);
  EXPECT_TRUE(red);
}

// A picture whose #image failed during a click is shown as soon as it is there, at the line on
// display, without the story file changing.
TEST_F(AuthorLoopTest, APictureThatComesAfterItsImageFailedIsShownWhenItComes) {
  WriteStory("one\r\n#image later.bmp\r\ntwo\r\nthree\r\n#end\r\n\r\n");
  const auto click = [] {
    for (const uint32_t msg : {platform::WM_LBUTTONDOWN, platform::WM_LBUTTONUP}) {
      platform::TMessage message{msg, 0, platform::MakeLParam(5, 5), FormMain};
      Application.DispatchMessage(message);
    }
  };
  std::vector<bool> red;
  const auto look = [&red] {
    RenderFrame();
    red.push_back(Shows(10, 10, kRed));
  };
  TScript script;
  script.actions = {
      {300, click},  // the #image fails: a box, and "one" stays
      {600, click},  // "two", without the picture
      {900, look},  {1000, [] { fixtures::WriteFile("dat/later.bmp", Picture(320, 280, kRed)); }},
      {2000, look},
  };
  const TRun run = Watch(std::move(script), 2500);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.boxes, 1u) << run.err;
  EXPECT_EQ(red, (std::vector<bool>{false, true}));
  ASSERT_FALSE(run.texts.empty());
  EXPECT_EQ(run.texts.back().second, "two");
}

// A story whose file ends inside a character was caught halfway through its saving: it is not
// reloaded (the screen stays, the title and one stderr line say so) until it is whole.
struct THalfWritten {
  const char* name;
  std::string story;
  std::string cut;  // the same story saved halfway, "one" made "ONE"
};
void PrintTo(const THalfWritten& c, std::ostream* out) {
  *out << c.name;
}

std::string Utf16(const std::string& ascii) {
  std::string text = "\xFF\xFE";
  for (const char c : ascii) text += {c, '\0'};
  return text;
}

const THalfWritten kHalfWritten[] = {
    {"Utf8CutInsideItsLastCharacter",
     "\xEF\xBB\xBFone\r\ntwo\r\n#end\r\n// \xE7\xB5\x82\xE3\x82\x8F\xE3\x82\x8A",
     "\xEF\xBB\xBFONE\r\ntwo\r\n#end\r\n// \xE7\xB5\x82\xE3\x82\x8F\xE3\x82"},
    {"Utf16OfAnOddByteCount", Utf16("one\r\ntwo\r\n#end\r\n// end"),
     [] {
       std::string cut = Utf16("ONE\r\ntwo\r\n#end\r\n// end");
       cut.pop_back();  // half of the last character
       return cut;
     }()},
};

class HalfWrittenTest : public AuthorLoopTest, public testing::WithParamInterface<THalfWritten> {};

TEST_P(HalfWrittenTest, IsNotReloadedUntilItIsWhole) {
  const THalfWritten& c = GetParam();
  WriteStory(c.story);
  std::vector<std::string> captions;
  TScript script;
  script.actions = {
      {500, [&c] { WriteStory(c.cut); }},
      {1500, [&captions] { captions.push_back(Caption()); }},
      {2000, [&c] { WriteStory(c.cut + c.story.substr(c.cut.size())); }},
      {3000, [&captions] { captions.push_back(Caption()); }},
  };
  const TRun run = Watch(std::move(script), 3500);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.boxes, 0u);
  EXPECT_EQ(
      run.err,
      "morvi: dat/story.txt:4: the file ends inside a character, as one saved halfway does\n");
  EXPECT_EQ(captions,
            (std::vector<std::string>{"morvi ― story ― not reloaded: dat/story.txt has a problem",
                                      "morvi ― story"}));
  // "one" stayed while the story was half-written; whole, it shows as "ONE".
  ASSERT_EQ(run.texts.size(), 2u);
  EXPECT_EQ(run.texts[0].second, "one");
  EXPECT_EQ(run.texts[1].second, "ONE");
  EXPECT_LE(run.texts[1].first - 2000, 500u);
}

INSTANTIATE_TEST_SUITE_P(Cases, HalfWrittenTest, testing::ValuesIn(kHalfWritten),
                         [](const auto& param) { return std::string(param.param.name); });

// With --watch the reader's history starts afresh with a reloaded story, since its lines may
// have moved; the bookmark kept at the end is one of the story as it is then, so --continue
// takes it.
TEST_F(AuthorLoopTest, AReloadStartsTheHistoryAfreshAndTheBookmarkFitsTheNewStory) {
  setenv("XDG_STATE_HOME", folder.File("state").c_str(), 1);
  ReadingOptions.Bookmarks = true;
  WriteStory("one\r\ntwo\r\nthree\r\nfour\r\n#end\r\n\r\n");
  std::vector<std::string> afterBack;
  TScript script;
  const auto dispatch = [](uint32_t msg, uint64_t wParam) {
    platform::TMessage message{msg, wParam, platform::MakeLParam(5, 5), FormMain};
    Application.DispatchMessage(message);
  };
  script.actions = {
      {300,
       [dispatch] {
         dispatch(platform::WM_LBUTTONDOWN, 0);
         dispatch(platform::WM_LBUTTONUP, 0);
         dispatch(platform::WM_LBUTTONDOWN, 0);
         dispatch(platform::WM_LBUTTONUP, 0);
       }},
      {1000, [] { WriteStory("one\r\ntwo\r\nTHREE\r\nfour\r\n#end\r\n\r\n"); }},
      {2000,
       [&afterBack, dispatch] {
         afterBack.push_back(CurrentText);
         dispatch(platform::WM_KEYDOWN, platform::VK_UP);
         afterBack.push_back(CurrentText);
       }},
  };
  const TRun run = Watch(std::move(script), 2500);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(afterBack, (std::vector<std::string>{"THREE", "THREE"}));
  unsetenv("XDG_STATE_HOME");

  setenv("XDG_STATE_HOME", folder.File("state").c_str(), 1);
  ReadingOptions.Continue = true;
  testing::internal::CaptureStderr();
  Open(TCommandLine{});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CurrentText, "THREE") << err;
  EXPECT_EQ(err, "");
  unsetenv("XDG_STATE_HOME");
}

}  // namespace
