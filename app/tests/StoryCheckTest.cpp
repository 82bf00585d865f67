// The story checker: one story per case, written into a scratch folder with the files it names,
// and the checker's whole report compared with what an author should read.

#include "app/StoryCheck.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/tests/PictureFixtures.h"
#include "platform/tests/SmfWriter.h"

namespace {

namespace fs = std::filesystem;

// One case: the story's bytes become dat/story.txt, each pair in files becomes a file below dat/,
// and the checker's whole report must equal expected. Only the error count is compared as a
// number; warnings are checked through the report's closing line.
struct TCheckCase {
  const char* what;
  std::string story;                                                // Shift-JIS, CR LF line ends
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // below dat/
  // The exact text CheckStory writes, closing count line included, so any change in the checker's
  // wording shows up here. The count line says "1 error" and "1 warning" in the singular.
  std::string expected;
  // Must equal TCheckResult::Errors, and so the number in the closing line of expected.
  int errors;
};

// Each char becomes one byte unchanged, so Shift-JIS bytes such as 0x81 reach the file as written;
// an empty text gives an empty file, as in the empty story case.
std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Note-ons all at the first tick, more than the player can send in time.
std::vector<uint8_t> DenseChord(int notes) {
  // Every event has delta 0 and the bytes 0x90 60 100, a note-on on the first channel, so all of
  // them fall on tick 0. With 50,000 of them the checker reports too many events at 0:00.000
  // against its 44100 a second.
  std::vector<smf::TRawEvent> events(static_cast<std::size_t>(notes), {0, {0x90, 60, 100}});
  return smf::Join({smf::Header(0, 1, 480), smf::Track(events)});
}

// CheckStory reads dat/story.txt relative to the working folder, and each case changes into its
// own scratch folder. The fixture puts the folder back after every test, so one that stops early
// does not leave the next test inside a removed folder.
class StoryCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = fs::current_path(); }
  void TearDown() override { fs::current_path(previous_); }

  fs::path previous_;
};

// Each report line reads "dat/story.txt:LINE: error|warning: message", in line order, followed by
// one "N errors, M warnings" line. Line numbers count from 1, and CR LF ends one line.
TEST_F(StoryCheckTest, ReportsEachProblemWhereItIs) {
  // An 8 by 8 picture of one colour; the lambda ignores its coordinates, so every pixel is 1, 2,
  // 3.
  const auto picture = fixtures::TrueColourBmp(8, 8, [](int, int) {
    return fixtures::TRgb{1, 2, 3};
  });
  // Music the checker finds no fault with, used where only other problems should be reported.
  const auto music = smf::Make(0, {{0, 480, 60, 100}}, 960);
  // A line after #end keeps the story's last line out of what is shown. Without it, most cases
  // would also get the last-line warning that "the file's last line is never shown" expects.
  const std::string end = "#end\r\n// the last line\r\n";
  const TCheckCase cases[] = {
      {"a sound story",
       "#image bg.bmp\r\n#midi m.mid\r\nHello\r\n#midi\r\nWorld\r\n" + end,
       {{"bg.bmp", picture}, {"m.mid", music}},
       "dat/story.txt: no problems found\n",
       0},
      {"jumps that go nowhere",
       "a\r\n#goto\r\n#goto start\r\n#goto @nowhere\r\n#goto @Start\r\n@start\r\nb\r\n" + end,
       {},
       "dat/story.txt:2: error: #goto needs a label to jump to, e.g. #goto @start\n"
       "dat/story.txt:3: error: #goto start: the target is no label (labels begin with @); the "
       "line is passed over\n"
       "dat/story.txt:4: error: #goto @nowhere: no line holds the label @nowhere\n"
       "dat/story.txt:5: error: #goto @Start: no line holds the label @Start (line 6 has "
       "@start; labels must match in case)\n"
       "4 errors, 0 warnings\n",
       4},
      {"a label defined twice, and where each jump lands",
       "@a\r\none\r\n#goto @a\r\n@a\r\ntwo\r\n#goto @a\r\n" + end,
       {},
       "dat/story.txt:4: warning: label @a is defined 2 times (lines 1 and 4); #goto on line 3 "
       "reaches line 1; #goto on line 6 reaches line 1\n"
       "dat/story.txt:5: warning: lines 5 to 7 are never reached: no path through the story "
       "leads here\n"
       "0 errors, 2 warnings\n",
       0},
      {"a loop of jumps without text",
       "one\r\n@x\r\n#goto @y\r\n@y\r\n#goto @x\r\n" + end,
       {},
       "dat/story.txt:5: error: #goto @x goes round in a loop that never reaches a line of text; "
       "the player reports an error here\n"
       "1 error, 0 warnings\n",
       1},
      {"pictures and music: missing, wrong case, undecodable, not MIDI",
       "#image\r\n#image gone.jpg\r\n#image BG.bmp\r\n#image bad.jpg\r\n#image up.JPG\r\n"
       "#midi noise.mid\r\n#midi\r\ntext\r\n" +
           end,
       {{"bg.bmp", picture},
        {"bad.jpg", Bytes("not a picture")},
        {"up.JPG", Bytes("not a bitmap")},
        {"noise.mid", Bytes("RIFF....")}},
       "dat/story.txt:1: error: #image needs a file name, e.g. #image bg.jpg\n"
       "dat/story.txt:2: error: dat/gone.jpg: no such file\n"
       "dat/story.txt:3: warning: dat/BG.bmp exists only as dat/bg.bmp, in other letter case: "
       "found here, but not on systems where case matters\n"
       "dat/story.txt:4: error: \"dat/bad.jpg\" is not a readable JPEG picture: Not a JPEG "
       "file: starts with 0x6e 0x6f; nor is it a picture of another kind (it seems to be text); "
       "pictures morvi reads, whatever their names: BMP, JPEG, PNG, GIF, WebP, TGA, TIFF, QOI, "
       "PCX and PNM\n"
       "dat/story.txt:5: error: \"dat/up.JPG\" is not a readable bitmap: File is not a Windows "
       "BMP file; nor is it a picture of another kind (it seems to be text); pictures morvi "
       "reads, whatever their names: BMP, JPEG, PNG, GIF, WebP, TGA, TIFF, QOI, PCX and PNM\n"
       "dat/story.txt:6: error: dat/noise.mid: not a Standard MIDI File\n"
       "5 errors, 1 warning\n",
       5},
      {"music the player plays although other players refuse it, and music it refuses",
       "#midi vendor.mid\r\n#midi smpte.mid\r\n#midi four.mid\r\n#midi dense.mid\r\ntext\r\n" + end,
       {{"vendor.mid", smf::Join({smf::Header(0, 1, 480), smf::Chunk("XFIH", {1, 2, 3}),
                                  smf::Track({{0, {0x90, 60, 100}}}, 480)})},
        {"smpte.mid",
         smf::Join({smf::Header(0, 1, 0xE728), smf::Track({{0, {0x90, 60, 100}}}, 500)})},
        {"four.mid", smf::Join({smf::Header(3, 1, 480), smf::Track({{0, {0x90, 60, 100}}})})},
        {"dense.mid", DenseChord(50'000)}},
       "dat/story.txt:3: error: dat/four.mid: not a Standard MIDI File (format 3; there are "
       "formats 0, 1 and 2)\n"
       "dat/story.txt:4: error: dat/dense.mid: MIDI file has too many events at once to be played "
       "in time (at 0:00.000; at most 44100 events a second can be sent)\n"
       "2 errors, 0 warnings\n",
       2},
      {"text that cannot be shown as written",
       "bad \x81\x20 byte\r\n" + std::string(60, 'x') + "\r\n\x95\x5C\r\n" + end,
       {},
       "dat/story.txt:1: warning: byte 0x81 in column 5 is not valid Shift-JIS (code page "
       "932); it shows as a replacement mark\n"
       "dat/story.txt:2: warning: this line is 422 pixels wide; the text has room for 305, so "
       "the rest is cut off\n"
       "0 errors, 2 warnings\n",
       0},
      {"the file's last line is never shown",
       "one\r\ntwo\r\n",
       {},
       "dat/story.txt:2: warning: the file's last line is never shown: reading it ends the "
       "story (add #end after it)\n"
       "0 errors, 1 warning\n",
       0},
      {"dead lines after the end",
       "one\r\n#end\r\n@later\r\ntwo\r\n#image x.bmp\r\n\r\n",
       {},
       "dat/story.txt:4: warning: lines 4 to 5 are never reached: no path through the story "
       "leads here\n"
       "dat/story.txt:5: error: dat/x.bmp: no such file\n"
       "1 error, 1 warning\n",
       1},
      {"control characters from the story are shown escaped",
       "one\r\n#goto @\x1b]0;x\x07y\r\n#image \x1b[2J.bmp\r\n" + end,
       {},
       "dat/story.txt:2: error: #goto @\\x1b]0;x\\x07y: no line holds the label "
       "@\\x1b]0;x\\x07y\n"
       "dat/story.txt:3: error: dat/\\x1b[2J.bmp: no such file\n"
       "2 errors, 0 warnings\n",
       2},
      {"an empty story",
       "",
       {},
       "dat/story.txt: warning: no line of text is ever shown: the story ends before its first\n"
       "0 errors, 1 warning\n",
       0},
  };
  // Each case gets a fresh scratch folder, so a file one case writes can never answer a name in
  // another.
  for (const TCheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::TScratchFolder folder;
    // Names in files are relative to dat/, as #image and #midi names are, so dat/ must exist
    // before anything is written.
    fs::create_directories(folder.File("dat"));
    fixtures::WriteFile(folder.File("dat/story.txt"), Bytes(c.story));
    for (const auto& [name, bytes] : c.files)
      fixtures::WriteFile(folder.File("dat/" + name), bytes);
    // CheckStory takes no path: it looks for dat/story.txt below the working folder, which is why
    // every report begins with that name.
    fs::current_path(folder.File(""));
    std::ostringstream out;
    const TCheckResult result = CheckStory(out);
    // The old folder is restored before the scratch folder goes out of scope and is removed at the
    // end of the iteration.
    fs::current_path(previous_);
    EXPECT_EQ(out.str(), c.expected);
    EXPECT_EQ(result.Errors, c.errors);
  }
}

// The story lies somewhere other than dat/story.txt, but the checker still names dat/story.txt,
// because that is where it looks.
TEST_F(StoryCheckTest, StoryFileItself) {
  struct TFileCase {
    const char* what;
    const char* folder;  // where the story lies below the story's folder
    std::string expected;
    int errors;
  };
  // "elsewhere/story.txt" leaves no dat folder at all, which is an error. "DAT/Story.TXT" is found
  // in other letter case, which is only a warning, and the story is then checked and found
  // otherwise sound.
  const TFileCase cases[] = {
      {"no story", "elsewhere/story.txt",
       "dat/story.txt: error: no story here: the file does not exist\n1 error, 0 warnings\n", 1},
      {"found only in other letter case", "DAT/Story.TXT",
       "dat/story.txt: warning: exists only as DAT/Story.TXT, in other letter case: found here, "
       "but not on systems where case matters\n0 errors, 1 warning\n",
       0},
  };
  for (const TFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::TScratchFolder folder;
    const fs::path story = folder.File(c.folder);
    fs::create_directories(story.parent_path());
    // A text line, #end and an empty last line: a story with no problem of its own, so only the
    // case under test is reported.
    fixtures::WriteFile(story.string(), Bytes("one\r\n#end\r\n\r\n"));
    fs::current_path(folder.File(""));
    std::ostringstream out;
    // The count comes from the same CheckStory call whose report out holds.
    EXPECT_EQ(CheckStory(out).Errors, c.errors);
    fs::current_path(previous_);
    EXPECT_EQ(out.str(), c.expected);
  }
}

// What stands under a name but is no file is named for what it is, and never opened.
TEST_F(StoryCheckTest, NamesWhatIsThereWhenItIsNoFile) {
  fixtures::TScratchFolder folder;
  // A folder named like a picture: the checker must call it a folder rather than try to decode it.
  fs::create_directories(folder.File("dat/folder.bmp"));
  // A link target is read relative to the link's own folder, so "gone.bmp" means dat/gone.bmp,
  // which is never written.
  fs::create_symlink("gone.bmp", folder.File("dat/broken.bmp"));
  // The link points at itself, so resolving it never ends; the checker reports a circle.
  fs::create_symlink("loop.jpg", folder.File("dat/loop.jpg"));
  // The target climbs out of dat/ to nothing.mid in the scratch folder's top, which does not exist
  // either.
  fs::create_symlink("../nothing.mid", folder.File("dat/broken.mid"));
  // Opening a named pipe for reading blocks until a writer comes, so a checker that opened it
  // would hang this test. ASSERT stops the test if no pipe can be made.
  ASSERT_EQ(mkfifo(folder.File("dat/pipe.jpg").c_str(), 0600), 0);
  fixtures::WriteFile(folder.File("dat/story.txt"),
                      Bytes("#image broken.bmp\r\n#image loop.jpg\r\n#image folder.bmp\r\n"
                            "#image PIPE.jpg\r\n#midi broken.mid\r\ntext\r\n#end\r\n\r\n"));
  fs::current_path(folder.File(""));
  std::ostringstream out;
  // One error for each of the five names; the letter-case warning does not count as an error.
  EXPECT_EQ(CheckStory(out).Errors, 5);
  fs::current_path(previous_);
  EXPECT_EQ(out.str(),
            "dat/story.txt:1: error: dat/broken.bmp is a symbolic link to \"gone.bmp\", which "
            "does not exist\n"
            "dat/story.txt:2: error: dat/loop.jpg is a symbolic link that leads round in a circle\n"
            "dat/story.txt:3: error: dat/folder.bmp is a folder, not a file\n"
            "dat/story.txt:4: warning: dat/PIPE.jpg exists only as dat/pipe.jpg, in other letter "
            "case: found here, but not on systems where case matters\n"
            "dat/story.txt:4: error: dat/PIPE.jpg is a named pipe, not a file\n"
            "dat/story.txt:5: error: dat/broken.mid is a symbolic link to \"../nothing.mid\", "
            "which does not exist\n"
            "5 errors, 1 warning\n");
}

// Stories may share files with other stories, so names that lead out of the story folder are
// read as they stand; the author hears that such a file does not travel with the story.
TEST_F(StoryCheckTest, WarnsOfNamesThatLeaveTheStoryFolder) {
  fixtures::TScratchFolder folder;
  const auto picture = fixtures::TrueColourBmp(2, 2, [](int, int) {
    return fixtures::TRgb{1, 2, 3};
  });
  // dat/sub must exist: on POSIX, sub/.. only resolves through a real folder.
  fs::create_directories(folder.File("story/dat/sub"));
  fs::create_directories(folder.File("common"));
  // top.bmp lies one level above dat/ but still inside the story folder, so ../top.bmp and
  // sub/../../top.bmp draw no report.
  fixtures::WriteFile(folder.File("story/top.bmp"), picture);
  fixtures::WriteFile(folder.File("common/bg.bmp"), picture);
  fixtures::WriteFile(folder.File("story/dat/story.txt"),
                      Bytes("#image ../top.bmp\r\n#image sub/../../top.bmp\r\n"
                            "#image ../../common/bg.bmp\r\n#image ..\\..\\common\\bg.bmp\r\n"
                            "#image /abs.bmp\r\n#image C:\\pics\\x.bmp\r\ntext\r\n#end\r\n\r\n"));
  // The working folder is story/, the folder whose dat/ holds the story.
  fs::current_path(folder.File("story"));
  std::ostringstream out;
  EXPECT_EQ(CheckStory(out).Errors, 2);
  fs::current_path(previous_);
  const std::string leaves =
      ": the name leads out of the story folder; the player reads it there, but it does not "
      "travel with the story when the folder is copied\n";
  const std::string absolute =
      ": the name is written as an absolute one, but the player reads it inside the story's "
      "dat folder\n";
  EXPECT_EQ(out.str(), "dat/story.txt:3: warning: dat/../../common/bg.bmp" + leaves +
                           "dat/story.txt:4: warning: dat/../../common/bg.bmp" + leaves +
                           "dat/story.txt:5: warning: dat//abs.bmp" + absolute +
                           "dat/story.txt:5: error: dat//abs.bmp: no such file\n"
                           "dat/story.txt:6: warning: dat/C:/pics/x.bmp" +
                           absolute +
                           "dat/story.txt:6: error: dat/C:/pics/x.bmp: no such file\n"
                           "2 errors, 4 warnings\n");
}

// The story file itself: what is there but is no file, and a story beyond its limits, reported
// with the place and the limit.
TEST_F(StoryCheckTest, StoryFileThatIsNoFileOrBeyondItsLimits) {
  // Returns a maker that puts a symbolic link to target at the story's path. The target is
  // relative to dat/, so "story.txt" names the link itself.
  const auto makeLink = [](const std::string& target) {
    return [target](const std::string& story) { fs::create_symlink(target, story); };
  };
  // Each case makes something at dat/story.txt and expects one error line. Every report then
  // closes with "1 error, 0 warnings", which the loop appends.
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string expected;
  } cases[] = {
      {"a folder", [](const std::string& story) { fs::create_directory(story); },
       "dat/story.txt: error: no story here: dat/story.txt is a folder, not a file\n"},
      {"a named pipe", [](const std::string& story) { mkfifo(story.c_str(), 0600); },
       "dat/story.txt: error: no story here: dat/story.txt is a named pipe, not a file\n"},
      {"a link to itself", makeLink("story.txt"),
       "dat/story.txt: error: no story here: dat/story.txt is a symbolic link that leads round "
       "in a circle\n"},
      {"a link to nothing", makeLink("old.txt"),
       "dat/story.txt: error: no story here: dat/story.txt is a symbolic link to \"old.txt\", "
       "which does not exist\n"},
      {"a system file of unknown size", makeLink("/proc/self/pagemap"),
       "dat/story.txt: error: cannot read the file: it holds more than the 0 bytes its size "
       "says, like the system's files under /proc whose size is not known in advance; such a "
       "file is not read\n"},
      {"a file of 200 MB",
       [](const std::string& story) {
         // A real file of a few bytes, then grown to 200 << 20 = 209715200 bytes; the growth reads
         // as zero bytes. The checker refuses it by size alone, against 16777216.
         fixtures::WriteFile(story, Bytes("one\r\n"));
         fs::resize_file(story, uint64_t{200} << 20);
       },
       "dat/story.txt: error: the file is 209715200 bytes; a story file may have at most "
       "16777216 bytes (16 MiB)\n"},
      {"a line of 4 MiB and a byte",
       [](const std::string& story) {
         fixtures::WriteFile(story,
                             Bytes("one\r\n" + std::string((4 << 20) + 1, 'x') + "\r\n#end\r\n"));
       },
       "dat/story.txt:2: error: the line is too long; a line may have at most 4194304 bytes (4 "
       "MiB)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::TScratchFolder folder;
    fs::create_directories(folder.File("dat"));
    // The maker runs before the working folder changes, on the full path of dat/story.txt.
    c.make(folder.File("dat/story.txt"));
    fs::current_path(folder.File(""));
    std::ostringstream out;
    EXPECT_EQ(CheckStory(out).Errors, 1);
    fs::current_path(previous_);
    EXPECT_EQ(out.str(), c.expected + "1 error, 0 warnings\n");
  }
}

// A line as long as a line may be is checked like any other, and its width warning comes. Its
// width is measured until it is far beyond the room (a hundred times), which is all the
// warning needs; a line of 4 MiB is not measured to its end.
TEST_F(StoryCheckTest, LongestLineAllowedStillGetsItsWidthWarning) {
  fixtures::TScratchFolder folder;
  fs::create_directories(folder.File("dat"));
  fixtures::WriteFile(folder.File("dat/story.txt"),
                      Bytes("one\r\n" + std::string(4 << 20, 'x') + "\r\n" +
                            std::string(1000, 'x') + "\r\n#end\r\n\r\n"));
  fs::current_path(folder.File(""));
  std::ostringstream out;
  const TCheckResult result = CheckStory(out);
  fs::current_path(previous_);
  // The checker says in its report when it has no font; widths cannot be measured then, so the
  // test is skipped rather than failed.
  if (out.str().find("no text font is available") != std::string::npos) {
    GTEST_SKIP() << "no font to measure with";
  }
  EXPECT_EQ(result.Warnings, 2);
  // 60 x's measure 422 pixels (see above): seven a letter, and a little for the slant.
  EXPECT_EQ(out.str(),
            "dat/story.txt:2: warning: this line is more than 458760 pixels wide; the text has "
            "room for 305, so the rest is cut off\n"
            "dat/story.txt:3: warning: this line is 7002 pixels wide; the text has room for 305, "
            "so the rest is cut off\n"
            "0 errors, 2 warnings\n");
}

TEST_F(StoryCheckTest, StoryLongerThanTheLineStoreIsAnError) {
  fixtures::TScratchFolder folder;
  fs::create_directories(folder.File("dat"));
  std::string story;
  // Each "line\r\n" is one story line; the last CR LF starts no further line, so the count is
  // exactly 10000.
  for (int i = 0; i < 10000; ++i) story += "line\r\n";
  fixtures::WriteFile(folder.File("dat/story.txt"), Bytes(story));
  fs::current_path(folder.File(""));
  std::ostringstream out;
  EXPECT_EQ(CheckStory(out).Errors, 1);
  fs::current_path(previous_);
  EXPECT_EQ(out.str(),
            "dat/story.txt:10000: error: the story is too long: a story may have at most 9999 "
            "lines, and the player does not start\n1 error, 0 warnings\n");
}

}  // namespace
