// What the reader draws over the story, in the whole player on the headless backend: the menu
// (right click, Escape) and its rows, the backlog (L, turning back past the oldest line) and
// going back from it, the help, the hidden text, notes, and the music's volume kept in the
// user's settings. While a screen is up the story does not step; once it is closed the frames
// are the story's own, pixel for pixel.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/UnitCommon.h"
#include "app/UnitForm.h"
#include "app/reader/ReaderMenu.h"
#include "app/reader/ReaderNote.h"
#include "app/reader/ReaderOverlay.h"
#include "app/reader/Reading.h"
#include "app/tests/RecordingMidi.h"
#include "app/tests/StoryWindowTest.h"
#include "graphics/UnitBmp.h"
#include "platform/common/Random.h"
#include "platform/components/HeadlessBackend.h"
#include "platform/components/Input.h"
#include "platform/midi/MidiLibrary.h"
#include "tests/fixtures/PictureFixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::Application;
using platform::TMessage;

std::string Numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// The middle of menu row I, on its label.
int64_t MenuRow(TMenuItem item, int x = 60) {
  // The row order comes from MenuRows with a default menu state. The loop has no bound, so the
  // item must be among the rows.
  const std::vector<TMenuRow> rows = MenuRows(TMenuState{});
  int row = 0;
  while (rows[static_cast<std::size_t>(row)].Item != item) ++row;
  // y is the middle of the row: kMenuTop plus row times kMenuRowHeight plus half a row. The third
  // row (index 2), for example, is at kMenuTop + 2.5 rows.
  return platform::MakeLParam(x, kMenuTop + row * kMenuRowHeight + kMenuRowHeight / 2);
}

// Runs a check at a moment of a run of the frame loop: a window of its own that the test
// addresses a message to.
class TProbe : public platform::TWindow {
 public:
  // A WM_USER message scheduled to a probe runs its check inside Application.Run, at that time on
  // the fake clock.
  explicit TProbe(std::function<void()> check) : check_(std::move(check)) {}
  void WndProc(TMessage&) override { check_(); }

 private:
  std::function<void()> check_;
};

// One event for Play: when it fires on the fake clock, the message, and its parameters. The
// default point is (160, 120).
struct TAt {
  uint64_t at;
  uint32_t msg;
  uint64_t wParam = 0;
  int64_t lParam = platform::MakeLParam(160, 120);
  platform::TWindow* target = nullptr;  // the main window when null
};

// Flattens the bitmap to Width*3 bytes a row, so any padding past a scan line's pixels is left
// out. A 320-pixel wide screen gives 960 bytes a row.
std::vector<uint8_t> Pixels(const platform::TBitmap& bitmap) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    pixels.insert(pixels.end(), row, row + bitmap.Width() * 3);
  }
  return pixels;
}

class ReaderOverlayTest : public TStoryWindowTest {
 protected:
  void TearDown() override {
    TStoryWindowTest::TearDown();
    // The volume is global and outlives the form, so each test starts again from full.
    platform::SetMusicVolume(100);
  }

  // The window made directly, without the frame loop; input is dispatched at once.
  void Open(const std::string& story) {
    // The story is written first because making the form reads it.
    WriteStory(story);
    FormMain = new TFormMain(nullptr);
    // The old StoryMidi is deleted and replaced with the recording one, so the tests can read
    // which music was loaded and played.
    delete StoryMidi;
    StoryMidi = new TZelkMidi(recording::kRecordingMidi);
    recording::MidiLoads.clear();
    // One frame is rendered so Box() holds a picture before any input.
    RenderFrame();
  }
  void Close() {
    delete FormMain;
    FormMain = nullptr;
  }
  // Send dispatches directly, not through the backend's queue, so its effect is visible on the
  // next line.
  void Send(uint32_t msg, uint64_t wParam = 0, int64_t lParam = platform::MakeLParam(160, 120)) {
    TMessage message{msg, wParam, lParam, FormMain};
    Application.DispatchMessage(message);
  }
  void Press(uint16_t key) {
    Send(platform::WM_KEYDOWN, key);
    Send(platform::WM_KEYUP, key);
  }
  // The char goes through uint8_t so bytes above 127 are not sign-extended into wParam.
  void Type(char c) { Send(platform::WM_CHAR, static_cast<uint8_t>(c)); }
  void ClickAt(int64_t at = platform::MakeLParam(160, 120)) {
    Send(platform::WM_LBUTTONDOWN, 0, at);
    Send(platform::WM_LBUTTONUP, 0, at);
  }
  void RightClick() {
    Send(platform::WM_RBUTTONDOWN);
    Send(platform::WM_RBUTTONUP);
  }
  // Clicks until the line is shown. If the story never shows "line N", it never stops.
  void ReadTo(int line) {
    while (CurrentText != "line " + std::to_string(line)) ClickAt();
  }
  const platform::TBitmap& Box() { return FormMain->PntMain.Canvas().Surface(); }
  const uint8_t* BoxPixel(int x, int y) { return Box().ScanLine(y) + x * 3; }
  // This cast holds only on the headless backend, where the tests run.
  platform::THeadlessWindow& Window() {
    return static_cast<platform::THeadlessWindow&>(FormMain->NativeWindow());
  }

  // The player as the program runs it, with Events on the fake clock and the window closed at
  // CloseAt; returns the lines shown (--trace).
  std::vector<std::string> Play(const std::vector<TAt>& events, uint64_t closeAt) {
    // TraceText prints each line shown to stdout. Capturing stdout turns those lines into Play's
    // return value.
    backend = &platform::UseHeadlessBackend();
    TraceText = true;
    testing::internal::CaptureStdout();
    Application.CreateForm(FormMain);
    for (const TAt& e : events) {
      // An event with no target goes to the main window.
      backend->Schedule(e.at,
                        {e.msg, e.wParam, e.lParam, e.target != nullptr ? e.target : FormMain});
    }
    // A WM_CLOSE at closeAt ends Application.Run, so every run has a fixed length on the fake
    // clock.
    backend->Schedule(closeAt, {platform::WM_CLOSE, 0, 0, FormMain});
    Application.Run();
    std::vector<std::string> shown;
    std::istringstream out(testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(out, line);) shown.push_back(line);
    // FormMain is reset after the run, as Close does for a window made by Open.
    FormMain = nullptr;
    return shown;
  }
};

// ---- the menu

TEST_F(ReaderOverlayTest, RightClickAndEscapeOpenTheMenuOverAStillDarkFrameAndTheStoryWaits) {
  Open(Numbered(1, 6));
  const std::vector<uint8_t> frame = Pixels(Box());
  for (const std::function<void()>& open : std::vector<std::function<void()>>{
           [&] { RightClick(); }, [&] { Press(platform::VK_ESCAPE); }}) {
    const std::string before = CurrentText;
    open();
    ASSERT_EQ(ReadingScreen(), TOverlayScreen::Menu);
    // While the menu is up no paint box is set; when the menu closes it is PntMain again.
    EXPECT_EQ(FramePaintBox, nullptr) << "the frames are composed but not shown meanwhile";
    EXPECT_NE(Pixels(Box()), frame);
    // A click beside the rows and Space, which chooses the first row, Continue, must each leave
    // the story where it was.
    ClickAt(platform::MakeLParam(5, 5));  // beside the rows
    Press(platform::VK_SPACE);            // Continue, the row chosen first
    EXPECT_EQ(CurrentText, before) << "nothing the menu took stepped the story";
    EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
    EXPECT_EQ(FramePaintBox, &FormMain->PntMain);
    RenderFrame();
    ClickAt();
    EXPECT_NE(CurrentText, before);
    RenderFrame();
  }
  // Right click and Escape close it as well.
  RightClick();
  RightClick();
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
  Press(platform::VK_ESCAPE);
  Press(platform::VK_ESCAPE);
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
  EXPECT_EQ(CurrentText, "line 3");
}

// Escape is taken first by full screen, then by skipping, and only a third Escape opens the menu.
TEST_F(ReaderOverlayTest, EscapeLeavesFullScreenAndStopsSkippingAsBeforeRatherThanOpenTheMenu) {
  Open(Numbered(1, 6));
  Press(platform::VK_F11);
  Press(platform::VK_ESCAPE);
  EXPECT_FALSE(Window().fullScreen);
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
  Press(platform::VK_TAB);
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story \x81\x5C skip");
  Press(platform::VK_ESCAPE);
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story");
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
  Press(platform::VK_ESCAPE);
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::Menu);
}

// On the volume row, a click near the left of the value lowers the volume by 10 and a click near
// the right raises it by 10, capped at 100: 100, 90, 100, 100. A click on the label mutes.
TEST_F(ReaderOverlayTest, MenuRowsChangeTheReadersSettingsByClickAndByKey) {
  Open(Numbered(1, 6));
  RightClick();
  ClickAt(MenuRow(TMenuItem::Auto));
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story \x81\x5C auto");
  ClickAt(MenuRow(TMenuItem::FullScreen));
  EXPECT_TRUE(Window().fullScreen);
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::Menu) << "settings leave the menu open";
  ClickAt(MenuRow(TMenuItem::Volume, kMenuValueX + 5));
  EXPECT_EQ(platform::MusicVolume(), 90);
  ClickAt(MenuRow(TMenuItem::Volume, kMenuValueRight - 5));
  ClickAt(MenuRow(TMenuItem::Volume, kMenuValueRight - 5));
  EXPECT_EQ(platform::MusicVolume(), 100);
  ClickAt(MenuRow(TMenuItem::Volume));
  EXPECT_EQ(platform::MusicVolume(), 0) << "the label mutes";
  // The keys: down to the volume row, Right is louder (and no longer muted).
  Press(platform::VK_HOME);
  for (int i = 0; i < 6; ++i) Press(platform::VK_DOWN);
  Press(platform::VK_LEFT);
  EXPECT_EQ(platform::MusicVolume(), 90);
  ClickAt(MenuRow(TMenuItem::Help));
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::Help);
  Press('X');
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
  EXPECT_EQ(CurrentText, "line 1");
  RightClick();
  ClickAt(MenuRow(TMenuItem::Quit));
  // Quit asks the backend to quit once instead of closing the form itself.
  EXPECT_EQ(backend->quitRequests, 1);
}

TEST_F(ReaderOverlayTest, StartOverReadsFromTheFirstLineWithAFreshHistoryAndTheLinesStillRead) {
  Open("#midi a.mid\r\nline 1\r\n#midi\r\nline 2\r\nline 3\r\nline 4\r\n#end\r\n");
  ReadTo(3);
  // The record of what was played is emptied first, so only what Start over plays is checked.
  recording::TakePlayed();
  RightClick();
  ClickAt(MenuRow(TMenuItem::StartOver));
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
  EXPECT_EQ(CurrentText, "line 1");
  // The path the player asks for is joined with a backslash.
  EXPECT_EQ(recording::TakePlayed(), (std::vector<std::string>{"dat\\a.mid"}));
  Press(platform::VK_UP);
  EXPECT_EQ(CurrentText, "line 1") << "nothing before it in the new reading";
  // Skipping goes through the lines read before starting over.
  Press(platform::VK_TAB);
  EXPECT_EQ(Window().caption, "morvi \x81\x5C story \x81\x5C skip");
}

TEST_F(ReaderOverlayTest, AutoReadingAndSkippingWaitWhileTheMenuIsOpen) {
  WriteStory(Numbered(1, 20));
  const std::vector<std::string> open = Play({{100, platform::WM_KEYDOWN, 'A'},
                                              {100, platform::WM_KEYUP, 'A'},
                                              {200, platform::WM_RBUTTONDOWN},
                                              {200, platform::WM_RBUTTONUP}},
                                             9000);
  EXPECT_EQ(open, std::vector<std::string>{"line 1"});
  // The same run with Escape at 4000 ms closes the menu, and auto-reading then shows more lines
  // before the close.
  const std::vector<std::string> closed = Play({{100, platform::WM_KEYDOWN, 'A'},
                                                {100, platform::WM_KEYUP, 'A'},
                                                {200, platform::WM_RBUTTONDOWN},
                                                {200, platform::WM_RBUTTONUP},
                                                {4000, platform::WM_KEYDOWN, platform::VK_ESCAPE}},
                                               9000);
  EXPECT_GT(closed.size(), 2u) << "auto-reading goes on once the menu is closed";
}

TEST_F(ReaderOverlayTest, FramesAfterTheMenuClosedAreTheStorysOwn) {
  WriteStory("#image sea.bmp\r\n" + Numbered(1, 6));
  fixtures::WriteFile("dat/sea.bmp", fixtures::TrueColourBmp(320, 280, [](int x, int y) {
                        return fixtures::TRgb{uint8_t(x), uint8_t(y), 90};
                      }));
  std::vector<uint8_t> plain;
  std::vector<uint8_t> afterMenu;
  TProbe takePlain([&] { plain = Pixels(Window().screen); });
  TProbe takeAfter([&] { afterMenu = Pixels(Window().screen); });
  // The shade's random walk from the same point in both runs (it is seeded from the real clock).
  TProbe seed([] { platform::RandSeed = 1; });
  // Both runs seed at 900 ms and click at 1000 ms. The second run also opens the menu, moves in it
  // and closes it before both take the screen at 3000 ms.
  Play({{900, platform::WM_USER, 0, 0, &seed},
        {1000, platform::WM_LBUTTONDOWN},
        {1000, platform::WM_LBUTTONUP},
        {3000, platform::WM_USER, 0, 0, &takePlain}},
       3500);
  Play({{900, platform::WM_USER, 0, 0, &seed},
        {1000, platform::WM_LBUTTONDOWN},
        {1000, platform::WM_LBUTTONUP},
        {1500, platform::WM_RBUTTONDOWN},
        {1500, platform::WM_RBUTTONUP},
        {1700, platform::WM_KEYDOWN, platform::VK_DOWN},
        {2000, platform::WM_KEYDOWN, platform::VK_ESCAPE},
        {3000, platform::WM_USER, 0, 0, &takeAfter}},
       3500);
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(plain.size(), afterMenu.size());
  std::size_t differ = 0, first = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // Every difference is counted, but the index is kept only for the first, when the count was
    // still 0.
    if (plain[i] != afterMenu[i] && differ++ == 0) first = i;
  }
  // 960 is one row of the 320-pixel wide screen at 3 bytes a pixel, so the index splits into a row
  // and a column.
  EXPECT_EQ(differ, 0u) << "first at row " << first / 960 << " column " << first % 960 / 3;
}

// ---- the backlog

TEST_F(ReaderOverlayTest, BacklogGoesBackToTheLineClickedThroughTheHistory) {
  Open(Numbered(1, 30));
  // With 20 lines read, the backlog opens on the newest lines, and a click at y 160 picks an
  // earlier one.
  ReadTo(20);
  Press('L');
  ASSERT_EQ(ReadingScreen(), TOverlayScreen::Backlog);
  ClickAt(platform::MakeLParam(100, 160));
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
  const std::string chosen = CurrentText;
  EXPECT_NE(chosen, "line 20");
  // It is a place in the history: forward goes on from there, and reading goes no further than
  // the story went.
  const int n = std::stoi(chosen.substr(5));
  Press(platform::VK_DOWN);
  EXPECT_EQ(CurrentText, "line " + std::to_string(n + 1));
  for (int i = n + 1; i < 21; ++i) ClickAt();
  EXPECT_EQ(CurrentText, "line 21") << "past the newest line read, clicks read on";
}

TEST_F(ReaderOverlayTest, BacklogKeysChooseAndTheWheelScrollsAndClosesPastTheNewestLine) {
  Open(Numbered(1, 30));
  ReadTo(20);
  Press('L');
  Press(platform::VK_UP);
  Press(platform::VK_UP);
  Press(platform::VK_RETURN);
  EXPECT_EQ(CurrentText, "line 18");
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
  Press('L');
  // Lines 4 to 18 show; two notches bring the newest, the third closes.
  Send(platform::WM_MOUSEWHEEL, platform::MakeWheelWParam(-120));
  Send(platform::WM_MOUSEWHEEL, platform::MakeWheelWParam(-120));
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::Backlog);
  Send(platform::WM_MOUSEWHEEL, platform::MakeWheelWParam(-120));
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None) << "the newest line was on screen";
  EXPECT_EQ(CurrentText, "line 18");
  Press('L');
  Press(platform::VK_ESCAPE);
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
  EXPECT_EQ(CurrentText, "line 18") << "closing goes nowhere";
}

TEST_F(ReaderOverlayTest, ShiftWithTheWheelOrPageUpOpensTheBacklogWhileAloneTheyGoBackAsEver) {
  Open(Numbered(1, 10));
  ReadTo(3);
  for (int i = 0; i < 3; ++i) Send(platform::WM_MOUSEWHEEL, platform::MakeWheelWParam(120));
  EXPECT_EQ(CurrentText, "line 1") << "one line a notch, and nothing before the first";
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
  Press(platform::VK_DOWN);
  Press(platform::VK_PRIOR);
  Press(platform::VK_PRIOR);
  EXPECT_EQ(CurrentText, "line 1");
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
  // Shift is only pressed, never released until the end, so the wheel notch and the PageUp that
  // follow both come with Shift held and open the backlog.
  Send(platform::WM_KEYDOWN, platform::VK_SHIFT);
  Send(platform::WM_MOUSEWHEEL, platform::MakeWheelWParam(120));
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::Backlog);
  Press(platform::VK_ESCAPE);
  Press(platform::VK_PRIOR);
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::Backlog);
  Send(platform::WM_KEYUP, platform::VK_SHIFT);
  EXPECT_EQ(CurrentText, "line 1");
}

// ---- help, hidden text, notes

TEST_F(ReaderOverlayTest, F1AndQuestionMarkShowTheKeysAndAnyKeyOrClickGoesBack) {
  Open(Numbered(1, 6));
  Press(platform::VK_F1);
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::Help);
  // Shift alone must not close the help, since it is pressed to type '?'.
  Send(platform::WM_KEYDOWN, platform::VK_SHIFT);
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::Help) << "Shift, as for typing '?', keeps it";
  ClickAt();
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
  // '?' arrives as a WM_CHAR, not as a key.
  Type('?');
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::Help);
  Press(platform::VK_SPACE);
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
  EXPECT_EQ(CurrentText, "line 1");
}

TEST_F(ReaderOverlayTest, HShowsThePictureWithoutTheTextUntilAKeyOrClick) {
  Open(Numbered(1, 6));
  // Looks for any pixel whose first byte is above 128 in the area where the first line's text is
  // drawn.
  const auto textShows = [&] {
    for (int y = 250; y < 266; ++y) {
      for (int x = 15; x < 60; ++x) {
        if (BoxPixel(x, y)[0] > 128) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(textShows());
  for (const std::function<void()>& show :
       std::vector<std::function<void()>>{[&] { Press(platform::VK_RETURN); }, [&] { ClickAt(); },
                                          [&] {
                                            Send(platform::WM_MBUTTONDOWN);
                                            Send(platform::WM_MBUTTONUP);
                                          }}) {
    Press('H');
    EXPECT_EQ(ReadingScreen(), TOverlayScreen::Hidden);
    EXPECT_FALSE(textShows());
    show();
    EXPECT_EQ(ReadingScreen(), TOverlayScreen::None);
    // A frame is rendered so the text is drawn into Box again before it is checked.
    RenderFrame();
    EXPECT_TRUE(textShows());
    EXPECT_EQ(CurrentText, "line 1") << "showing the text again reads nothing on";
  }
  // A middle button press alone, without its release, hides the text again.
  Send(platform::WM_MBUTTONDOWN);
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::Hidden) << "the middle button hides it too";
}

TEST_F(ReaderOverlayTest, ANoteShowsOverTheStoryWhichReadsOnAndAClickOnItTakesItAway) {
  Open(Numbered(1, 6));
  testing::internal::CaptureStderr();
  // The note goes to stderr with the "morvi: " prefix and also over the story, which leaves the
  // paint box unset while the note is drawn.
  ShowReaderNote("screenshot saved: /home/reader/Pictures/morvi.png");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "morvi: screenshot saved: /home/reader/Pictures/morvi.png\n");
  EXPECT_EQ(FramePaintBox, nullptr);
  EXPECT_EQ(ReadingScreen(), TOverlayScreen::None) << "a note holds nothing up";
  ClickAt();
  EXPECT_EQ(CurrentText, "line 2") << "a click below the note reads on";
  // The note's strip is at the top, so a click at y 5 only takes it away and gives the paint box
  // back.
  ClickAt(platform::MakeLParam(100, 5));
  EXPECT_EQ(CurrentText, "line 2") << "a click on the note only takes it away";
  EXPECT_EQ(FramePaintBox, &FormMain->PntMain);
}

// What stops nothing (a picture shown with scans left out) comes to the reader as a note while
// the story runs, and goes back to stderr alone once it has ended.
TEST_F(ReaderOverlayTest, TheApplicationsNotesReachTheWindowWhileTheStoryRuns) {
  Open(Numbered(1, 6));
  testing::internal::CaptureStderr();
  platform::Application.ShowNote("\"dat/scans.jpg\": at most 100 scans are read");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "morvi: \"dat/scans.jpg\": at most 100 scans are read\n");
  EXPECT_EQ(ReadingNote(), "\"dat/scans.jpg\": at most 100 scans are read");
  // Closing the form clears the application's note hook, so later notes reach stderr only.
  Close();
  EXPECT_FALSE(platform::Application.OnNote);
}

TEST_F(ReaderOverlayTest, ANoteIsDrawnAtTheTopForSixSecondsOfFrames) {
  WriteStory(Numbered(1, 6));
  // Given before the window exists, as a note of the start-up is.
  testing::internal::CaptureStderr();
  // The note is given before the window exists and must still be drawn once frames start.
  ShowReaderNote("a note");
  testing::internal::GetCapturedStderr();
  bool drawn = false;
  bool gone = false;
  // The note's strip is darkened white text on black over the frame's top rows; without the
  // note the frame there is the story's picture (none: black).
  const auto topHasText = [&] {
    const platform::TBitmap& screen = Window().screen;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 80; ++x) {
        if (screen.ScanLine(y)[x * 3] > 128) return true;
      }
    }
    return false;
  };
  TProbe early([&] { drawn = topHasText(); });
  TProbe late([&] { gone = !topHasText(); });
  // The probes look at the top strip at 1000 ms and at 7500 ms, before and after the note's six
  // seconds.
  Play({{1000, platform::WM_USER, 0, 0, &early}, {7500, platform::WM_USER, 0, 0, &late}}, 8000);
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(gone);
}

// ---- volume

TEST_F(ReaderOverlayTest, MMutesPlusAndMinusStepTheVolumeWhichTheNextReadingFindsAgain) {
  // Bookmarks makes the reader keep the user's settings, in state/morvi/settings under the test's
  // folder.
  ReadingOptions.Bookmarks = true;
  Open(Numbered(1, 6));
  EXPECT_EQ(platform::MusicVolume(), 100);
  Press('M');
  EXPECT_EQ(platform::MusicVolume(), 0);
  Press('M');
  EXPECT_EQ(platform::MusicVolume(), 100);
  // From 100, the steps go 90, 80, 90, 80, 70.
  Type('-');
  Type('-');
  Type('+');
  Type('-');
  Type('-');
  EXPECT_EQ(platform::MusicVolume(), 70);
  // '=' raises 70 to 80, and M then mutes with 80 kept.
  Type('=');  // '+' without Shift on most keyboards
  Press('M');
  EXPECT_EQ(CurrentText, "line 1");
  Close();
  std::ifstream file(fs::path(folder.File("state")) / "morvi" / "settings");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("volume=80\nmuted=yes\n"), std::string::npos) << text.str();
  // The volume is set to full before reopening, so the 0 and the 80 after must come from the
  // settings file.
  platform::SetMusicVolume(100);
  Open(Numbered(1, 6));
  EXPECT_EQ(platform::MusicVolume(), 0) << "muted, as it was left";
  Press('M');
  EXPECT_EQ(platform::MusicVolume(), 80);
}

TEST_F(ReaderOverlayTest, WithoutTheUsersStateTheVolumeStartsFullAndNothingIsWritten) {
  // The 30 set here is not what the reading starts with: without the user's state it starts at
  // full, and changing the volume writes no state folder.
  platform::SetMusicVolume(30);
  Open(Numbered(1, 6));
  EXPECT_EQ(platform::MusicVolume(), 100);
  Type('-');
  Close();
  EXPECT_FALSE(fs::exists(folder.File("state")));
}

}  // namespace
