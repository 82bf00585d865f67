// Stories dropped onto the window, on the headless backend: the player runs as the program entry
// runs it (CreateForm, then Run with the frame loop), clicks and drops arrive on the fake clock a
// second apart, and --trace output tells which lines were shown. A good drop tears the story
// down and starts the dropped one in the same window; anything else is reported once, and the
// story being read goes on where it was.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/StoryDrop.h"
#include "app/UnitCommon.h"
#include "app/UnitForm.h"
#include "graphics/UnitBmp.h"
#include "platform/components/HeadlessBackend.h"
#include "platform/text/Cp932.h"
#include "tests/fixtures/PictureFixtures.h"
#include "tests/fixtures/SmfWriter.h"

namespace {

namespace fs = std::filesystem;
using platform::Application;
using platform::TDroppedItems;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  fixtures::WriteFile(path.string(), std::vector<uint8_t>(text.begin(), text.end()));
}

// The stories every case starts from, below one scratch folder:
//   first/          the story on screen when the drop comes: a1 a2 a3, with music
//   物語 の森/      the story to drop (a name with spaces and Japanese): b1 b2, with a picture
//   WINDOWS/        a story as made on Windows: DAT/STORY.TXT
//   broken/         a story whose start-up fails: its first picture is missing
//   empty/          a story that ends before its first line
//   nothing/        a folder without a story
//   notes.txt       a file that is no story
class StoryDropTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    backend = &platform::UseHeadlessBackend();
    previous = fs::current_path();
    title = Application.Title;
    Application.Title = "morvi";
    root = folder.File("");
    Write(root / "first/dat/story.txt", "#midi song.mid\r\na1\r\na2\r\na3\r\n#end\r\n");
    fixtures::WriteFile((root / "first/dat/song.mid").string(),
                        smf::Make(0, {{0, 480, 60, 100}}, 960));
    Write(root / "物語 の森/dat/story.txt", "#image pic.bmp\r\nb1\r\nb2\r\n#end\r\n");
    fixtures::WriteFile((root / "物語 の森/dat/pic.bmp").string(),
                        fixtures::TrueColourBmp(40, 30, [](int, int) {
                          return fixtures::TRgb{10, 200, 30};
                        }));
    Write(root / "WINDOWS/DAT/STORY.TXT", "w1\r\nw2\r\n#end\r\n");
    Write(root / "broken/dat/story.txt", "#image gone.bmp\r\nc1\r\n#end\r\n");
    Write(root / "empty/dat/story.txt", "");
    fs::create_directories(root / "nothing");
    Write(root / "notes.txt", "not a story\r\n");
  }
  void TearDown() override {
    TraceText = false;
    FormMain = nullptr;
    Application.Title = title;
    fs::current_path(previous);
  }

  // Plays first/ with a click at 1 s, the drop at 2 s, clicks at 3 s and 4 s, and the window
  // closed at 5 s (unless the story has ended). Returns Run's exit status; Shown gets the lines
  // shown, Err what was said on stderr.
  int PlayWithDrop(const TDroppedItems& items) {
    fs::current_path(root / "first");
    TraceText = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Application.CreateForm(FormMain);
    const auto click = [&](uint64_t at) {
      for (uint32_t msg : {platform::WM_LBUTTONDOWN, platform::WM_LBUTTONUP}) {
        backend->Schedule(at, {msg, 0, platform::MakeLParam(160, 120), FormMain});
      }
    };
    click(1000);
    backend->ScheduleDrop(2000, FormMain, items);
    click(3000);
    click(4000);
    backend->Schedule(5000, {platform::WM_CLOSE, 0, 0, FormMain});
    const int status = Application.Run();
    err = testing::internal::GetCapturedStderr();
    shown = testing::internal::GetCapturedStdout();
    return status;
  }

  TDroppedItems Files(std::initializer_list<fs::path> paths) const {
    TDroppedItems items;
    for (const fs::path& path : paths) items.Files.push_back((root / path).string());
    return items;
  }

  fixtures::TScratchFolder folder;
  fs::path root;
  fs::path previous;
  std::string title;
  std::string shown;
  std::string err;
  platform::THeadlessBackend* backend = nullptr;
};

struct TDropCase {
  const char* name;
  std::vector<const char*> files;  // below the scratch folder
  std::vector<const char*> texts;
  std::string shown;   // the lines shown from start to end
  std::string report;  // a piece of the one report; empty: none
};
void PrintTo(const TDropCase& c, std::ostream* out) {
  *out << c.name;
}

const TDropCase kDropCases[] = {
    // A story starts in place of the other: its first line at once, then one line a click.
    {"StoryFolder", {"物語 の森"}, {}, "a1\na2\nb1\nb2\n", ""},
    {"ItsDatFolder", {"物語 の森/dat"}, {}, "a1\na2\nb1\nb2\n", ""},
    {"ItsStoryFile", {"物語 の森/dat/story.txt"}, {}, "a1\na2\nb1\nb2\n", ""},
    // A trailing separator (as shell completion writes a folder) names what the name without it
    // names.
    {"StoryFolderWithATrailingSlash", {"物語 の森/"}, {}, "a1\na2\nb1\nb2\n", ""},
    {"ItsDatFolderWithATrailingSlash", {"物語 の森/dat/"}, {}, "a1\na2\nb1\nb2\n", ""},
    {"WindowsDatFolderWithTwoSlashes", {"WINDOWS/DAT//"}, {}, "a1\na2\nw1\nw2\n", ""},
    {"MadeOnWindows", {"WINDOWS"}, {}, "a1\na2\nw1\nw2\n", ""},
    {"WindowsDatFolder", {"WINDOWS/DAT"}, {}, "a1\na2\nw1\nw2\n", ""},
    {"TheSameStoryAgain", {"first"}, {}, "a1\na2\na1\na2\na3\n", ""},
    // Anything else: one report, and the story on screen goes on where it was.
    {"FileThatIsNoStory", {"notes.txt"}, {}, "a1\na2\na3\n", "notes.txt\" is not a story"},
    {"PictureOfAStory", {"物語 の森/dat/pic.bmp"}, {}, "a1\na2\na3\n", "pic.bmp\" is not a story"},
    {"FolderWithoutStory", {"nothing"}, {}, "a1\na2\na3\n", "nothing\" holds no story"},
    {"MissingPath", {"gone"}, {}, "a1\na2\na3\n", "gone\" does not exist"},
    {"TwoFolders", {"物語 の森", "WINDOWS"}, {}, "a1\na2\na3\n", "2 things were dropped at once"},
    {"Text", {}, {"https://example.org/story"}, "a1\na2\na3\n", "is not a file or folder"},
    {"BrokenStory",
     {"broken"},
     {},
     "a1\na2\na3\n",
     "dat/story.txt:1: cannot open \"dat/gone.bmp\""},
};

class DropCaseTest : public StoryDropTest, public testing::WithParamInterface<TDropCase> {};

TEST_P(DropCaseTest, StartsTheStoryOrReportsOnceAndGoesOn) {
  const TDropCase& c = GetParam();
  TDroppedItems items;
  for (const char* file : c.files) items.Files.push_back((root / fs::u8path(file)).string());
  for (const char* text : c.texts) items.Texts.emplace_back(text);

  EXPECT_EQ(PlayWithDrop(items), 0);
  EXPECT_EQ(shown, c.shown);
  if (c.report.empty()) {
    EXPECT_TRUE(backend->messageBoxes.empty()) << backend->messageBoxes.front().text;
    EXPECT_EQ(err, "");
  } else {
    ASSERT_EQ(backend->messageBoxes.size(), 1u) << err;
    const std::string text = platform::Cp932ToUtf8(backend->messageBoxes[0].text);
    EXPECT_NE(text.find(c.report), std::string::npos) << text;
    EXPECT_NE(backend->messageBoxes[0].parent, nullptr) << "the report sits on the window";
    EXPECT_EQ(err, "morvi: " + text + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DropCaseTest, testing::ValuesIn(kDropCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(StoryDropTest, ABrokenStoryIsReportedAsAtStartUp) {
  // The same words as when the broken story is the one the player starts with.
  fs::current_path(root / "broken");
  testing::internal::CaptureStderr();
  Application.CreateForm(FormMain);
  Application.Run();
  const std::string atStartUp = testing::internal::GetCapturedStderr();
  backend = &platform::UseHeadlessBackend();
  FormMain = nullptr;

  PlayWithDrop(Files({"broken"}));
  EXPECT_EQ(err, atStartUp);
}

TEST_F(StoryDropTest, AStoryThatEndsAtOnceEndsThePlayerAsAtStartUp) {
  EXPECT_EQ(PlayWithDrop(Files({"empty"})), 0);
  EXPECT_EQ(shown, "a1\na2\n");
  EXPECT_TRUE(backend->messageBoxes.empty());
  EXPECT_GE(backend->quitRequests, 1);
  EXPECT_EQ(err,
            "morvi: dat/story.txt: the story ends before its first line of text, so nothing is "
            "shown\n");
}

// The switch itself, message by message: the old story is torn down as closing does (its music
// stops), the new one runs in its own folder, and a drop that fails changes nothing.
class StorySwitchTest : public StoryDropTest {
 protected:
  void Start() {
    fs::current_path(root / "first");
    FormMain = new TFormMain(nullptr);
  }
  void TearDown() override {
    delete FormMain;
    Threads.clear();
    StoryDropTest::TearDown();
  }
  void Drop(const TDroppedItems& items) {
    testing::internal::CaptureStderr();
    platform::TMessage message{platform::WM_DROPFILES, platform::RegisterDroppedItems(items), 0,
                               FormMain};
    Application.DispatchMessage(message);
    err = testing::internal::GetCapturedStderr();
  }
};

TEST_F(StorySwitchTest, TheOldStoryGoesAsAtCloseAndTheNewOneStartsInItsFolder) {
  Start();
  ASSERT_TRUE(StoryMidi->Playing);
  Drop(Files({"物語 の森"}));
  EXPECT_EQ(err, "");
  EXPECT_FALSE(StoryMidi->Playing) << "the music of the story before goes on";
  EXPECT_EQ(backend->beeps, 0) << "a second music player or timer was made beside the first";
  EXPECT_EQ(CurrentText, "b1");
  EXPECT_EQ(ImageBitmap->Width(), 40);
  EXPECT_TRUE(fs::equivalent(fs::current_path(), root / "物語 の森"));
  // The title names the new story alone (its folder, in Shift-JIS as captions are).
  EXPECT_EQ(FormMain->Caption(), "morvi \x81\x5C " + platform::Utf8ToCp932("物語 の森"));
  // The window's frame loop goes on with one render entry, not two.
  ASSERT_EQ(Threads.size(), 1u);
  EXPECT_EQ(Threads[0].Proc, &RenderFrame);
}

TEST_F(StorySwitchTest, ADropThatFailsLeavesEverythingAsItWas) {
  Start();
  const TZelkMidi* music = StoryMidi;
  const TZelkScript* script = StoryScript;
  const TZelkBitmap* picture = ImageBitmap;
  for (const char* name : {"broken", "nothing", "notes.txt"}) {
    Drop(Files({name}));
    EXPECT_NE(err, "") << name;
    EXPECT_EQ(StoryMidi, music) << name;
    EXPECT_TRUE(StoryMidi->Playing) << name;
    EXPECT_EQ(StoryScript, script) << name;
    EXPECT_EQ(ImageBitmap, picture) << name;
    EXPECT_EQ(CurrentText, "a1") << name;
    EXPECT_TRUE(fs::equivalent(fs::current_path(), root / "first")) << name;
  }
}

TEST_F(StorySwitchTest, TheStoryGoesOnInItsFolderEvenWhenThatWasRenamed) {
  Start();
  fs::rename(root / "first", root / "renamed");
  Drop(Files({"broken"}));
  EXPECT_TRUE(fs::equivalent(fs::current_path(), root / "renamed"));
}

}  // namespace
