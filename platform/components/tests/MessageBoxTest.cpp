#include "platform/components/MessageBox.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/components/HeadlessBackend.h"
#include "platform/components/Input.h"

namespace platform {
namespace {

constexpr uint32_t kPosted = WM_USER + 7;  // as the frame loop posts itself its next pass

// A main window that counts what reaches it: clicks on its paint box, posted messages.
class TCountingForm : public TForm {
 public:
  explicit TCountingForm(TComponent* owner) : TForm(owner), Box(this) {
    SetClientWidth(320);
    SetClientHeight(280);
    Box.SetParent(this);
    Box.SetBounds(0, 0, 320, 280);
    Box.OnClick = [this](TObject*) { ++clicks; };
  }
  void WndProc(TMessage& message) override {
    if (message.Msg == kPosted) {
      ++posted;
      return;
    }
    TForm::WndProc(message);
  }
  TPaintBox Box;
  int clicks = 0;
  int posted = 0;
};

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = &UseHeadlessBackend();
    backend->modalBoxes = true;
    Application.Title = "morvi";
    Application.CreateForm(main);
    main->Show();
    Application.UpdateForms();
  }
  void TearDown() override {
    backend->onWindowCreated = nullptr;
    if (!Application.Terminated()) Application.Terminate();
    Application.Run();
  }
  static THeadlessWindow& Native(TNativeWindow& window) {
    return dynamic_cast<THeadlessWindow&>(window);
  }
  THeadlessBackend* backend = nullptr;
  TCountingForm* main = nullptr;
};

enum class TTo { Box, Main, Nobody };

struct TStep {
  uint64_t at;
  uint32_t msg;
  uint64_t wParam = 0;
  TTo to = TTo::Box;
  bool onButton = false;  // mouse messages: at the OK button's centre, else at the box's corner
  bool repeat = false;    // key messages: the keyboard's auto-repeat
};

struct TEndCase {
  const char* name;
  std::vector<TStep> steps;
  uint64_t endsAt;
  TBoxState state;
};
void PrintTo(const TEndCase& c, std::ostream* os) {
  *os << c.name;
}

const TEndCase kEndCases[] = {
    {"Return", {{10, WM_KEYDOWN, VK_RETURN}}, 10, TBoxState::Dismissed},
    {"Escape", {{10, WM_KEYDOWN, VK_ESCAPE}}, 10, TBoxState::Dismissed},
    {"Space", {{10, WM_KEYDOWN, VK_SPACE}}, 10, TBoxState::Dismissed},
    {"ReturnWhileTheMainWindowHasTheKeyboard",
     {{10, WM_KEYDOWN, VK_RETURN, TTo::Main}},
     10,
     TBoxState::Dismissed},
    {"OtherKeysDoNotAnswer",
     {{10, WM_KEYDOWN, 'A'}, {20, WM_KEYUP, 'A'}, {30, WM_KEYDOWN, VK_RETURN}},
     30,
     TBoxState::Dismissed},
    {"ARepeatOfAKeyHeldBeforeTheBoxDoesNotAnswer",
     {{10, WM_KEYDOWN, VK_RETURN, TTo::Box, false, true}, {30, WM_KEYDOWN, VK_RETURN}},
     30,
     TBoxState::Dismissed},
    {"ClickOnOk",
     {{10, WM_LBUTTONDOWN, 0, TTo::Box, true}, {20, WM_LBUTTONUP, 0, TTo::Box, true}},
     20,
     TBoxState::Dismissed},
    {"PressBesideOkReleaseOnIt",
     {{10, WM_LBUTTONDOWN}, {20, WM_LBUTTONUP, 0, TTo::Box, true}, {30, WM_KEYDOWN, VK_ESCAPE}},
     30,
     TBoxState::Dismissed},
    {"BoxClosed", {{10, WM_CLOSE}}, 10, TBoxState::Dismissed},
    {"QuitRequest",
     {{10, WM_QUIT, 0, TTo::Nobody}, {20, WM_KEYDOWN, VK_RETURN}},
     10,
     TBoxState::Quit},
    {"MainWindowClosed",
     {{10, WM_CLOSE, 0, TTo::Main}, {20, WM_KEYDOWN, VK_RETURN}},
     10,
     TBoxState::Quit},
};

class BoxEndTest : public MessageBoxTest, public ::testing::WithParamInterface<TEndCase> {};

TEST_P(BoxEndTest, EndsAtTheMessageThatAnswersIt) {
  const TEndCase& c = GetParam();
  TMessageBox box("morvi", "dat/story.txt:2: #image needs a file name", main);
  box.Show();
  ASSERT_TRUE(Native(box.NativeWindow()).shown);
  const TRect button = box.Button();
  for (const TStep& step : c.steps) {
    TWindow* target = step.to == TTo::Box    ? static_cast<TWindow*>(&box)
                      : step.to == TTo::Main ? main
                                             : nullptr;
    int64_t at = step.onButton ? MakeLParam((button.Left + button.Right) / 2,
                                            (button.Top + button.Bottom) / 2)
                               : MakeLParam(1, 1);
    if (step.repeat) at = KEY_WAS_DOWN;
    backend->Schedule(step.at, TMessage{step.msg, step.wParam, at, target});
  }

  EXPECT_EQ(box.Run(), c.state);
  EXPECT_EQ(backend->now, c.endsAt) << "the box ended at another message";
  EXPECT_FALSE(Native(box.NativeWindow()).shown) << "an ended box is hidden";
  EXPECT_EQ(Application.Terminated(), c.state == TBoxState::Quit);
  EXPECT_EQ(main->clicks, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxEndTest, testing::ValuesIn(kEndCases),
                         [](const auto& param) { return std::string(param.param.name); });

// While the box is open nothing of the program runs: input to its windows is dropped, posted
// messages wait until the box has ended, in their order; only repaints are served.
TEST_F(MessageBoxTest, OnlyRepaintsRunWhileOpen) {
  TMessageBox box("morvi", "a report", main);
  box.Show();
  THeadlessWindow& mainWindow = Native(main->NativeWindow());
  THeadlessWindow& boxWindow = Native(box.NativeWindow());
  const int mainPresents = mainWindow.presents;
  const int boxPresents = boxWindow.presents;
  backend->Schedule(10, TMessage{WM_LBUTTONDOWN, 0, MakeLParam(50, 50), main});
  backend->Schedule(11, TMessage{WM_LBUTTONUP, 0, MakeLParam(50, 50), main});
  backend->Schedule(12, TMessage{kPosted, 1, 0, main});
  backend->Schedule(13, TMessage{WM_PAINT, 0, 0, main});
  backend->Schedule(14, TMessage{WM_PAINT, 0, 0, &box});
  backend->Schedule(15, TMessage{kPosted, 2, 0, main});
  backend->Schedule(20, TMessage{WM_KEYDOWN, VK_RETURN, 0, &box});

  EXPECT_EQ(box.Run(), TBoxState::Dismissed);
  EXPECT_EQ(main->clicks, 0) << "a click on the main window went through the box";
  EXPECT_EQ(main->posted, 0) << "a posted message ran while the box was open";
  EXPECT_EQ(mainWindow.presents, mainPresents + 1) << "the main window was not repainted";
  EXPECT_EQ(boxWindow.presents, boxPresents + 1) << "the box was not repainted";
  ASSERT_EQ(backend->queue.size(), 2u);
  EXPECT_EQ(backend->queue[0].WParam, 1u);
  EXPECT_EQ(backend->queue[1].WParam, 2u);
  Application.ProcessMessages();
  EXPECT_EQ(main->posted, 2) << "held-back messages were lost";
}

// Pump takes what is pending and returns: a host without waits can drive the box.
TEST_F(MessageBoxTest, PumpNeverWaits) {
  TMessageBox box("morvi", "a report", main);
  box.Show();
  backend->Schedule(30, TMessage{WM_KEYDOWN, VK_ESCAPE, 0, &box});
  EXPECT_EQ(box.Pump(), TBoxState::Open);
  EXPECT_TRUE(backend->waits.empty());
  backend->Advance(30);
  EXPECT_EQ(box.Pump(), TBoxState::Dismissed);
}

// The loop's waits are bounded, so a signal that wakes no wait is still seen soon.
TEST_F(MessageBoxTest, RunWaitsInBoundedSteps) {
  TMessageBox box("morvi", "a report", main);
  box.Show();
  backend->Schedule(1000, TMessage{WM_QUIT});
  EXPECT_EQ(box.Run(), TBoxState::Quit);
  ASSERT_FALSE(backend->waits.empty());
  for (uint64_t wait : backend->waits) EXPECT_LE(wait, TMessageBox::kLongestWaitMs);
}

// The box is laid out over the main window, the report wrapped in it, and OK within it.
TEST_F(MessageBoxTest, BoxSitsOverTheMainWindowWithItsCaption) {
  main->SetBounds(100, 50, main->Width(), main->Height());
  TMessageBox box("morvi", "a report", main);
  const THeadlessWindow& window = Native(box.NativeWindow());
  EXPECT_EQ(window.caption, "morvi");
  EXPECT_FALSE(window.resizable);
  EXPECT_EQ(window.left + window.clientWidth / 2, 100 + main->Width() / 2);
  EXPECT_EQ(window.top + window.clientHeight / 2, 50 + main->Height() / 2);
  EXPECT_EQ(box.Image().Width(), window.clientWidth);
  EXPECT_EQ(box.Image().Height(), window.clientHeight);
  const TRect button = box.Button();
  EXPECT_FALSE(button.Empty());
  EXPECT_GE(button.Left, 0);
  EXPECT_LE(button.Right, window.clientWidth);
  EXPECT_LE(button.Bottom, window.clientHeight);
  EXPECT_EQ(box.Lines(), std::vector<std::string>{"a report"});
}

// ShowException shows the box and waits in it: the report comes back once it is answered.
TEST_F(MessageBoxTest, ReportWaitsInItsBoxUntilAnswered) {
  int boxes = 0;
  backend->onWindowCreated = [&](TWindow& owner, THeadlessWindow&) {
    ++boxes;
    backend->Schedule(backend->now + 50, TMessage{WM_KEYDOWN, VK_RETURN, 0, &owner});
  };
  testing::internal::CaptureStderr();
  Application.ShowException(std::runtime_error("dat/gone.jpg: not found"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "morvi: dat/gone.jpg: not found\n");
  EXPECT_EQ(backend->now, 50u) << "the report did not wait for its answer";
  EXPECT_EQ(boxes, 1);
  ASSERT_EQ(backend->messageBoxes.size(), 1u);
  EXPECT_EQ(backend->messageBoxes[0].title, "morvi");
  EXPECT_FALSE(Application.Terminated());
}

// A quit request (SIGTERM, SIGINT) while a report is open ends the report and the program.
TEST_F(MessageBoxTest, QuitWhileAReportIsOpenEndsTheProgram) {
  backend->Schedule(30, TMessage{WM_QUIT});
  backend->Schedule(40, TMessage{WM_KEYDOWN, VK_RETURN, 0, main});
  testing::internal::CaptureStderr();
  Application.ShowException(std::runtime_error("a report"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(backend->now, 30u);
  EXPECT_TRUE(Application.Terminated());
  EXPECT_EQ(Application.Run(), 0);
}

// A report made once the program is ending shows no box: nobody would answer it.
TEST_F(MessageBoxTest, ReportWhileEndingShowsNoBox) {
  int windows = 0;
  backend->onWindowCreated = [&](TWindow&, THeadlessWindow&) { ++windows; };
  Application.Terminate();
  Application.ProcessMessages();
  testing::internal::CaptureStderr();
  Application.ShowException(std::runtime_error("cannot keep the bookmark"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "morvi: cannot keep the bookmark\n");
  EXPECT_EQ(windows, 0);
}

// A note stops nothing: no box, no wait; it reaches stderr (escaped, on one line) unless a
// handler takes it instead.
TEST_F(MessageBoxTest, NoteShowsNoBoxAndGoesToItsHandler) {
  int windows = 0;
  backend->onWindowCreated = [&](TWindow&, THeadlessWindow&) { ++windows; };
  testing::internal::CaptureStderr();
  Application.ShowNote("\"dat/a\x1b[2J.jpg\": 100 scans\nat most");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "morvi: \"dat/a\\x1b[2J.jpg\": 100 scans at most\n");

  std::vector<std::string> taken;
  Application.OnNote = [&](const std::string& note) { taken.push_back(note); };
  testing::internal::CaptureStderr();
  Application.ShowNote("café: left out");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  Application.OnNote = nullptr;
  EXPECT_EQ(taken, std::vector<std::string>{"café: left out"});
  EXPECT_EQ(windows, 0);
  EXPECT_EQ(backend->now, 0u);
  EXPECT_TRUE(backend->messageBoxes.empty());
}

class TFailingForm : public TForm {
 public:
  explicit TFailingForm(TComponent* owner) : TForm(owner) {
    throw std::runtime_error("dat/story.txt: not found");
  }
};

// A start-up failure shows its box alone; a quit request ends it, and the program fails as it
// would after the box was answered.
TEST(StartupBoxTest, StartupFailureBoxEndsOnQuitAndRunFails) {
  THeadlessBackend& backend = UseHeadlessBackend();
  backend.modalBoxes = true;
  Application.Title = "morvi";
  backend.Schedule(20, TMessage{WM_QUIT});
  TFailingForm* failing = nullptr;
  testing::internal::CaptureStderr();
  Application.CreateForm(failing);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(backend.now, 20u) << "the box did not wait for the quit request";
  ASSERT_EQ(backend.messageBoxes.size(), 1u);
  EXPECT_EQ(backend.messageBoxes[0].parent, nullptr);
  EXPECT_EQ(Application.Run(), 1);
}

// A report quoting a name of a megabyte shows its beginning, in the lines the box holds.
TEST_F(MessageBoxTest, HugeReportIsCutToTheLinesShown) {
  const std::string name(1 << 20, 'n');
  TMessageBox box("morvi", "cannot open \"dat/" + name + "\"", main);
  ASSERT_FALSE(box.Lines().empty());
  EXPECT_LE(box.Lines().size(), 12u);
  EXPECT_TRUE(box.Lines().front().starts_with("cannot open")) << box.Lines().front();
}

struct TWrapCase {
  const char* name;
  std::string text;
  int64_t width;
  std::vector<std::string> lines;
};
void PrintTo(const TWrapCase& c, std::ostream* os) {
  *os << c.name;
}

// Ten pixels a character, whatever its bytes.
int64_t TenPerCharacter(const std::string& s) {
  int64_t characters = 0;
  for (const char c : s) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return characters * 10;
}

const TWrapCase kWrapCases[] = {
    {"Empty", "", 50, {}},
    {"Fits", "abc def", 70, {"abc def"}},
    {"BreaksAtTheBlank", "abc def", 50, {"abc", "def"}},
    {"SeveralWordsALine", "ab cd ef gh", 50, {"ab cd", "ef gh"}},
    {"WordWiderThanALine", "abcdefgh", 50, {"abcde", "fgh"}},
    {"JapaneseBreaksBetweenCharacters",
     "ab \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99",
     30,
     {"ab", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE3\x81\xA7\xE3\x81\x99"}},
    {"NarrowerThanOneCharacter", "ab", 5, {"a", "b"}},
};

class WrapTest : public ::testing::TestWithParam<TWrapCase> {};

TEST_P(WrapTest, LinesFitTheWidth) {
  const TWrapCase& c = GetParam();
  EXPECT_EQ(WrapText(c.text, c.width, TenPerCharacter), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapTest, testing::ValuesIn(kWrapCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace platform
