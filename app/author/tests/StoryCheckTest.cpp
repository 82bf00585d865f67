// The story checker: one story per case, written into a scratch folder with the files it names,
// and the checker's whole report compared with what an author should read.

#include "app/author/StoryCheck.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas/Bitmap.h"
#include "platform/canvas/PngFile.h"
#include "platform/pictures/tests/JpegFixtures.h"
#include "platform/text/Cp932.h"
#include "tests/fixtures/OtherPictureFixtures.h"
#include "tests/fixtures/PictureFixtures.h"
#include "tests/fixtures/SmfWriter.h"

namespace {

namespace fs = std::filesystem;

// One row of the table below. The story is written as dat/story.txt and each entry of files is
// written under dat/ by its name. After CheckStory runs, both the text it wrote and its error
// count must match. what goes to SCOPED_TRACE, so a failing comparison names its case.
struct TCheckCase {
  const char* what;
  std::string story;                                                // Shift-JIS, CR LF line ends
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // below dat/
  // The whole report down to its closing count line. A case with nothing to say expects the single
  // line "dat/story.txt: no problems found".
  std::string expected;
  // Compared with TCheckResult::Errors, which counts errors only. A case of warnings alone, such
  // as the label defined twice, expects 0 here.
  int errors;
};

// Copies each char as one byte, so bytes above 0x7F and embedded zero bytes pass through
// unchanged. The string's length, not a terminator, decides how many bytes are written.
std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Note-ons all at the first tick, more than the player can send in time.
std::vector<uint8_t> DenseChord(int notes) {
  // Every event has delta 0, so all of them land on tick 0. With 50'000 of them the checker
  // reports more events at 0:00.000 than the 44100 a second it allows. Each event is the same
  // note-on: status 0x90, note 60, velocity 100.
  std::vector<smf::TRawEvent> events(static_cast<std::size_t>(notes), {0, {0x90, 60, 100}});
  // The header's first argument is the format, as four.mid's Header(3, ...) is reported as format
  // 3. This one is format 0 with a single track.
  return smf::Join({smf::Header(0, 1, 480), smf::Track(events)});
}

// The fixture only guards the working folder. Most tests move into a scratch folder, because
// CheckStory reads dat/story.txt relative to the current folder.
class StoryCheckTest : public ::testing::Test {
 protected:
  // Saved before each test so TearDown can return to it.
  void SetUp() override { previous_ = fs::current_path(); }
  // Restores the working folder even when a test ends before its own restore, as when CheckStory
  // throws. Later tests then do not start inside a scratch folder that has gone.
  void TearDown() override { fs::current_path(previous_); }

  // The working folder at the start of the test. The tests also switch back to it themselves right
  // after CheckStory, before the scratch folder goes out of scope.
  fs::path previous_;
};

// Table-driven: each case gets its own scratch folder holding a story and its files, and the
// complete report is compared. An extra or missing report line, a changed wording or a different
// order therefore fails the case, not just a wrong count.
TEST_F(StoryCheckTest, ReportsEachProblemWhereItIs) {
  // An 8 x 8 picture of one colour, well inside the 320 x 280 window, so the sound story draws no
  // size or overdraw warning.
  const auto picture = fixtures::TrueColourBmp(8, 8, [](int, int) {
    return fixtures::TRgb{1, 2, 3};
  });
  // A small playable MIDI file for the sound story, so that its #midi line is checked and passes.
  const auto music = smf::Make(0, {{0, 480, 60, 100}}, 960);
  // libtiff keeps the first of a field given twice: 16384 x 16384.
  std::vector<fixtures::TTiffField> twiceFields = fixtures::TiffRgbFields(16, 16, 3);
  // Two fields are inserted at the front, before the fields TiffRgbFields writes for a 16 x 16
  // picture. The size read is then 16384 x 16384 = 268435456 pixels, above the 16777216 limit the
  // report names.
  twiceFields.insert(twiceFields.begin(), {{256, 4, 16384}, {257, 4, 16384}});
  const auto tiffOfItsSizeTwice = fixtures::Tiff(twiceFields, {1, 2, 3});
  // Each story ends with #end followed by a comment line. The file's last line is then a comment,
  // which keeps the "last line is never shown" warning out of every case that uses this ending.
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
      {"TIFF pictures: of a compression libtiff cannot decode, of their size given twice, and a "
       "BigTIFF, which is read",
       "#image j2k.tif\r\n#image twice.tif\r\n#image big.tif\r\ntext\r\n" + end,
       {{"j2k.tif", fixtures::Tiff(fixtures::TiffRgbFields(1, 1, 3, 34712), {1, 2, 3})},
        {"twice.tif", tiffOfItsSizeTwice},
        {"big.tif", fixtures::Tiff(fixtures::TiffRgbFields(1, 1, 3), {1, 2, 3}, true)}},
       "dat/story.txt:1: error: \"dat/j2k.tif\" is not a readable TIFF picture: its pixels are "
       "stored in a compression that is not read (TIFF compression 34712)\n"
       "dat/story.txt:2: error: \"dat/twice.tif\": the picture is 16384 x 16384 pixels; at most "
       "16777216 pixels in all can be shown\n"
       "2 errors, 0 warnings\n",
       2},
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
       "dat/story.txt: warning: no line of text is ever shown: the story ends before its first "
       "line of text\n"
       "0 errors, 1 warning\n",
       0},
  };
  // Each case runs in its own scratch folder, so files written for one case are never seen by
  // another.
  for (const TCheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::TScratchFolder folder;
    // dat/ must exist before the story and its files are written into it.
    fs::create_directories(folder.File("dat"));
    fixtures::WriteFile(folder.File("dat/story.txt"), Bytes(c.story));
    for (const auto& [name, bytes] : c.files)
      fixtures::WriteFile(folder.File("dat/" + name), bytes);
    // CheckStory takes no path: it reads dat/story.txt and the files the story names relative to
    // the working folder. folder.File("") names the scratch folder itself.
    fs::current_path(folder.File(""));
    std::ostringstream out;
    // The report goes to out and the counts come back in the result. Both are checked, because
    // warnings show in the text but not in Errors.
    const TCheckResult result = CheckStory(out);
    // Switched back before the comparisons and before folder leaves scope at the end of the
    // iteration.
    fs::current_path(previous_);
    EXPECT_EQ(out.str(), c.expected);
    // An error count that disagrees with the summary line in the text would fail here even when
    // the text matches.
    EXPECT_EQ(result.Errors, c.errors);
  }
}

// Tests the story file's own place. In one case it is missing from dat/ altogether; in the other
// it exists only in other letter case, which is a warning, not an error.
TEST_F(StoryCheckTest, StoryFileItself) {
  struct TFileCase {
    const char* what;
    const char* folder;  // where the story lies below the story's folder
    std::string expected;
    int errors;
  };
  // The story body is "one", "#end" and an empty line, which is sound. The only report line
  // besides the count is therefore about the file itself.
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
    // For "elsewhere/story.txt" the story lands outside dat/, so dat/story.txt does not exist. For
    // "DAT/Story.TXT" it differs only in letter case.
    const fs::path story = folder.File(c.folder);
    // The parent folder is created so the write succeeds for nested names such as DAT/Story.TXT.
    fs::create_directories(story.parent_path());
    fixtures::WriteFile(story.string(), Bytes("one\r\n#end\r\n\r\n"));
    fs::current_path(folder.File(""));
    std::ostringstream out;
    // Here the error count is checked while still in the scratch folder; the report text is
    // checked after the restore.
    EXPECT_EQ(CheckStory(out).Errors, c.errors);
    fs::current_path(previous_);
    EXPECT_EQ(out.str(), c.expected);
  }
}

// What stands under a name but is no file is named for what it is, and never opened.
TEST_F(StoryCheckTest, NamesWhatIsThereWhenItIsNoFile) {
  // Five things that are not plain files stand under the story's names. They are a link whose
  // target is missing, a link to itself, a folder, a named pipe, and a link that climbs out of
  // dat/ to a missing file.
  fixtures::TScratchFolder folder;
  fs::create_directories(folder.File("dat/folder.bmp"));
  // The link's target is relative to dat/, where no gone.bmp exists, so the link dangles.
  fs::create_symlink("gone.bmp", folder.File("dat/broken.bmp"));
  // The link's target is its own name, so following it never ends; the checker reports a circle.
  fs::create_symlink("loop.jpg", folder.File("dat/loop.jpg"));
  fs::create_symlink("../nothing.mid", folder.File("dat/broken.mid"));
  // mkfifo returns 0 on success. The test stops here if no pipe can be made, before the working
  // folder has changed. The story names the pipe PIPE.jpg, so that story line gets the case
  // warning first and then the pipe error.
  ASSERT_EQ(mkfifo(folder.File("dat/pipe.jpg").c_str(), 0600), 0);
  fixtures::WriteFile(folder.File("dat/story.txt"),
                      Bytes("#image broken.bmp\r\n#image loop.jpg\r\n#image folder.bmp\r\n"
                            "#image PIPE.jpg\r\n#midi broken.mid\r\ntext\r\n#end\r\n\r\n"));
  fs::current_path(folder.File(""));
  std::ostringstream out;
  // Five errors, one for each name. The case warning for PIPE.jpg adds a warning but no error.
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
  // The story folder here is story/, one level below the scratch root. A name can then climb out
  // of dat/ and still stay inside the story, or climb further and leave it.
  fixtures::TScratchFolder folder;
  const auto picture = fixtures::TrueColourBmp(2, 2, [](int, int) {
    return fixtures::TRgb{1, 2, 3};
  });
  // dat/sub must exist so sub/../../top.bmp resolves step by step.
  fs::create_directories(folder.File("story/dat/sub"));
  fs::create_directories(folder.File("common"));
  // story/top.bmp lies inside the story folder, so ../top.bmp and sub/../../top.bmp draw no
  // message at all.
  fixtures::WriteFile(folder.File("story/top.bmp"), picture);
  // common/ is a sibling of story/, so ../../common/bg.bmp leaves the story folder. That earns a
  // warning, but the file is read and no error follows.
  fixtures::WriteFile(folder.File("common/bg.bmp"), picture);
  fixtures::WriteFile(folder.File("story/dat/story.txt"),
                      Bytes("#image ../top.bmp\r\n#image sub/../../top.bmp\r\n"
                            "#image ../../common/bg.bmp\r\n#image ..\\..\\common\\bg.bmp\r\n"
                            "#image /abs.bmp\r\n#image C:\\pics\\x.bmp\r\ntext\r\n#end\r\n\r\n"));
  // The working folder is story/, not the scratch root, so story/ is what the checker treats as
  // the story's folder.
  fs::current_path(folder.File("story"));
  std::ostringstream out;
  // The two errors come from the absolute names /abs.bmp and C:\pics\x.bmp. Both are looked for
  // inside dat/, where neither exists.
  EXPECT_EQ(CheckStory(out).Errors, 2);
  fs::current_path(previous_);
  // Shared tail of both warnings for a name that leaves the story folder.
  const std::string leaves =
      ": the name leads out of the story folder; the player reads it there, but it does not "
      "travel with the story when the folder is copied\n";
  // Shared tail of both warnings for an absolute name. Such a name is still joined onto dat/, as
  // dat//abs.bmp shows.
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
  // Builds a make function that turns the story into a symbolic link to target. target is captured
  // by value, so the link text outlives the call that named it.
  const auto makeLink = [](const std::string& target) {
    return [target](const std::string& story) { fs::create_symlink(target, story); };
  };
  // make is a std::function so that the captureless lambdas and the capturing ones from makeLink
  // fit the same field.
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    // Each expected text is only the message line. The loop appends the shared summary, since
    // every case has exactly one error and no warning. The /proc/self/pagemap case relies on a
    // file whose stated size is 0 but which holds more.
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
         // A real first line is written before resizing, so only the file's size is at fault.
         fixtures::WriteFile(story, Bytes("one\r\n"));
         // 200 << 20 is 209715200 bytes, above the 16777216-byte limit. resize_file pads with zero
         // bytes. The report holds the size error alone.
         fs::resize_file(story, uint64_t{200} << 20);
       },
       "dat/story.txt: error: the file is 209715200 bytes; a story file may have at most "
       "16777216 bytes (16 MiB)\n"},
      {"a line of 4 MiB and a byte",
       [](const std::string& story) {
         // The second line holds (4 << 20) + 1 = 4194305 x's, one byte over the 4194304 limit. The
         // sound first line is not reported.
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
    // make creates whatever should stand at dat/story.txt: a folder, a pipe, a link or an
    // oversized file.
    c.make(folder.File("dat/story.txt"));
    fs::current_path(folder.File(""));
    std::ostringstream out;
    // Exactly one error for every case; a second message, such as an extra warning about the file,
    // would break the text comparison below.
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
  // The second line is exactly 4 << 20 = 4194304 bytes, the longest allowed, so it is checked
  // rather than rejected. The third, 1000 x's, is measured in full: 1000 x 7 + 2 = 7002 pixels.
  fixtures::WriteFile(folder.File("dat/story.txt"),
                      Bytes("one\r\n" + std::string(4 << 20, 'x') + "\r\n" +
                            std::string(1000, 'x') + "\r\n#end\r\n\r\n"));
  fs::current_path(folder.File(""));
  std::ostringstream out;
  // The result is kept to check the warning count after the possible skip below.
  const TCheckResult result = CheckStory(out);
  fs::current_path(previous_);
  // Widths need a font. Where none is found the checker says so in its report, and the test is
  // skipped rather than failed.
  if (out.str().find("no text font is available") != std::string::npos) {
    GTEST_SKIP() << "no font to measure with";
  }
  // Both long lines warn and nothing else does.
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
  // Each line ends in CR LF, like the stories of the other tests.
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

namespace {

// Checks one story (UTF-8 text saved as Shift-JIS unless given as raw bytes) and returns the
// report.
std::string Check(const std::string& storyBytes,
                  const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files = {}) {
  // This helper is not a fixture member and has no previous_, so it saves the working folder
  // itself.
  const fs::path previous = fs::current_path();
  fixtures::TScratchFolder folder;
  fs::create_directories(folder.File("dat"));
  // storyBytes is written exactly as given. Callers that want Shift-JIS pass their text through
  // Sjis first.
  fixtures::WriteFile(folder.File("dat/story.txt"), Bytes(storyBytes));
  for (const auto& [name, bytes] : files) fixtures::WriteFile(folder.File("dat/" + name), bytes);
  fs::current_path(folder.File(""));
  std::ostringstream out;
  // The result counts are dropped. Callers compare the report text alone, which ends in its own
  // summary line.
  CheckStory(out);
  // Restored before folder leaves scope at the return.
  fs::current_path(previous);
  return out.str();
}

std::string Sjis(const std::string& utf8) {
  // Converts UTF-8 to code page 932 bytes, so Japanese text in this source reaches the story as
  // Shift-JIS. Stories passed without it stay UTF-8, which the encoding test relies on to get its
  // UTF-8 notes.
  return platform::Utf8ToCp932(utf8);
}

// A PNG of Width x Height, written by the platform's own writer.
std::vector<uint8_t> Png(int width, int height) {
  // Written in a scratch folder of its own and read back as bytes, so the PNG can be placed under
  // any name in another story's folder.
  fixtures::TScratchFolder folder;
  platform::TBitmap bitmap;
  // Only the size is set. The pixel values play no part, as the case that uses this checks only
  // that content and name agree.
  bitmap.SetSize(width, height);
  platform::SavePngFile(bitmap, folder.File("x.png"));
  return fixtures::ReadFile(folder.File("x.png"));
}

std::vector<uint8_t> Flat(int width, int height) {
  // One flat colour, for cases where only a picture's size matters.
  return fixtures::TrueColourBmp(width, height, [](int, int) { return fixtures::TRgb{9, 9, 9}; });
}

// A progressive JPEG of Scans scans (its last one repeated), as large as the frame.
std::vector<uint8_t> JpegOfScans(std::size_t scans) {
  // Encoded at 320 x 280, the window's size, so no larger-than-window warning mixes into the scan
  // count case.
  fixtures::TJpegScans parts = fixtures::SplitJpegScans(fixtures::EncodeJpeg(
      320, 280,
      [](int, int) {
        return fixtures::TRgb{40, 90, 200};
      },
      fixtures::TJpegKind::Progressive));
  while (parts.Scans.size() < scans) parts.Scans.push_back(parts.Scans.back());
  // The last scan is repeated until Scans is reached; a request for fewer scans than the encoder
  // made leaves them all. JpegOfScans(101) is one over the 100 scans the player reads, and
  // JpegOfScans(100) is exactly at the limit, so only the first draws a warning.
  return parts.Join();
}

}  // namespace

// What an author writes by mistake, or brings from another engine, reaches the reader as text:
// each is said where it is, with a hint.
TEST_F(StoryCheckTest, WarnsOfWhatWouldReachTheReaderUnmeant) {
  // The same ending as in the first table, so no case draws the last-line warning.
  const std::string end = "#end\r\n// the last line\r\n";
  // Only the offending story lines appear in each report. "#1 は始まり" and "#hashtag" in the
  // other-engines story draw nothing, and neither do "see http:" and "mail: a@b // note" in the
  // address story. A mistyped word is matched in any case: #MID suggests #midi.
  const struct {
    const char* what;
    // In the names-with-blanks case, dat/my and dat/uta.mid exist. The name up to the blank is
    // found, so the blank warning is the only message.
    std::string story;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // Worked overdraw numbers: wide.bmp (320 x 100) over tall.bmp (100 x 280) covers rows 0 to 99
    // across the window, so tall shows only in rows 100 to 279. small.bmp (50 x 60) over full.bmp
    // (320 x 280) leaves columns 50 to 319 and rows 60 to 279. A 321 x 100 picture shows as 320 x
    // 100. The unreached huge.bmp is still checked for its size.
    std::string expected;
  } cases[] = {
      {"command words mistyped",
       "#imgae bg.bmp\r\n#got @a\r\n#MID x.mid\r\n#ned\r\n#ende\r\n@a\r\n" + end,
       {},
       "dat/story.txt:1: warning: #imgae is no command, so this line is shown as text; did you "
       "mean #image?\n"
       "dat/story.txt:2: warning: #got is no command, so this line is shown as text; did you mean "
       "#goto?\n"
       "dat/story.txt:3: warning: #MID is no command, so this line is shown as text; did you mean "
       "#midi?\n"
       "dat/story.txt:4: warning: #ned is no command, so this line is shown as text; did you mean "
       "#end?\n"
       "dat/story.txt:5: warning: #ende is no command, so this line is shown as text; did you "
       "mean #end?\n"
       "0 errors, 5 warnings\n"},
      {"words of other engines",
       Sjis("#music uta.mid\r\n#BGM uta.mid\r\n#img bg.png\r\n#jump @a\r\n#label a\r\n"
            "#wait 100\r\n#1 は始まり\r\n#hashtag\r\n@a\r\n") +
           end,
       {},
       "dat/story.txt:1: warning: #music is no command of this player but of other engines' "
       "scripts, so this line is shown as text; for music write #midi\n"
       "dat/story.txt:2: warning: #BGM is no command of this player but of other engines' "
       "scripts, so this line is shown as text; for music write #midi\n"
       "dat/story.txt:3: warning: #img is no command of this player but of other engines' "
       "scripts, so this line is shown as text; for a picture write #image\n"
       "dat/story.txt:4: warning: #jump is no command of this player but of other engines' "
       "scripts, so this line is shown as text; to jump write #goto @label\n"
       "dat/story.txt:5: warning: #label is no command of this player but of other engines' "
       "scripts, so this line is shown as text; a label is a line that begins with @, as @start\n"
       "dat/story.txt:6: warning: #wait is no command of this player but of other engines' "
       "scripts, so this line is shown as text\n"
       "0 errors, 6 warnings\n"},
      {"a web address cut by its //",
       Sjis("URLは http://example.com です\r\nhttps://a.jp\r\nFTP://x\r\nsee http:\r\n"
            "mail: a@b // note\r\n") +
           end,
       {},
       "dat/story.txt:1: warning: the \"//\" after http: starts a comment, so the line ends there "
       "and shows as \"URLは http:\" (no line can hold //: write the address without http://)\n"
       "dat/story.txt:2: warning: the \"//\" after https: starts a comment, so the line ends there "
       "and shows as \"https:\" (no line can hold //: write the address without https://)\n"
       "dat/story.txt:3: warning: the \"//\" after ftp: starts a comment, so the line ends there "
       "and shows as \"FTP:\" (no line can hold //: write the address without ftp://)\n"
       "0 errors, 3 warnings\n"},
      {"names with blanks",
       "#image my picture.jpg\r\n#midi uta.mid loop\r\none\r\n" + end,
       {{"my", Flat(4, 4)}, {"uta.mid", smf::Make(0, {{0, 480, 60, 100}}, 960)}},
       "dat/story.txt:1: warning: a name ends at its first blank, so this line names dat/my and "
       "\"picture.jpg\" is not read (a file whose name holds blanks must be renamed)\n"
       "dat/story.txt:2: warning: a name ends at its first blank, so this line names dat/uta.mid "
       "and \"loop\" is not read (a file whose name holds blanks must be renamed)\n"
       "0 errors, 2 warnings\n"},
      {"smaller pictures after larger ones, in reading order",
       "#image tall.bmp\r\none\r\n#image wide.bmp\r\ntwo\r\n#image small.bmp\r\n"
       "#image full.bmp\r\nthree\r\n#image small.bmp\r\nfour\r\n#goto @later\r\n"
       "#image huge.bmp\r\n@later\r\n#image full.bmp\r\nfive\r\n" +
           end,
       {{"tall.bmp", Flat(100, 280)},
        {"wide.bmp", Flat(320, 100)},
        {"small.bmp", Flat(50, 60)},
        {"full.bmp", Flat(320, 280)},
        {"huge.bmp", Flat(640, 480)}},
       // Line 5 loads a picture that line 6 replaces before a frame shows it; line 11 is never
       // read, so the full picture of line 13 follows the small one of line 8.
       "dat/story.txt:3: warning: dat/wide.bmp (320 x 100) is drawn over dat/tall.bmp (100 x "
       "280, line 1), which stays visible around it in rows 100 to 279 (pictures are drawn at the "
       "top left over the one before)\n"
       "dat/story.txt:8: warning: dat/small.bmp (50 x 60) is drawn over dat/full.bmp (320 x 280, "
       "line 6), which stays visible around it in columns 50 to 319 and rows 60 to 279 (pictures "
       "are drawn at the top left over the one before)\n"
       "dat/story.txt:11: warning: dat/huge.bmp (640 x 480) is larger than the window's 320 x "
       "280, so only its top-left 320 x 280 is shown (pictures are drawn at the top left, not "
       "scaled)\n"
       "dat/story.txt:11: warning: this line is never reached: no path through the story leads "
       "here\n"
       "0 errors, 4 warnings\n"},
      // The frame shows a picture's top-left 320 x 280 and no more; each file is said once.
      {"pictures larger than the window",
       "#image wide.bmp\r\none\r\n#image tall.bmp\r\ntwo\r\n#image full.bmp\r\nthree\r\n"
       "#image wide.bmp\r\nfour\r\n" +
           end,
       {{"wide.bmp", Flat(321, 100)}, {"tall.bmp", Flat(100, 281)}, {"full.bmp", Flat(320, 280)}},
       "dat/story.txt:1: warning: dat/wide.bmp (321 x 100) is larger than the window's 320 x 280, "
       "so only its top-left 320 x 100 is shown (pictures are drawn at the top left, not scaled)\n"
       "dat/story.txt:3: warning: dat/tall.bmp (100 x 281) is larger than the window's 320 x 280, "
       "so only its top-left 100 x 280 is shown (pictures are drawn at the top left, not scaled)\n"
       "dat/story.txt:3: warning: dat/tall.bmp (100 x 281) is drawn over dat/wide.bmp (321 x 100, "
       "line 1), which stays visible around it in columns 100 to 319 (pictures are drawn at the "
       "top left over the one before)\n"
       "dat/story.txt:7: warning: dat/wide.bmp (321 x 100) is drawn over dat/full.bmp (320 x 280, "
       "line 5), which stays visible around it in rows 100 to 279 (pictures are drawn at the top "
       "left over the one before)\n"
       "0 errors, 4 warnings\n"},
      // The player shows the first 100 scans of a JPEG and says so; so does the check, once a
      // file.
      {"a JPEG of more scans than the player reads",
       "#image scans.jpg\r\none\r\n#image scans.jpg\r\ntwo\r\n#image fine.jpg\r\nthree\r\n" + end,
       {{"scans.jpg", JpegOfScans(101)}, {"fine.jpg", JpegOfScans(100)}},
       "dat/story.txt:1: warning: \"dat/scans.jpg\": the JPEG picture has more than 100 scans; at "
       "most 100 are read\n"
       "0 errors, 1 warning\n"},
      // A PNG named .png and a GIF named .GIF agree with their names; a picture without an
      // ending says nothing either way.
      {"a picture whose content and ending disagree",
       "#image pic.png\r\n#image photo.jpg\r\n#image a.GIF\r\n#image b.png\r\n#image c\r\none\r\n" +
           end,
       {{"pic.png", fixtures::Gif(1)},
        {"photo.jpg", Flat(320, 280)},
        {"a.GIF", fixtures::Gif(1)},
        {"b.png", Png(2, 2)},
        {"c", fixtures::Gif(1)}},
       "dat/story.txt:1: note: dat/pic.png is a GIF picture, though its name ends in .png; morvi "
       "reads it by its content, a player that trusts the name would not\n"
       "dat/story.txt:2: note: dat/photo.jpg is a Windows bitmap picture, though its name ends in "
       ".jpg; morvi reads it by its content, a player that trusts the name would not\n"
       "dat/story.txt: no problems found\n"},
  };
  // Each case goes through Check and so runs in its own scratch folder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Notes are not problems: the content-versus-ending case reports two notes and still ends with
    // "no problems found".
    EXPECT_EQ(Check(c.story, c.files), c.expected);
  }
}

// The encoding a story was found in is named; what of it cannot be shown is said by line.
TEST_F(StoryCheckTest, NamesTheEncodingAndWhatCannotBeShown) {
  // The same ending as elsewhere, for stories given as bytes.
  const std::string end = "#end\r\n// the last line\r\n";
  // The same ending as UTF-16 source, for stories passed through utf16.
  const std::u16string end16 = u"#end\r\n// the last line\r\n";
  // Builds UTF-16 little-endian bytes led by the byte-order mark FF FE. For example, the unit
  // 0xD800 becomes the bytes 0x00 0xD8, the pair the report names.
  const auto utf16 = [](const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
      // Low byte first, then high byte: little-endian order.
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
  };
  // ASCII Text in units of Width bytes, without a byte-order mark.
  const auto wide = [](const std::string& text, std::size_t width, bool bigEndian) {
    std::string bytes;
    for (const char c : text) {
      // Each character becomes width bytes, all zero but one.
      std::string unit(width, '\0');
      // The character's byte goes last for big-endian and first for little-endian. For example,
      // 'A' at width 4 big-endian becomes 00 00 00 41.
      unit[bigEndian ? width - 1 : 0] = c;
      bytes += unit;
    }
    return bytes;
  };
  const struct {
    const char* what;
    // The UTF-32 case with a byte-order mark builds its mark with an explicit length of 4. Without
    // that length, the literal's zero bytes would end the string after two bytes.
    std::string story;
    // In the broken-UTF-8 case, one overlong form makes the whole file fall back to Shift-JIS. Its
    // first line, valid as UTF-8, then shows broken Shift-JIS too, reported by byte and column
    // like any Shift-JIS story.
    std::string expected;
  } cases[] = {
      {"UTF-8", "月の浜辺\r\n" + end,
       "dat/story.txt: note: the story is written in UTF-8\n"
       "dat/story.txt: no problems found\n"},
      // Characters without a Shift-JIS form are shown as written (in faces every machine has:
      // the Japanese one draws these); only broken bytes are marks.
      {"UTF-8 with characters that have no Shift-JIS form",
       "\xEF\xBB\xBF月 ñ é\r\nok\r\n\xED\xA0\x80 x\r\n" + end,
       "dat/story.txt: note: the story is written in UTF-8 with a byte-order mark\n"
       "dat/story.txt:3: warning: bytes 0xED 0xA0 0x80 in column 1 are no character of UTF-8 "
       "with a byte-order mark (a surrogate, which UTF-8 may not hold); they show as a "
       "replacement mark\n"
       "0 errors, 1 warning\n"},
      {"UTF-16", utf16(u"月\r\n#end\r\n\r\n\xD800"),
       "dat/story.txt: warning: the story is written in UTF-16 little-endian; morvi reads it, but "
       "players before it and most text tools (grep, diff) do not: save it as UTF-8\n"
       "dat/story.txt:4: warning: bytes 0x00 0xD8 in column 1 are no character of UTF-16 "
       "little-endian (an unpaired surrogate); they show as a replacement mark\n"
       "dat/story.txt:4: warning: this line is never reached: no path through the story leads "
       "here\n"
       "0 errors, 3 warnings\n"},
      {"UTF-16 with characters that have no Shift-JIS form", utf16(u"ñ é\r\n" + end16),
       "dat/story.txt: warning: the story is written in UTF-16 little-endian; morvi reads it, but "
       "players before it and most text tools (grep, diff) do not: save it as UTF-8\n"
       "0 errors, 1 warning\n"},
      // Played as they always were; the checker says what they seem to be instead.
      {"UTF-16 without a byte-order mark", wide(end, 2, false),
       "dat/story.txt: warning: the story seems to be written in UTF-16 little-endian without a "
       "byte-order mark, which morvi reads only with a byte-order mark; it is read as Shift-JIS "
       "(code page 932) and shows garbled: save it as UTF-8, or as UTF-16 with a byte-order "
       "mark\n"
       "dat/story.txt:3: warning: the file's last line is never shown: reading it ends the story "
       "(add #end after it)\n"
       "0 errors, 2 warnings\n"},
      {"UTF-32 with a byte-order mark, which begins with UTF-16's",
       std::string("\xFF\xFE\0\0", 4) + wide(end, 4, false),
       "dat/story.txt: warning: the story seems to be written in UTF-32 little-endian with a "
       "byte-order mark, which morvi does not read; it is read as UTF-16 little-endian and shows "
       "garbled: save it as UTF-8\n"
       "dat/story.txt:3: warning: the file's last line is never shown: reading it ends the story "
       "(add #end after it)\n"
       "0 errors, 2 warnings\n"},
      {"UTF-32 without a byte-order mark", wide(end, 4, true),
       "dat/story.txt: warning: the story seems to be written in UTF-32 big-endian without a "
       "byte-order mark, which morvi does not read; it is read as Shift-JIS (code page 932) and "
       "shows garbled: save it as UTF-8\n"
       "dat/story.txt:2: warning: the file's last line is never shown: reading it ends the story "
       "(add #end after it)\n"
       "0 errors, 2 warnings\n"},
      {"valid both ways", "caf\xC3\xA9\r\n" + end,
       "dat/story.txt: note: the story is written in UTF-8\n"
       "dat/story.txt: note: the story is valid both as UTF-8 and as Shift-JIS, and is read as "
       "UTF-8; if it was written in Shift-JIS (half-width katakana alone can pass for UTF-8), add "
       "a line holding a kana, such as \"// あ\", and it is read as Shift-JIS\n"
       "dat/story.txt: no problems found\n"},
      // Read as Shift-JIS, the UTF-8 bytes make broken Shift-JIS too, said as ever.
      {"UTF-8 broken in one place", "月の浜辺\r\n夕日が\xC0\x80海へ\r\n" + end,
       "dat/story.txt:1: warning: byte 0x81 in column 5 is not valid Shift-JIS (code page 932); "
       "it shows as a replacement mark\n"
       "dat/story.txt:2: warning: the story reads as UTF-8 but for column 10 of this line (an "
       "overlong form), so all of it is read as Shift-JIS and shows garbled: mend that place, or "
       "save the file with a byte-order mark\n"
       "dat/story.txt:2: warning: byte 0x80 in column 11 is not valid Shift-JIS (code page 932); "
       "it shows as a replacement mark\n"
       "0 errors, 3 warnings\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Check writes the story exactly as built here, so each case's bytes, marks and zero bytes
    // reach the checker unchanged.
    EXPECT_EQ(Check(c.story), c.expected);
  }
}
