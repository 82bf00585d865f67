// The whole story player wired together, on the headless backend: start-up order, clicks,
// errors during a click, the end of the story, and a start-up that cannot find its story.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/UnitCommon.h"
#include "app/UnitForm.h"
#include "graphics/UnitBmp.h"
#include "platform/common/Errors.h"
#include "platform/components/HeadlessBackend.h"
#include "platform/components/Input.h"
#include "shell/ZelkTimer.h"
#include "tests/fixtures/PictureFixtures.h"

namespace {

using platform::Application;

// Each test runs in a scratch folder holding dat/pic.bmp and builds the main form itself through
// Start; the globals FormMain and Threads are reset in TearDown.
class StoryAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The real music library runs, but into SDL's silent driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    backend = &platform::UseHeadlessBackend();
    // The working directory is saved here and restored in TearDown, because the story is read
    // through the relative path dat/story.txt.
    previous = std::filesystem::current_path();
    std::filesystem::create_directories(folder.File("dat"));
    std::filesystem::current_path(folder.File(""));
    fixtures::WriteFile("dat/pic.bmp", fixtures::TrueColourBmp(40, 30, [](int, int) {
                          return fixtures::TRgb{200, 100, 50};
                        }));
  }
  void TearDown() override {
    // Threads is cleared too, so the render thread registered by one start-up is not seen by the
    // next test.
    delete FormMain;
    FormMain = nullptr;
    Threads.clear();
    std::filesystem::current_path(previous);
  }
  static void WriteStory(const std::string& text) {
    // Binary mode keeps the "\r\n" line ends exactly as the tests write them.
    std::ofstream("dat/story.txt", std::ios::binary) << text;
  }
  void Start(const std::string& story) {
    WriteStory(story);
    // Building the form runs start-up, which reads the story and performs its first step.
    FormMain = new TFormMain(nullptr);
  }
  void Send(uint32_t msg, uint64_t wParam = 0) {
    // Every message goes to the main form with the pointer at 100,100, inside the 320 x 280 client
    // area.
    platform::TMessage message{msg, wParam, platform::MakeLParam(100, 100), FormMain};
    Application.DispatchMessage(message);
  }
  void Click() {
    Send(platform::WM_LBUTTONDOWN);
    Send(platform::WM_LBUTTONUP);
  }
  void DoubleClick() {
    // A full click comes first, then the double-click press and its release.
    Click();
    Send(platform::WM_LBUTTONDBLCLK);
    Send(platform::WM_LBUTTONUP);
  }

  fixtures::TScratchFolder folder;
  std::filesystem::path previous;
  platform::THeadlessBackend* backend = nullptr;
};

TEST_F(StoryAppTest, StartUpRunsTheFirstStepBeforeTheWindowIsShown) {
  // After start-up the line, picture and music are in place while the window stays hidden. The
  // only things set up are one 50 ms render thread and one queued WM_RUNLOOP for the form.
  Start("#midi none.mid\r\n#image pic.bmp\r\nfirst\r\nsecond\r\n#end\r\n");
  EXPECT_EQ(CurrentText, "first");
  EXPECT_EQ(ImageBitmap->Width(), 40);
  EXPECT_TRUE(StoryMidi->Playing);
  EXPECT_FALSE(FormMain->Visible());
  ASSERT_EQ(Threads.size(), 1u);
  EXPECT_EQ(Threads[0].Proc, &RenderFrame);
  EXPECT_EQ(Threads[0].Interval, 50);
  EXPECT_EQ(Threads[0].Name, "");
  ASSERT_EQ(backend->queue.size(), 1u);
  EXPECT_EQ(backend->queue.front().Msg, WM_RUNLOOP);
  EXPECT_EQ(backend->queue.front().Target, FormMain);
}

TEST_F(StoryAppTest, MainWindowIsTheDesignedSize) {
  Start("line\r\n#end\r\n");
  EXPECT_EQ(FormMain->ClientWidth(), 320);
  EXPECT_EQ(FormMain->ClientHeight(), 280);
  // The program's name and the story's folder, with the title's dash (0x815C) between.
  EXPECT_EQ(FormMain->Caption(),
            "morvi \x81\x5C " + std::filesystem::current_path().filename().string());
  EXPECT_EQ(FormMain->BorderStyle(), platform::TBorderStyle::bsSingle);
  EXPECT_EQ(FormMain->PageMain.Left(), 0);
  EXPECT_EQ(FormMain->PageMain.Width(), 320);
  EXPECT_EQ(FormMain->PageMain.Height(), 280);
  EXPECT_TRUE(FormMain->PageMain.Visible());
  EXPECT_EQ(FormMain->PageMain.Color, 0x444444u);
  EXPECT_EQ(FormMain->PageMain.BevelOuter, platform::TBevelCut::bvNone);
  EXPECT_EQ(FormMain->PntMain.Width(), 320);
  EXPECT_EQ(FormMain->PntMain.Height(), 280);
  EXPECT_EQ(FramePaintBox, &FormMain->PntMain);
}

TEST_F(StoryAppTest, EveryClickAndDoubleClickPressIsOneStep) {
  Start("a\r\nb\r\n#image pic.bmp\r\nc\r\nd\r\ne\r\n#end\r\n");
  Click();
  EXPECT_EQ(CurrentText, "b");
  // The double-click press counts as a step of its own, so the two presses move from "b" to "d".
  DoubleClick();
  EXPECT_EQ(CurrentText, "d");
  EXPECT_EQ(backend->quitRequests, 0);
  Click();
  // This second click reaches "#end", which empties the line and asks the application to quit
  // once.
  Click();
  EXPECT_EQ(CurrentText, "") << "#end leaves an empty line";
  EXPECT_EQ(backend->quitRequests, 1);
}

// A click's line reaches the window as the click is handled (the application presents what
// changed once its messages are dispatched), not with the next frame; only the rows under the
// band change, so the shade stays as the last frame drew it. Keys that read on do the same.
TEST_F(StoryAppTest, AClicksLineIsPresentedAtOnceAndOnlyItsRows) {
  fixtures::WriteFile("dat/wide.bmp", fixtures::TrueColourBmp(320, 240, [](int x, int y) {
                        return fixtures::TRgb{uint8_t(x), uint8_t(y), 180};
                      }));
  Start("#image wide.bmp\r\nfirst line\r\nsecond line\r\nthird\r\n#end\r\n");
  FormMain->Show();
  // The headless window keeps presented pixels in screen and counts full and partial presents.
  auto& window = static_cast<platform::THeadlessWindow&>(FormMain->NativeWindow());
  // Rows from top to bottom-1 are copied as one range, which takes the screen's rows to lie one
  // after another in memory.
  const auto rows = [&](int top, int bottom) {
    return std::vector<uint8_t>(window.screen.ScanLine(top),
                                window.screen.ScanLine(bottom - 1) + 960);
  };
  // A frame is drawn and presented first, so the band and line compared below hold settled pixels.
  RenderFrame();
  Application.UpdateForms();
  ASSERT_EQ(window.screen.Height(), 280);
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Space" : "a click");
    const auto band = rows(0, 240);
    const auto line = rows(240, 280);
    const int presents = window.presents;
    const int areas = window.areaPresents;
    if (byKey) {
      Send(platform::WM_KEYDOWN, platform::VK_SPACE);
      Send(platform::WM_KEYUP, platform::VK_SPACE);
    } else {
      Click();
    }
    Application.UpdateForms();
    // One input gives exactly one present, and it is a partial one.
    EXPECT_EQ(window.presents, presents + 1);
    EXPECT_EQ(window.areaPresents, areas + 1);
    EXPECT_TRUE(rows(0, 240) == band) << "the shade moved";
    const auto shownAtOnce = rows(240, 280);
    EXPECT_FALSE(shownAtOnce == line) << "the new line is not on the window";
    // The next frame shows the same line, and its shade moves on as ever.
    RenderFrame();
    Application.UpdateForms();
    EXPECT_TRUE(rows(240, 280) == shownAtOnce);
    EXPECT_FALSE(rows(0, 240) == band);
  }
}

TEST_F(StoryAppTest, ClickQueuedAfterTheEndIsHarmless) {
  Start("only\r\n#end\r\n");
  Click();
  EXPECT_EQ(backend->quitRequests, 1);
  Click();
  // The streamed message is built only when the check fails, so front() is read only when a box
  // exists.
  EXPECT_TRUE(backend->messageBoxes.empty()) << backend->messageBoxes.front().text;
  EXPECT_EQ(CurrentText, "");
}

TEST_F(StoryAppTest, ErrorDuringAClickIsReportedAndTheNextClickGoesOn) {
  Start("one\r\n#image\r\ntwo\r\n#image gone.jpg\r\nthree\r\n#end\r\n");
  Click();
  ASSERT_EQ(backend->messageBoxes.size(), 1u);
  EXPECT_EQ(backend->messageBoxes[0].text, "dat/story.txt:2: #image needs a file name");
  EXPECT_EQ(backend->messageBoxes[0].title,
            Application.Title.empty() ? "Error" : Application.Title);
  EXPECT_EQ(CurrentText, "one");
  Click();
  EXPECT_EQ(CurrentText, "two");
  Click();
  ASSERT_EQ(backend->messageBoxes.size(), 2u);
  EXPECT_NE(backend->messageBoxes[1].text.find("dat/story.txt:4: "), std::string::npos);
  EXPECT_NE(backend->messageBoxes[1].text.find("dat/gone.jpg"), std::string::npos);
  Click();
  EXPECT_EQ(CurrentText, "three");
}

TEST_F(StoryAppTest, PictureMissingAtStartUpFailsTheStartUp) {
  WriteStory("#image gone.bmp\r\nline\r\n#end\r\n");
  // Because new throws, FormMain is never assigned; the checks after it require start-up to free
  // what it had made.
  EXPECT_ANY_THROW(FormMain = new TFormMain(nullptr));
  EXPECT_EQ(StoryMidi, nullptr) << "what start-up made is freed";
  EXPECT_EQ(StoryScript, nullptr);
  EXPECT_EQ(ImageBitmap, nullptr);
}

// No story is written here, so start-up must beep once and throw EInOutError naming dat/story.txt.
TEST_F(StoryAppTest, MissingStoryBeepsAndFailsTheStartUpNamingTheFile) {
  try {
    FormMain = new TFormMain(nullptr);
    FAIL() << "start-up went on without a story";
  } catch (const platform::EInOutError& error) {
    EXPECT_NE(std::string(error.what()).find("dat/story.txt"), std::string::npos) << error.what();
  }
  EXPECT_EQ(backend->beeps, 1);
  EXPECT_EQ(StoryScript, nullptr);
}

}  // namespace
