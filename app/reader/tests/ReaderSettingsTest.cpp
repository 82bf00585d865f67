// The settings file: what it says, a table of files that cannot be used in whole or in part,
// lines of other names kept as they were, and the file in the user's state folder.

#include "app/reader/ReaderSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/PictureFixtures.h"

namespace {

namespace fs = std::filesystem;

TEST(ReaderSettingsTest, ReadsWhatItCanAndSaysWhatItCannot) {
  struct TCase {
    const char* bytes;
    int volume;
    bool muted;
    std::vector<std::string> problems;
  };
  // These cases cover several rules. Empty input gives the defaults. Comments, CR LF, blank lines
  // and spaces around name and value are accepted. A repeated name takes its last value, so
  // "volume=100\nvolume=20\n" yields 20. A number too long for any integer is reported like any
  // other bad number.
  const std::vector<TCase> cases{
      {"", 100, false, {}},
      {"volume=70\nmuted=yes\n", 70, true, {}},
      {"# a comment\r\n volume = 30 \r\n\r\nmuted=no", 30, false, {}},
      {"volume=85\n", 85, false, {}},
      {"volume=0\n", 0, false, {}},
      {"volume=100\nvolume=20\n", 20, false, {}},
      {"volume=loud\n", 100, false, {"line 1: volume=loud is no number from 0 to 100"}},
      {"volume=101\n", 100, false, {"line 1: volume=101 is no number from 0 to 100"}},
      {"volume=-5\n", 100, false, {"line 1: volume=-5 is no number from 0 to 100"}},
      {"volume=70%\n", 100, false, {"line 1: volume=70% is no number from 0 to 100"}},
      {"volume=\n", 100, false, {"line 1: volume= is no number from 0 to 100"}},
      {"volume=99999999999999999999\n",
       100,
       false,
       {"line 1: volume=99999999999999999999 is no number from 0 to 100"}},
      {"\nmuted=maybe\n", 100, false, {"line 2: muted=maybe is neither yes nor no"}},
      {"volume 70\n", 100, false, {"line 1: volume 70 is no name=value"}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> problems;
    // None of these strings holds a NUL, so measuring up to the first one takes each whole; NUL
    // bytes get their own test below.
    const std::string bytes(c.bytes, c.bytes + std::char_traits<char>::length(c.bytes));
    const TReaderSettings settings = ParseSettings(bytes, problems);
    // Streaming the input names the failing case in the test output.
    EXPECT_EQ(settings.Volume, c.volume) << c.bytes;
    EXPECT_EQ(settings.Muted, c.muted) << c.bytes;
    EXPECT_EQ(problems, c.problems) << c.bytes;
  }
}

// The length 16 is given because the literal holds NULs, and a pointer-only constructor would stop
// after "volume=5". The volume staying 100 shows the first line's value is refused. The second
// line's name of binary bytes is unknown and is kept rather than refused.
TEST(ReaderSettingsTest, NulBytesAndBinaryAreProblemsNotCrashes) {
  std::vector<std::string> problems;
  const std::string bytes("volume=5\0\n\xff\xfe\x00\x01=\n", 16);
  const TReaderSettings settings = ParseSettings(bytes, problems);
  EXPECT_EQ(settings.Volume, 100);
  EXPECT_EQ(problems.size(), 1u);
  EXPECT_EQ(settings.Others.size(), 1u) << "an unknown name is kept, whatever its bytes";
}

// Muted is changed after parsing, so the formatted text must show muted=yes. It also shows the
// header comment, then volume and muted, then the lines of other names in the order they were
// read.
TEST(ReaderSettingsTest, WrittenSettingsReadBackWithTheLinesOfOtherNames) {
  std::vector<std::string> problems;
  TReaderSettings settings = ParseSettings("scale=3\nvolume=40\nwindow=maximized\n", problems);
  EXPECT_TRUE(problems.empty());
  settings.Muted = true;
  const std::string text = FormatSettings(settings);
  EXPECT_EQ(text,
            "# morvi's settings (delete the file for the defaults)\nvolume=40\nmuted=yes\n"
            "scale=3\nwindow=maximized\n");
  // Reading the formatted text back must give equal settings, other names included. The header
  // line must be taken as a comment, not as a problem.
  EXPECT_EQ(ParseSettings(text, problems), settings);
  EXPECT_TRUE(problems.empty());
}

// Each test points XDG_STATE_HOME at a scratch folder, so the settings file is looked for only
// there. TearDown restores the variable, but a value that was set yet empty comes back as unset.
class ReaderSettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* state = std::getenv("XDG_STATE_HOME");
    saved = state != nullptr ? state : "";
    setenv("XDG_STATE_HOME", folder.File("state").c_str(), 1);
  }
  void TearDown() override {
    if (saved.empty()) {
      unsetenv("XDG_STATE_HOME");
    } else {
      setenv("XDG_STATE_HOME", saved.c_str(), 1);
    }
  }
  // This is the path SettingsFile must give under the scratch state folder.
  fs::path File() const { return fs::path(folder.File("state")) / "morvi" / "settings"; }

  fixtures::TScratchFolder folder;
  std::string saved;
};

// A missing file quietly gives the defaults. A save followed by a load must give the saved
// settings back. The whole sequence must write nothing to stderr.
TEST_F(ReaderSettingsFileTest, LivesInTheStateFolderAndComesBack) {
  EXPECT_EQ(SettingsFile(), File());
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSettings(), TReaderSettings{}) << "no file: the defaults, without a word";
  TReaderSettings settings;
  settings.Volume = 60;
  SaveSettings(settings);
  EXPECT_EQ(LoadSettings(), settings);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Each case makes one kind of unusable file. Loading it must give defaults for what it cannot use,
// a message holding the case's text, and exactly one stderr line.
TEST_F(ReaderSettingsFileTest, AFileThatCannotBeUsedCostsOneLineAndTheDefaults) {
  struct TCase {
    const char* what;
    std::function<void()> make;
    const char* says;
  };
  const std::vector<TCase> cases{
      {"a folder", [&] { fs::create_directories(File()); }, "not a regular file"},
      {"too large",
       [&] {
         fs::create_directories(File().parent_path());
         // This writes one byte over the limit. The expected message names 4096, so this case also
         // ties kMaxSettingsBytes to that number.
         std::ofstream(File()) << std::string(kMaxSettingsBytes + 1, '#');
       },
       "holds more than 4096 bytes"},
      {"a bad value",
       [&] {
         fs::create_directories(File().parent_path());
         std::ofstream(File()) << "volume=50\nmuted=sometimes\n";
       },
       "line 2: muted=sometimes is neither yes nor no; the default is used"},
  };
  for (const TCase& c : cases) {
    // Starting each case from no state folder keeps a folder or file left by the previous case
    // from changing what the next one sees.
    fs::remove_all(folder.File("state"));
    c.make();
    testing::internal::CaptureStderr();
    const TReaderSettings settings = LoadSettings();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(settings.Muted) << c.what;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
  }
}

// With neither XDG_STATE_HOME nor HOME, no state folder is known. Loading must then be silent and
// give the defaults, and only a save says that the settings cannot be kept. TearDown restores
// XDG_STATE_HOME; HOME is put back here, but only when it was set and not empty.
TEST_F(ReaderSettingsFileTest, NoStateFolderOrOneThatCannotBeLookedIntoIsSilentUntilASave) {
  const char* home = std::getenv("HOME");
  const std::string savedHome = home != nullptr ? home : "";
  unsetenv("XDG_STATE_HOME");
  unsetenv("HOME");
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSettings(), TReaderSettings{});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  SaveSettings(TReaderSettings{});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("morvi: the settings cannot be kept: neither")) << err;
  if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
}

// A plain file named state stands where the state folder must go, so the save cannot make its
// folders. It must say so in one line with the fixed prefix.
TEST_F(ReaderSettingsFileTest, AStateFolderThatCannotBeWrittenCostsOneLine) {
  // A file where the folder should be.
  std::ofstream(folder.File("state")) << "";
  testing::internal::CaptureStderr();
  SaveSettings(TReaderSettings{});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("morvi: the settings cannot be kept: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
