// The reader's features in the whole player on the headless backend: going back and forward
// with the wheel and keys (line, picture, scene and music as they were), skipping, auto-reading,
// the window's title, full screen and the pointer, and bookmarks kept across runs. Where timing
// matters the player runs as the program entry runs it (CreateForm, then Run with the frame
// loop) with input scheduled on the fake clock; --trace output tells which lines were shown.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/UnitCommon.h"
#include "app/UnitForm.h"
#include "app/reader/Bookmark.h"
#include "app/reader/BookmarkStore.h"
#include "app/reader/Reading.h"
#include "app/tests/RecordingMidi.h"
#include "app/tests/StoryWindowTest.h"
#include "graphics/StoryPicture.h"
#include "graphics/UnitBmp.h"
#include "platform/common/Random.h"
#include "platform/components/HeadlessBackend.h"
#include "platform/components/Input.h"
#include "platform/midi/MidiLibrary.h"
#include "platform/text/Cp932.h"
#include "shell/ZelkTimer.h"
#include "tests/fixtures/PictureFixtures.h"
#include "tests/fixtures/SmfWriter.h"

namespace {

namespace fs = std::filesystem;
using platform::Application;
using platform::TMessage;

using recording::kRecordingMidi;
using recording::MidiLoads;
using recording::TakePlayed;

std::vector<uint8_t> Picture(int width, int height, fixtures::TRgb colour) {
  return fixtures::TrueColourBmp(width, height, [=](int, int) { return colour; });
}

constexpr fixtures::TRgb kBig{200, 100, 50};
constexpr fixtures::TRgb kSmall{10, 20, 30};

bool Shows(int x, int y, fixtures::TRgb colour) {
  const TPixel pixel = SceneBitmap->Rows[y][x];
  return pixel == TPixel{colour.Blue, colour.Green, colour.Red};
}

std::string Numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// One message at a moment of the fake clock.
struct TAt {
  uint64_t at;
  uint32_t msg;
  uint64_t wParam = 0;
  int64_t lParam = platform::MakeLParam(160, 120);
};

std::vector<TAt> Key(uint64_t at, uint16_t key) {
  return {{at, platform::WM_KEYDOWN, key}, {at, platform::WM_KEYUP, key}};
}
std::vector<TAt> Click(uint64_t at) {
  return {{at, platform::WM_LBUTTONDOWN}, {at, platform::WM_LBUTTONUP}};
}
std::vector<TAt> Wheel(uint64_t at, int notches) {
  return {{at, platform::WM_MOUSEWHEEL, platform::MakeWheelWParam(notches * 120)}};
}
std::vector<TAt> Joined(std::initializer_list<std::vector<TAt>> parts) {
  std::vector<TAt> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string Edited(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

std::string Caption(platform::THeadlessWindow& window) {
  return platform::Cp932ToUtf8(window.caption);
}

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

class ReaderTest : public TStoryWindowTest {
 protected:
  void TearDown() override {
    delete FormMain;
    FormMain = nullptr;
    Threads.clear();
    TStoryWindowTest::TearDown();
  }

  static void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    fixtures::WriteFile("dat/" + name, bytes);
  }

  // The window made directly, without the frame loop; input is dispatched at once.
  void Open(const std::string& story) {
    WriteStory(story);
    FormMain = new TFormMain(nullptr);
    // From here on the music goes to the recording library.
    delete StoryMidi;
    StoryMidi = new TZelkMidi(kRecordingMidi);
    MidiLoads.clear();
  }
  void Send(uint32_t msg, uint64_t wParam = 0, int64_t lParam = platform::MakeLParam(160, 120)) {
    TMessage message{msg, wParam, lParam, FormMain};
    Application.DispatchMessage(message);
  }
  void Press(uint16_t key) {
    Send(platform::WM_KEYDOWN, key);
    Send(platform::WM_KEYUP, key);
  }
  void ClickNow() {
    Send(platform::WM_LBUTTONDOWN);
    Send(platform::WM_LBUTTONUP);
  }
  // One message a notch, as the wheel sends them.
  void WheelNow(int notches) {
    for (int i = 0; i < std::abs(notches); ++i) {
      Send(platform::WM_MOUSEWHEEL, platform::MakeWheelWParam(notches > 0 ? 120 : -120));
    }
  }
  platform::THeadlessWindow& Window() {
    return static_cast<platform::THeadlessWindow&>(FormMain->NativeWindow());
  }

  struct TRun {
    int status = 0;
    std::vector<std::string> shown;  // --trace lines
    std::string err;
  };
  // The player as the program runs it, with Events on the fake clock and the window closed at
  // CloseAt (the story may have ended before).
  TRun Play(const std::vector<TAt>& events, uint64_t closeAt) {
    // Each run is a new process: a new backend, a new clock; the backend stays for a look.
    backend = &platform::UseHeadlessBackend();
    TraceText = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Application.CreateForm(FormMain);
    if (FormMain != nullptr) {
      for (const TAt& e : events) backend->Schedule(e.at, {e.msg, e.wParam, e.lParam, FormMain});
      backend->Schedule(closeAt, {platform::WM_CLOSE, 0, 0, FormMain});
    }
    TRun run;
    run.status = Application.Run();
    run.err = testing::internal::GetCapturedStderr();
    run.shown = Lines(testing::internal::GetCapturedStdout());
    FormMain = nullptr;
    Threads.clear();
    return run;
  }
};

// ---- going back and forward

const char* kScenes =
    "#midi a.mid\r\n#image small.bmp\r\none\r\n#image big.bmp\r\ntwo\r\n#image small.bmp\r\n"
    "#midi b.mid\r\nthree\r\n#midi\r\nfour\r\n#end\r\n";

TEST_F(ReaderTest, GoingBackShowsEachLineWithItsPictureSceneAndMusicAndRunsNoCommand) {
  Write("big.bmp", Picture(320, 240, kBig));
  Write("small.bmp", Picture(100, 100, kSmall));
  Open(kScenes);
  // Frames between the clicks, as the frame loop draws them.
  for (int i = 0; i < 3; ++i) {
    RenderFrame();
    ClickNow();
  }
  RenderFrame();
  ASSERT_EQ(CurrentText, "four");
  EXPECT_EQ(TakePlayed(), (std::vector<std::string>{"dat\\b.mid", "stop"}));
  const TZelkScript::TPlace place = StoryScript->Place();

  Press(platform::VK_UP);
  EXPECT_EQ(CurrentText, "three");
  EXPECT_EQ(TakePlayed(), (std::vector<std::string>{"dat\\b.mid"}));
  RenderFrame();
  EXPECT_TRUE(Shows(50, 50, kSmall));
  EXPECT_TRUE(Shows(150, 50, kBig)) << "the big picture stays visible around the small one";

  Press(platform::VK_PRIOR);
  EXPECT_EQ(CurrentText, "two");
  EXPECT_EQ(TakePlayed(), (std::vector<std::string>{"dat\\a.mid"}))
      << "a piece other than the one playing starts from its beginning";
  RenderFrame();
  EXPECT_TRUE(Shows(50, 50, kBig));

  Press(platform::VK_BACK);
  EXPECT_EQ(CurrentText, "one");
  EXPECT_TRUE(TakePlayed().empty()) << "the same piece plays on";
  RenderFrame();
  EXPECT_TRUE(Shows(50, 50, kSmall));
  EXPECT_TRUE(Shows(150, 50, {0, 0, 0})) << "before the big picture there was only black";

  WheelNow(1);
  WheelNow(1);
  EXPECT_EQ(CurrentText, "one") << "nothing lies before the first line";
  EXPECT_EQ(StoryScript->Place().Position, place.Position) << "going back ran the story";

  Press(platform::VK_DOWN);
  EXPECT_EQ(CurrentText, "two");
  WheelNow(-2);
  EXPECT_EQ(CurrentText, "four");
  EXPECT_EQ(TakePlayed(), (std::vector<std::string>{"dat\\b.mid", "stop"}));
  RenderFrame();
  EXPECT_TRUE(Shows(50, 50, kSmall));
  EXPECT_TRUE(Shows(150, 50, kBig));
  Press(platform::VK_NEXT);
  EXPECT_EQ(CurrentText, "four") << "forward ends at the newest line";
  EXPECT_EQ(backend->quitRequests, 0);
  ClickNow();
  EXPECT_EQ(backend->quitRequests, 1) << "at the newest line a click steps the story again";
}

TEST_F(ReaderTest, APictureDeletedWhileReadingIsLeftOutOnGoingBackWithOneLine) {
  Write("big.bmp", Picture(320, 240, kBig));
  Write("small.bmp", Picture(100, 100, kSmall));
  Open(kScenes);
  for (int i = 0; i < 3; ++i) ClickNow();
  fs::remove("dat/big.bmp");
  testing::internal::CaptureStderr();
  Press(platform::VK_UP);
  Press(platform::VK_UP);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CurrentText, "two");
  EXPECT_EQ(ImageBitmap->Width(), 0) << "no picture rather than a wrong one";
  EXPECT_TRUE(err.starts_with("morvi: going back: dat/big.bmp cannot be shown again: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(backend->messageBoxes.empty()) << "going back reports in no box";
  Press(platform::VK_UP);
  EXPECT_EQ(CurrentText, "one");
  EXPECT_EQ(ImageBitmap->Width(), 100);
}

// A picture with see-through parts shows the picture under it, going back and forward too: it
// hides nothing under it, and one picture over two others shows each where it was.
TEST_F(ReaderTest, GoingBackShowsASeeThroughPictureOverThePictureItWasShownOver) {
  Write("red.bmp", Picture(320, 280, {255, 0, 0}));
  Write("blue.bmp", Picture(320, 280, {0, 0, 255}));
  // Its left half transparent, its right half green.
  if (!fixtures::RunConvert("-size 160x280 xc:none -size 160x280 xc:lime +append 'png32:" +
                            folder.File("story/dat/sprite.png") + "'")) {
    GTEST_SKIP() << "ImageMagick's convert is not available";
  }
  constexpr fixtures::TRgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};
  Open(
      "#image red.bmp\r\none\r\n#image sprite.png\r\ntwo\r\n#image blue.bmp\r\nthree\r\n"
      "#image sprite.png\r\nfour\r\n#end\r\n");
  const auto shows = [&](const std::string& line, fixtures::TRgb left, fixtures::TRgb right) {
    RenderFrame();
    EXPECT_EQ(CurrentText, line);
    EXPECT_TRUE(Shows(50, 50, left)) << line << ": left";
    EXPECT_TRUE(Shows(250, 50, right)) << line << ": right";
  };
  shows("one", kRed, kRed);
  ClickNow();
  shows("two", kRed, kGreen);
  ClickNow();
  shows("three", kBlue, kBlue);
  ClickNow();
  shows("four", kBlue, kGreen);
  Press(platform::VK_UP);
  shows("three", kBlue, kBlue);
  Press(platform::VK_UP);
  shows("two", kRed, kGreen);
  Press(platform::VK_UP);
  shows("one", kRed, kRed);
  WheelNow(-3);
  shows("four", kBlue, kGreen);
}

TEST_F(ReaderTest, ClickSpaceAndEnterGoForwardWhileBackThenStepTheStory) {
  Open(Numbered(1, 6));
  for (int i = 0; i < 3; ++i) ClickNow();
  ASSERT_EQ(CurrentText, "line 4");
  WheelNow(3);
  EXPECT_EQ(CurrentText, "line 1");
  ClickNow();
  EXPECT_EQ(CurrentText, "line 2");
  Press(platform::VK_SPACE);
  EXPECT_EQ(CurrentText, "line 3");
  Press(platform::VK_RETURN);
  EXPECT_EQ(CurrentText, "line 4");
  Press(platform::VK_RETURN);
  EXPECT_EQ(CurrentText, "line 5");
}

TEST_F(ReaderTest, HistoryCoversLinesLoopsRepeat) {
  Open("@top\r\nsea\r\nsky\r\n#goto @top\r\n\r\n");
  for (int i = 0; i < 999; ++i) ClickNow();
  WheelNow(999);
  EXPECT_EQ(CurrentText, "sea");
  WheelNow(-998);
  EXPECT_EQ(CurrentText, "sea");
  WheelNow(-1);
  EXPECT_EQ(CurrentText, "sky");
}

TEST_F(ReaderTest, BurstsOfWheelEventsAndKeysHeldForMinutesStayResponsive) {
  WriteStory("@top\r\n" + Numbered(1, 7) + "#goto @top\r\n\r\n");
  std::vector<TAt> events;
  for (int i = 0; i < 70; ++i) {
    const auto click = Click(10 + 10u * static_cast<uint64_t>(i));
    events.insert(events.end(), click.begin(), click.end());
  }
  // A hundred notches in one burst, then Up held for two minutes at 30 repeats a second.
  for (int i = 0; i < 100; ++i) events.push_back(Wheel(1000, 1)[0]);
  for (int i = 0; i < 3600; ++i) {
    events.push_back(
        {2000 + 33u * static_cast<uint64_t>(i), platform::WM_KEYDOWN, platform::VK_UP});
  }
  events.push_back({121'000, platform::WM_KEYUP, platform::VK_UP});
  // Tab and then A held for ten seconds: each switches once, not once per repeat.
  for (const auto& [key, from] :
       {std::pair{platform::VK_TAB, 125'000u}, std::pair{uint16_t('A'), 140'000u}}) {
    for (int i = 0; i < 300; ++i) {
      events.push_back({from + 33u * static_cast<uint64_t>(i), platform::WM_KEYDOWN, key});
    }
    events.push_back({from + 10'000u, platform::WM_KEYUP, key});
  }
  const TRun run = Play(events, 200'000);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.err.empty()) << run.err;
  // 71 lines read, 70 back (the burst used 70 of its 100 notches and Up found nothing more),
  // 70 forward again and 8 more stepped by the one Tab (the round of 7 and the line that closes
  // it), then auto-reading, switched on once, a line each 1.5 s + 6 x 80 ms until the window
  // closed.
  ASSERT_GE(run.shown.size(), 71u + 70 + 70 + 8);
  EXPECT_EQ(run.shown[71 + 69], "line 1") << "the burst went back to the first line";
  EXPECT_EQ(run.shown[71 + 70], "line 2") << "Tab started skipping once, from line 1";
  const std::size_t automatic = run.shown.size() - (71 + 70 + 70 + 8);
  EXPECT_GE(automatic, 27u);
  EXPECT_LE(automatic, 30u) << "A held switched auto-reading on and off again";
}

// ---- skipping and auto-reading

TEST_F(ReaderTest, SkipGoesThroughReadLinesOnePerFrameAndStopsAtTheFirstUnread) {
  WriteStory(Numbered(1, 12));
  const TRun run = Play(Joined({Click(1000), Click(2000), Click(3000), Click(4000), Wheel(5000, 4),
                                Key(6000, platform::VK_TAB)}),
                        9000);
  const std::vector<std::string> expected = {
      "line 1", "line 2", "line 3", "line 4", "line 5",  // read by clicking
      "line 4", "line 3", "line 2", "line 1",            // back with the wheel
      "line 2", "line 3", "line 4", "line 5",            // skipping through the history
      "line 6",                                          // never read: skipping stops here
  };
  EXPECT_EQ(run.shown, expected);
}

TEST_F(ReaderTest, SkipTakesOneFrameALine) {
  // 9 read lines from the history and the first unread one: 10 frames of 50 ms (51 by the
  // loop's strict test), the first within a frame of Tab; 400 ms after Tab 7 or 8 have come.
  for (const auto& [closeAfter, fewest, most] : {std::tuple{400, 7, 8}, std::tuple{700, 10, 10}}) {
    WriteStory(Numbered(1, 30));
    std::vector<TAt> events;
    for (int i = 0; i < 9; ++i) {
      const auto click = Click(100 + 10u * static_cast<uint64_t>(i));
      events.insert(events.end(), click.begin(), click.end());
    }
    events.push_back(Wheel(1000, 9)[0]);
    const auto tab = Key(2000, platform::VK_TAB);
    events.insert(events.end(), tab.begin(), tab.end());
    const TRun run = Play(events, 2000 + static_cast<uint64_t>(closeAfter));
    const int skipped = static_cast<int>(run.shown.size()) - 19;
    EXPECT_GE(skipped, fewest) << "closed " << closeAfter << " ms after Tab";
    EXPECT_LE(skipped, most) << "closed " << closeAfter << " ms after Tab";
  }
}

TEST_F(ReaderTest, CtrlSkipsWhileHeldShiftTabAndTheOptionSkipUnreadLinesToo) {
  WriteStory(Numbered(1, 20));
  const auto readFiveThenBackFourThenCtrl = [](uint64_t letGo) {
    return Joined({Click(100),
                   Click(200),
                   Click(300),
                   Click(400),
                   Wheel(1000, 4),
                   {{3000, platform::WM_KEYDOWN, platform::VK_CONTROL},
                    {letGo, platform::WM_KEYUP, platform::VK_CONTROL}}});
  };
  TRun run = Play(readFiveThenBackFourThenCtrl(5000), 6000);
  EXPECT_EQ(run.shown.size(), 5u + 4 + 4 + 1) << "held, Ctrl skips read lines and stops at line 6";
  EXPECT_EQ(run.shown.back(), "line 6");
  run = Play(readFiveThenBackFourThenCtrl(3110), 6000);
  EXPECT_GE(run.shown.size(), 5u + 4 + 1);
  EXPECT_LE(run.shown.size(), 5u + 4 + 3) << "letting go of Ctrl stops skipping";

  run = Play(Joined({{{1000, platform::WM_KEYDOWN, platform::VK_SHIFT}},
                     Key(1000, platform::VK_TAB),
                     {{1000, platform::WM_KEYUP, platform::VK_SHIFT}},
                     Key(1500, platform::VK_TAB)}),
             3000);
  // Shift+Tab at 1000, Tab again at 1500 stops it: about ten lines in between.
  EXPECT_GE(run.shown.size(), 9u);
  EXPECT_LE(run.shown.size(), 12u);

  ReadingOptions.SkipUnread = true;
  run = Play(Key(1000, platform::VK_TAB), 3000);
  EXPECT_EQ(run.shown.size(), 19u) << "with --skip-unread Tab skips to the story's end";
  EXPECT_EQ(run.status, 0);
}

TEST_F(ReaderTest, SkippingIntoALoopStopsAfterOneRound) {
  WriteStory("start\r\n@loop\r\nsea\r\nsky\r\n#goto @loop\r\n\r\n");
  ReadingOptions.SkipUnread = true;
  const TRun run = Play(Key(1000, platform::VK_TAB), 60'000);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"start", "sea", "sky", "sea"}));
}

TEST_F(ReaderTest, SkippingStopsAtAnErrorReportAndAClickStopsIt) {
  WriteStory("one\r\ntwo\r\n#image gone.bmp\r\nthree\r\nfour\r\nfive\r\n#end\r\n");
  ReadingOptions.SkipUnread = true;
  TRun run = Play(Key(1000, platform::VK_TAB), 5000);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(backend->messageBoxes.size(), 1u);
  EXPECT_NE(backend->messageBoxes[0].text.find("gone.bmp"), std::string::npos);

  WriteStory(Numbered(1, 30));
  run = Play(Joined({Key(1000, platform::VK_TAB), Click(1120)}), 5000);
  EXPECT_GE(run.shown.size(), 2u);
  EXPECT_LE(run.shown.size(), 4u) << "the click stopped skipping";
}

TEST_F(ReaderTest, AutoReadsOnAfterAPauseThatGrowsWithTheLine) {
  // "abcde" is 5 characters: 1500 + 5 x 80 = 1900 ms.
  for (const auto& [closeAfter, count] :
       {std::pair{1850, 1}, std::pair{2000, 2}, std::pair{3850, 2}, std::pair{3950, 3}}) {
    WriteStory("abcde\r\nfghij\r\nklmno\r\npqrst\r\n#end\r\n");
    const TRun run = Play(Key(1000, 'A'), 1000 + static_cast<uint64_t>(closeAfter));
    EXPECT_EQ(static_cast<int>(run.shown.size()), count)
        << "closed " << closeAfter << " ms after A";
  }
  ReadingOptions.AutoDelay = TAutoDelay{300, 0};
  WriteStory("abcde\r\nfghij\r\nklmno\r\npqrst\r\n#end\r\n");
  const TRun run = Play(Key(1000, 'A'), 1000 + 4 * 300 + 200);
  EXPECT_EQ(run.shown.size(), 4u) << "--auto-delay 300,0";
  EXPECT_EQ(run.status, 0);
}

TEST_F(ReaderTest, AClickWhileAutoReadingReadsOnAtOnceAndAutoGoesOn) {
  WriteStory(Numbered(1, 9));
  // A at 1000; the click at 1500 shows line 2 at once; line 3 comes 1500 + 6 x 80 after it.
  const TRun run = Play(Joined({Key(1000, 'A'), Click(1500)}), 1500 + 1980 + 60);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"line 1", "line 2", "line 3"}));
}

TEST_F(ReaderTest, TheTitleNamesTheStoryAndSaysWhatReadsOnAndHowFarBack) {
  // The story's folder is "story"; 0x815C is the title's dash.
  Open(Numbered(1, 5));
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story");
  Press(platform::VK_TAB);
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story \x81\x5C skip");
  Press(platform::VK_ESCAPE);
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story");
  Send(platform::WM_KEYDOWN, platform::VK_SHIFT);
  Press(platform::VK_TAB);
  Send(platform::WM_KEYUP, platform::VK_SHIFT);
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story \x81\x5C skip all");
  ClickNow();
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story") << "a click switches skipping off";
  EXPECT_EQ(CurrentText, "line 1") << "... and reads nothing on";
  Press('A');
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story \x81\x5C auto");
  Send(platform::WM_KEYDOWN, platform::VK_CONTROL);
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story \x81\x5C skip") << "skipping shows over auto";
  Send(platform::WM_KEYUP, platform::VK_CONTROL);
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story \x81\x5C auto");
  Press('A');
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story");
  // Back in the lines read, the title says how far from the newest.
  ClickNow();
  ClickNow();
  Press(platform::VK_UP);
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story \x81\x5C back 1 line");
  WheelNow(1);
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story \x81\x5C back 2 lines");
  Press(platform::VK_DOWN);
  Press(platform::VK_DOWN);
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story") << "at the newest line again";
}

// ---- full screen and the pointer

TEST_F(ReaderTest, F11AndAltEnterSwitchFullScreenAndEscapeLeavesIt) {
  Open(Numbered(1, 5));
  EXPECT_FALSE(Window().fullScreen);
  Press(platform::VK_F11);
  EXPECT_TRUE(Window().fullScreen);
  Press(platform::VK_ESCAPE);
  EXPECT_FALSE(Window().fullScreen);
  Send(platform::WM_SYSKEYDOWN, platform::VK_MENU);
  Send(platform::WM_SYSKEYDOWN, platform::VK_RETURN);
  Send(platform::WM_SYSKEYUP, platform::VK_RETURN);
  EXPECT_TRUE(Window().fullScreen);
  EXPECT_EQ(CurrentText, "line 1") << "Alt+Enter does not read on";
  Send(platform::WM_SYSKEYDOWN, platform::VK_RETURN);
  Send(platform::WM_SYSKEYUP, platform::VK_RETURN);
  Send(platform::WM_KEYUP, platform::VK_MENU);
  EXPECT_FALSE(Window().fullScreen);
  Press(platform::VK_RETURN);
  EXPECT_EQ(CurrentText, "line 2");
}

TEST_F(ReaderTest, FullScreenLeftByTheSystemIsFollowedSoF11EntersItAgain) {
  Open(Numbered(1, 5));
  Press(platform::VK_F11);
  ASSERT_TRUE(Window().fullScreen);
  // The system takes the window out by itself (a browser's Escape, which the page never hears).
  Window().fullScreen = false;
  Send(platform::WM_SIZE, platform::SIZE_RESTORED);
  EXPECT_FALSE(FormMain->FullScreen());
  Press(platform::VK_F11);
  EXPECT_TRUE(Window().fullScreen) << "one press enters full screen again";
  Press(platform::VK_ESCAPE);
  EXPECT_FALSE(Window().fullScreen);
  EXPECT_EQ(CurrentText, "line 1");
}

TEST_F(ReaderTest, FullScreenHidesARestingPointerAndMotionBringsItBack) {
  WriteStory(Numbered(1, 5));
  ReadingOptions.FullScreen = true;
  const TRun run = Play({{6000, platform::WM_MOUSEMOVE}}, 12'000);
  EXPECT_EQ(run.status, 0);
  // Hidden three seconds after full screen began (within a frame), shown by the motion, hidden
  // again, and shown when the program ends.
  const auto& changes = backend->cursorChanges;
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_FALSE(changes[0].second);
  EXPECT_GE(changes[0].first, 3000u);
  EXPECT_LE(changes[0].first, 3051u);
  EXPECT_EQ(changes[1], std::make_pair(uint64_t{6000}, true));
  EXPECT_FALSE(changes[2].second);
  EXPECT_GE(changes[2].first, 9000u);
  EXPECT_LE(changes[2].first, 9051u);
  EXPECT_EQ(changes[3], std::make_pair(uint64_t{12'000}, true));
}

TEST_F(ReaderTest, FullScreenOptionStartsInFullScreen) {
  ReadingOptions.FullScreen = true;
  Open(Numbered(1, 5));
  EXPECT_TRUE(Window().fullScreen);
  EXPECT_EQ(CurrentText, "line 1");
}

// ---- copying the line and screenshots

TEST_F(ReaderTest, CtrlCCopiesTheLineOnScreenAsUtf8) {
  // "夜の海" in Shift-JIS.
  Open("one\r\n\x96\xe9\x82\xcc\x8a\x43\r\nthree\r\n#end\r\n");
  ClickNow();
  Press('C');
  EXPECT_TRUE(backend->clipboard.empty()) << "C alone is no copy";
  Send(platform::WM_KEYDOWN, platform::VK_CONTROL);
  Send(platform::WM_KEYDOWN, 'C');
  Send(platform::WM_KEYUP, 'C');
  Send(platform::WM_KEYUP, platform::VK_CONTROL);
  EXPECT_EQ(backend->clipboard, (std::vector<std::string>{"夜の海"}));
  EXPECT_EQ(CurrentText, "\x96\xe9\x82\xcc\x8a\x43") << "copying reads nothing on";
  EXPECT_EQ(ReadingNote(), "the line is on the clipboard");
}

// Holding Ctrl skips a line a frame; C comes a few frames after it, and what is copied is the
// line that was on screen when Ctrl went down, which comes back.
TEST_F(ReaderTest, CtrlCCopiesTheLineOnScreenWhenCtrlWentDown) {
  WriteStory(Numbered(1, 8));
  const TRun run = Play(Joined({Click(1000),
                                Click(2000),
                                Click(3000),
                                Wheel(4000, 3),
                                {{5000, platform::WM_KEYDOWN, platform::VK_CONTROL},
                                 {5230, platform::WM_KEYDOWN, 'C'},
                                 {5240, platform::WM_KEYUP, 'C'},
                                 {5400, platform::WM_KEYUP, platform::VK_CONTROL}}}),
                        6000);
  ASSERT_GE(run.shown.size(), 9u);
  EXPECT_EQ(run.shown[7], "line 2") << "Ctrl skipped on before C came";
  EXPECT_EQ(run.shown.back(), "line 1");
  EXPECT_EQ(backend->clipboard, (std::vector<std::string>{"line 1"}));
}

TEST_F(ReaderTest, TheClipboardOptionPutsEachLineShownThereButNotThoseASkipPasses) {
  ReadingOptions.Clipboard = true;
  WriteStory(Numbered(1, 8));
  const TRun run =
      Play(Joined({Click(1000), Click(2000), Wheel(3000, 2), Key(4000, platform::VK_TAB)}), 6000);
  ASSERT_EQ(run.shown, (std::vector<std::string>{"line 1", "line 2", "line 3", "line 2", "line 1",
                                                 "line 2", "line 3", "line 4"}));
  EXPECT_EQ(backend->clipboard,
            (std::vector<std::string>{"line 1", "line 2", "line 3", "line 2", "line 1", "line 4"}));
}

TEST_F(ReaderTest, SAndPrintScreenSaveTheFrameInThePicturesFolder) {
  const char* home = std::getenv("HOME");
  const std::string savedHome = home != nullptr ? home : "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string savedConfig = config != nullptr ? config : "";
  setenv("HOME", folder.File("home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1);
  fs::create_directories(folder.File("config"));
  std::ofstream(folder.File("config/user-dirs.dirs")) << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";

  Write("big.bmp", Picture(320, 240, kBig));
  Open("#image big.bmp\r\none\r\ntwo\r\n#end\r\n");
  RenderFrame();
  Press('S');
  Press(platform::VK_SNAPSHOT);
  const std::string note = ReadingNote();
  Send(platform::WM_KEYDOWN, platform::VK_CONTROL);
  Press('S');  // Ctrl+S is no screenshot
  Send(platform::WM_KEYUP, platform::VK_CONTROL);
  const fs::path pictures = folder.File("home/Bilder");
  std::vector<fs::path> shots;
  for (const auto& entry : fs::directory_iterator(pictures)) shots.push_back(entry.path());
  std::sort(shots.begin(), shots.end());
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(note == "screenshot saved as " + shots[0].string() ||
              note == "screenshot saved as " + shots[1].string())
      << note;
  for (const fs::path& shot : shots) {
    EXPECT_TRUE(shot.filename().string().starts_with("morvi-")) << shot;
    EXPECT_EQ(shot.extension(), ".png");
    TZelkBitmap saved;
    LoadStoryPicture(saved, shot.string());
    ASSERT_EQ(saved.Width(), FrameBitmap->Width());
    ASSERT_EQ(saved.Height(), FrameBitmap->Height());
    for (int y = 0; y < saved.Height(); ++y) {
      ASSERT_EQ(std::memcmp(saved.ScanLine(y), FrameBitmap->ScanLine(y),
                            static_cast<std::size_t>(saved.Width()) * 3),
                0)
          << shot << " row " << y;
    }
  }

  // A pictures folder that cannot be made costs a note, never the reading.
  fs::remove_all(pictures);
  std::ofstream(pictures.string()) << "a file";
  testing::internal::CaptureStderr();
  Press('S');
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("morvi: no screenshot: cannot use the folder ")) << err;
  ClickNow();
  EXPECT_EQ(CurrentText, "two");

  if (savedHome.empty()) {
    unsetenv("HOME");
  } else {
    setenv("HOME", savedHome.c_str(), 1);
  }
  if (savedConfig.empty()) {
    unsetenv("XDG_CONFIG_HOME");
  } else {
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  }
}

// ---- bookmarks across runs

class BookmarkRunTest : public ReaderTest {
 public:
  void SetUp() override {
    ReaderTest::SetUp();
    Write("big.bmp", Picture(320, 240, kBig));
    Write("small.bmp", Picture(100, 100, kSmall));
    for (const char* piece : {"a.mid", "b.mid"}) {
      Write(piece, smf::Make(0, {{0, 480, 60, 100}}, 480));
    }
    WriteStory(kScenes);
    ReadingOptions.Bookmarks = true;
  }
  fs::path File() const {
    return fs::path(folder.File("state")) / "morvi" /
           BookmarkFileName(fs::canonical(folder.File("story")).string());
  }
  std::string Kept() const {
    std::ifstream file(File(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  // Reads to "three", goes back to "two" and closes the window.
  void LeaveAtTwo() {
    const TRun run = Play(Joined({Click(1000), Click(2000), Wheel(3000, 1)}), 4000);
    ASSERT_EQ(run.shown, (std::vector<std::string>{"one", "two", "three", "two"}));
    ASSERT_TRUE(fs::exists(File())) << run.err;
  }
};

TEST_F(BookmarkRunTest, ClosingKeepsThePlaceAndContinueResumesItWithPictureMusicAndHistory) {
  LeaveAtTwo();
  ReadingOptions.Continue = true;
  Open(kScenes);
  EXPECT_EQ(CurrentText, "two");
  EXPECT_EQ(ImageBitmap->Width(), 320) << "the picture of the line on display";
  EXPECT_TRUE(StoryMidi != nullptr);
  Press(platform::VK_UP);
  EXPECT_EQ(CurrentText, "one") << "the history came back too";
  RenderFrame();
  EXPECT_TRUE(Shows(50, 50, kSmall));
  Press(platform::VK_DOWN);
  Press(platform::VK_DOWN);
  EXPECT_EQ(CurrentText, "three");
  EXPECT_EQ(TakePlayed(), (std::vector<std::string>{"dat\\b.mid"}));
  ClickNow();
  EXPECT_EQ(CurrentText, "four") << "the story reads on from where it was left";
  EXPECT_EQ(TakePlayed(), (std::vector<std::string>{"stop"}));
}

// A bookmark keeps no word of see-through parts; coming back, the picture under one shows all
// the same.
TEST_F(BookmarkRunTest, ContinueShowsTheSeeThroughPictureOverThePictureUnderIt) {
  Write("red.bmp", Picture(320, 280, {255, 0, 0}));
  if (!fixtures::RunConvert("-size 160x280 xc:none -size 160x280 xc:lime +append 'png32:" +
                            folder.File("story/dat/sprite.png") + "'")) {
    GTEST_SKIP() << "ImageMagick's convert is not available";
  }
  WriteStory("#image red.bmp\r\none\r\n#image sprite.png\r\ntwo\r\nthree\r\n#end\r\n");
  const TRun run = Play(Joined({Click(1000)}), 2000);
  ASSERT_EQ(run.shown, (std::vector<std::string>{"one", "two"}));
  ReadingOptions.Continue = true;
  Open("#image red.bmp\r\none\r\n#image sprite.png\r\ntwo\r\nthree\r\n#end\r\n");
  EXPECT_EQ(CurrentText, "two");
  RenderFrame();
  EXPECT_TRUE(Shows(50, 50, {255, 0, 0})) << "the red picture under the sprite's clear half";
  EXPECT_TRUE(Shows(250, 50, {0, 255, 0}));
}

TEST_F(BookmarkRunTest, TheEndRemovesThePlaceAndKeepsTheReadLinesForSkipping) {
  TRun run = Play(Joined({Click(1000), Click(2000)}), 4000);
  ASSERT_EQ(run.shown.size(), 3u);
  run = Play(Joined({Click(1000), Click(2000), Click(3000), Click(4000)}), 6000);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_EQ(Kept().find("\nplace "), std::string::npos) << Kept();
  EXPECT_NE(Kept().find("\nread "), std::string::npos) << Kept();

  ReadingOptions.Continue = true;
  run = Play(Key(1000, platform::VK_TAB), 6000);
  EXPECT_NE(run.err.find("morvi: cannot continue: the story was read to its end"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.shown, (std::vector<std::string>{"one", "two", "three", "four"}))
      << "Tab skipped every line, all read in an earlier reading, to the end";
  EXPECT_EQ(run.status, 0);
}

TEST_F(BookmarkRunTest, WithoutContinueTheStoryStartsAtItsBeginningAndSaysABookmarkExists) {
  LeaveAtTwo();
  const std::string before = Kept();
  const TRun run = Play({}, 1000);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"one"}));
  EXPECT_EQ(run.err,
            "morvi: this story has a bookmark at line 5 of dat/story.txt; 'morvi --continue' "
            "resumes there\n");
  EXPECT_EQ(Kept(), before) << "closed before reading on, the bookmark stays as it was";
}

TEST_F(BookmarkRunTest, ABookmarkThatCannotBeUsedIsSaidOnceAndTheStoryStartsAtItsBeginning) {
  struct TCase {
    const char* what;
    std::function<void(BookmarkRunTest&)> spoil;
    const char* says;
  };
  const TCase cases[] = {
      {"no bookmark yet", [](BookmarkRunTest& t) { fs::remove(t.File()); },
       "there is no bookmark of this story yet"},
      {"the story edited since",
       [](BookmarkRunTest&) { WriteStory(std::string(kScenes) + "// a note\r\n"); },
       "dat/story.txt has changed since the bookmark was made"},
      {"a picture deleted since", [](BookmarkRunTest&) { fs::remove("dat/big.bmp"); },
       "the picture dat/big.bmp is gone"},
      {"damaged",
       [](BookmarkRunTest& t) {
         std::string bytes = t.Kept();
         bytes[bytes.find("run ") + 4] ^= 1;
         std::ofstream(t.File(), std::ios::binary | std::ios::trunc) << bytes;
       },
       "damaged"},
      {"truncated",
       [](BookmarkRunTest& t) { fs::resize_file(t.File(), fs::file_size(t.File()) / 2); },
       "cut short"},
      {"empty", [](BookmarkRunTest& t) { fs::resize_file(t.File(), 0); }, "not a morvi bookmark"},
      {"huge",
       [](BookmarkRunTest& t) {
         std::ofstream(t.File(), std::ios::binary | std::ios::app) << std::string(2 << 20, '#');
       },
       "holds more than 1048576 bytes"},
      {"foreign",
       [](BookmarkRunTest& t) {
         std::ofstream(t.File(), std::ios::binary | std::ios::trunc)
             << "[Desktop Entry]\nType=Application\n";
       },
       "not a morvi bookmark"},
      {"of another folder",
       [](BookmarkRunTest& t) {
         std::string bytes = t.Kept();
         TBookmark bookmark = ReadBookmark(bytes);
         bookmark.Folder = "/elsewhere";
         std::ofstream(t.File(), std::ios::binary | std::ios::trunc) << WriteBookmark(bookmark);
       },
       "belongs to another story folder, /elsewhere"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder.File("state"));
    WriteStory(kScenes);
    Write("big.bmp", Picture(320, 240, kBig));
    ReadingOptions.Continue = false;
    LeaveAtTwo();
    c.spoil(*this);
    ReadingOptions.Continue = true;
    const TRun run = Play({}, 1000);
    EXPECT_TRUE(run.err.starts_with("morvi: cannot continue: ")) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with("; starting at the beginning\n")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.shown, (std::vector<std::string>{"one"}));
    EXPECT_EQ(run.status, 0);
  }
}

TEST_F(BookmarkRunTest, MusicDeletedSinceLeavesTheResumedStorySilent) {
  LeaveAtTwo();
  fs::remove("dat/a.mid");
  ReadingOptions.Continue = true;
  const TRun run = Play(Wheel(1000, 1), 2000);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"two", "one"})) << run.err;
  // The music library says so as it does for a story that names a missing piece.
  EXPECT_EQ(run.err, "morvi: music: MIDI file not found: dat/a.mid\n");
}

TEST_F(BookmarkRunTest, AStateFolderThatCannotBeWrittenOrFoundCostsOneLineNeverTheReading) {
  std::ofstream(folder.File("blocked"), std::ios::binary) << "a file";
  setenv("XDG_STATE_HOME", folder.File("blocked/state").c_str(), 1);
  TRun run = Play(Joined({Click(1000), Click(2000)}), 3000);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_TRUE(run.err.starts_with("morvi: cannot keep the bookmark: cannot ")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

  unsetenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  const std::string savedHome = home != nullptr ? home : "";
  unsetenv("HOME");
  ReadingOptions.Continue = true;
  run = Play(Joined({Click(1000), Click(2000)}), 3000);
  if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(run.err,
            "morvi: cannot continue: bookmarks cannot be kept: neither XDG_STATE_HOME nor HOME is "
            "set, so there is no state folder; starting at the beginning\n");
  EXPECT_EQ(run.status, 0);
}

TEST_F(BookmarkRunTest, ALostDisplayKeepsThePlaceAsAClosedWindowDoes) {
  Open(kScenes);
  ClickNow();
  ClickNow();
  ASSERT_EQ(CurrentText, "three");
  ASSERT_TRUE(Application.OnDisplayLost) << "the backend has something to call";
  EXPECT_FALSE(fs::exists(File()));
  Application.OnDisplayLost();  // as the window system's handler calls it, before the end
  ASSERT_TRUE(fs::exists(File()));
  delete FormMain;
  FormMain = nullptr;
  EXPECT_FALSE(Application.OnDisplayLost) << "no reading to keep once the story has gone";

  ReadingOptions.Continue = true;
  Open(kScenes);
  EXPECT_EQ(CurrentText, "three");
}

// The web page is left or reloaded without a word to the player: there the bookmark follows
// every line shown and every step back, and is the place to come back to though nothing of the
// teardown ran. Elsewhere nothing is written before the close.
TEST_F(BookmarkRunTest, KeepingEveryLineWritesThePlaceAsReadingGoes) {
  for (const bool everyLine : {false, true}) {
    SCOPED_TRACE(everyLine ? "every line" : "at the close");
    fs::remove(File());
    ReadingOptions.KeepEveryLine = everyLine;
    Open(kScenes);
    EXPECT_FALSE(fs::exists(File())) << "the first line is no move";
    ClickNow();
    ClickNow();
    ASSERT_EQ(CurrentText, "three");
    Press(platform::VK_UP);
    ASSERT_EQ(CurrentText, "two");
    ASSERT_EQ(fs::exists(File()), everyLine);
    if (everyLine) {
      // What the page would find on its next visit: the bookmark as it stood, not as the
      // teardown below writes it again.
      const std::string kept = Kept();
      delete FormMain;
      FormMain = nullptr;
      std::ofstream(File(), std::ios::binary | std::ios::trunc) << kept;
      ReadingOptions.Continue = true;
      Open(kScenes);
      EXPECT_EQ(CurrentText, "two");
      EXPECT_EQ(ImageBitmap->Width(), 320) << "the picture of the line on display";
      ClickNow();
      EXPECT_EQ(CurrentText, "three") << "forward again through the history";
      ReadingOptions.Continue = false;
    }
    delete FormMain;
    FormMain = nullptr;
  }
}

// ---- resuming as from the desktop's menu

TEST_F(BookmarkRunTest, ResumeContinuesWithANoteInTheWindow) {
  LeaveAtTwo();
  ReadingOptions.Resume = true;
  testing::internal::CaptureStderr();
  Open(kScenes);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CurrentText, "two");
  const std::string note = "continuing where you left off, at line 5 of dat/story.txt";
  EXPECT_EQ(err, "morvi: " + note + "\n");
  EXPECT_EQ(ReadingNote(), note);
  EXPECT_EQ(Caption(Window()), "morvi ― story")
      << "the note is drawn in the window, not in its title";
  Press(platform::VK_UP);
  EXPECT_EQ(CurrentText, "one") << "the history came back as with --continue";
}

TEST_F(BookmarkRunTest, ResumeWithoutABookmarkStartsAtTheBeginningWithoutAWord) {
  ReadingOptions.Resume = true;
  const TRun run = Play({}, 1000);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"one"}));
  EXPECT_EQ(run.err, "");
}

// The story edited since the reader left it at "two" (line 5, having read "one" to "three"):
// the line is found again by its text and its neighbours, with the picture and music in effect
// there, and the lines read are found again too, so Tab skips through them. Where the line is
// gone, reading starts at the beginning, saying so.
TEST_F(BookmarkRunTest, ResumeFindsTheLineAgainInAnEditedStory) {
  struct TCase {
    const char* what;
    std::string story;
    std::vector<std::string> shown;  // at the start, then with Tab
    std::string says;
  };
  const std::string scenes = kScenes;
  const TCase cases[] = {
      {"unchanged", scenes, {"two", "three", "four"}, "at line 5 of dat/story.txt"},
      {"lines put in above",
       "new\r\nlines\r\n" + scenes,
       {"two", "three", "four"},
       "dat/story.txt has changed since you left off; continuing at your line, now line 7"},
      {"a chapter added",
       Edited(scenes, "#end\r\n", "five\r\nsix\r\n#end\r\n"),
       {"two", "three", "four"},
       "continuing at your line, now line 5"},
      {"lines taken out below the line read last",
       Edited(scenes, "#midi\r\nfour\r\n", ""),
       {"two", "three"},
       "now line 5"},
      {"the line rewritten",
       Edited(scenes, "two\r\n", "TWO\r\n"),
       {"one", "TWO"},
       "dat/story.txt has changed and the line you left off at is not in it any more; starting "
       "at the beginning; Ctrl or Tab skips through the lines read before"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder.File("state"));
    WriteStory(kScenes);
    ReadingOptions.Resume = false;
    LeaveAtTwo();
    WriteStory(c.story);
    ReadingOptions.Resume = true;
    const TRun run = Play(Key(1000, platform::VK_TAB), 3000);
    EXPECT_EQ(run.shown, c.shown) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.status, 0);
  }
  // Found again, the line shows with its picture and music.
  fs::remove_all(folder.File("state"));
  WriteStory(kScenes);
  ReadingOptions.Resume = false;
  LeaveAtTwo();
  ReadingOptions.Resume = true;
  testing::internal::CaptureStderr();
  Open("new\r\nlines\r\n" + scenes);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(CurrentText, "two");
  RenderFrame();
  EXPECT_TRUE(Shows(200, 200, kBig));
}

// Read on from a place found again and closed: the next start comes back to the furthest line,
// and --continue takes that bookmark of the edited story as it stands.
TEST_F(BookmarkRunTest, ReadingOnFromAFoundPlaceKeepsTheFurthestLine) {
  LeaveAtTwo();
  const std::string edited = "new\r\n" + std::string(kScenes);
  WriteStory(edited);
  ReadingOptions.Resume = true;
  TRun run = Play(Click(1000), 2000);
  ASSERT_EQ(run.shown, (std::vector<std::string>{"two", "three"})) << run.err;
  run = Play({}, 1000);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"three"})) << run.err;
  EXPECT_NE(run.err.find("continuing where you left off, at line 9"), std::string::npos) << run.err;
  ReadingOptions.Resume = false;
  ReadingOptions.Continue = true;
  run = Play({}, 1000);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"three"})) << run.err;
  EXPECT_EQ(run.err, "");
}

// At the newest line, Ctrl reads on one line before C comes; Ctrl+C comes back, and that line,
// which the reader has not read, is not kept as read.
TEST_F(BookmarkRunTest, CtrlCAtTheNewestLineLeavesTheLineCtrlSteppedOntoUnread) {
  const TRun run = Play(Joined({Click(1000),
                                {{2000, platform::WM_KEYDOWN, platform::VK_CONTROL},
                                 {2130, platform::WM_KEYDOWN, 'C'},
                                 {2140, platform::WM_KEYUP, 'C'},
                                 {2200, platform::WM_KEYUP, platform::VK_CONTROL}}}),
                        3000);
  EXPECT_EQ(run.shown, (std::vector<std::string>{"one", "two", "three", "two"}));
  EXPECT_EQ(backend->clipboard, (std::vector<std::string>{"two"}));
  EXPECT_EQ(ReadBookmark(Kept()).ReadLines, (std::vector<int32_t>{2, 4})) << Kept();
}

// ---- the window's scale, kept per user

// A window the reader resized (or maximized) keeps its scale at the close; the menu entry's
// --resume without --scale opens at it, fitted to the screen without a word, and as large as
// fits the screen when none is kept or the file cannot be used.
TEST_F(BookmarkRunTest, AResizedWindowsScaleIsKeptForTheMenuEntry) {
  const fs::path file = fs::path(folder.File("state")) / "morvi" / "window";
  Open(kScenes);
  delete FormMain;  // not resized: nothing kept
  FormMain = nullptr;
  EXPECT_FALSE(fs::exists(file));

  Open(kScenes);
  Window().resizedScale = 2;
  delete FormMain;
  FormMain = nullptr;
  std::ifstream kept(file, std::ios::binary);
  std::stringstream bytes;
  bytes << kept.rdbuf();
  EXPECT_EQ(bytes.str(), "morvi window 1\nscale 2\n");

  const auto opened = [&](int workWidth, int workHeight, bool keptScale) {
    backend->workAreaWidth = workWidth;
    backend->workAreaHeight = workHeight;
    TReadingOptions options;
    options.KeptScale = keptScale;
    PrepareReading(options, 1);
    return backend->windowScale;
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(opened(1920, 1040, true), 2) << "the scale kept";
  EXPECT_EQ(opened(1920, 1040, false), 1) << "--scale as given (1: none given)";
  std::ofstream(file, std::ios::trunc) << "morvi window 1\nscale 7\n";
  EXPECT_EQ(opened(1366, 740, true), 2) << "kept on a larger screen: lowered to fit";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  std::ofstream(file, std::ios::trunc) << "scale 3\n";
  testing::internal::CaptureStderr();
  EXPECT_EQ(opened(1920, 1040, true), 3) << "a broken file: as large as fits";
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "morvi: the window's size kept in " + file.string() +
                     " is not used: it is not morvi's window file\n");
  fs::remove(file);
  EXPECT_EQ(opened(1920, 1040, true), 3) << "none kept: as large as fits";
}

TEST_F(BookmarkRunTest, ContinueDecodesOnlyThePicturesThatShowAndDrawsTheSameFrame) {
  // A bookmark may stack pictures that later ones hide (the player's own history never does):
  // 36 of sizes up to 75 x 75, hidden by a full-frame one above them, then two that both show
  // around each other, and a small one on top.
  struct TLayer {
    int width, height;
  };
  std::vector<TLayer> layers;
  for (int i = 0; i < 36; ++i) layers.push_back({40 + i, 75 - i});
  layers.insert(layers.end(), {{330, 300}, {100, 250}, {250, 100}, {60, 60}});
  const std::vector<uint32_t> showing = {36, 37, 38, 39};
  std::vector<TPictureRecord> records;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const std::string name = "p" + std::to_string(i) + ".bmp";
    const auto shade = static_cast<uint8_t>(i * 6);
    Write(name, Picture(layers[i].width, layers[i].height, {shade, uint8_t(255 - shade), 77}));
    records.push_back({name, layers[i].width, layers[i].height});
  }
  const std::string story = "one\r\ntwo\r\nthree\r\n#end\r\n";
  WriteStory(story);
  ASSERT_EQ(Play(Click(1000), 2000).shown, (std::vector<std::string>{"one", "two"}));
  TraceText = false;
  const TBookmarkStore store(fs::canonical(folder.File("story")).string());
  const TBookmark made = *store.Load();

  struct TCase {
    const char* what;
    std::vector<uint32_t> stack;
  };
  std::vector<uint32_t> all(layers.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  const TCase cases[] = {{"every picture stacked", all}, {"only those that show", showing}};
  std::vector<std::vector<TPixel>> frames;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TBookmark bookmark = made;
    THistoryTables& history = bookmark.Place->History;
    history.Pictures = records;
    history.Scenes = {{}, c.stack};
    for (THistoryEntry& entry : history.Entries) entry.Scene = 1;
    fs::remove(File());
    store.Save(bookmark);
    ReadingOptions.Continue = true;
    const uint64_t before = StoryPicturesLoaded();
    Open(story);
    EXPECT_EQ(CurrentText, "two");
    EXPECT_EQ(StoryPicturesLoaded() - before, showing.size()) << "decoded once each, no more";
    platform::RandSeed = 7;
    RenderFrame();
    std::vector<TPixel> frame;
    for (int y = 0; y < FrameBitmap->Height(); ++y) {
      for (int x = 0; x < FrameBitmap->Width(); ++x) frame.push_back(FrameBitmap->Rows[y][x]);
    }
    frames.push_back(frame);
    EXPECT_TRUE(Shows(5, 270, {36 * 6, 255 - 36 * 6, 77})) << "the full-frame picture, around";
    delete FormMain;
    FormMain = nullptr;
  }
  EXPECT_TRUE(frames[0] == frames[1]) << "the hidden pictures changed the frame";
}

}  // namespace
