// The pictures folder: xdg-user-dirs' file read as xdg-user-dirs writes it, a table of what a
// hand-edited or broken file may hold, and the fallback.

#include "platform/files/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/Errors.h"
#include "tests/fixtures/PictureFixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::PicturesDirOf;

// PicturesDirOf works on the bytes and a home given to it, so these cases touch no environment and
// no file.
TEST(UserFoldersTest, PicturesDirOfReadsTheFileAsXdgUserDirsWritesIt) {
  const std::string home = "/home/reader";
  const std::string written =
      "# This file is written by xdg-user-dirs-update\n"
      "# If you want to change or add directories, just edit the line you're\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
      "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n";
  struct TCase {
    const char* what;
    std::string bytes;
    std::optional<std::string> folder;
  };
  // Only a whole-line, double-quoted value counts. "$HOME" is expanded when it stands alone or
  // before '/'. \" and \$ unescape. Leading spaces are allowed, but spaces around '=' are not. The
  // last XDG_PICTURES_DIR line decides, even when it is broken. The NUL case's 24 bytes are 17 for
  // the key and '=', then quote, "/a", NUL, "b", quote and LF, so the bytes after the NUL are
  // kept.
  const TCase cases[] = {
      {"as written", written, "/home/reader/Bilder"},
      {"CR LF line ends", "XDG_PICTURES_DIR=\"$HOME/写真\"\r\n", "/home/reader/写真"},
      {"an absolute path", "XDG_PICTURES_DIR=\"/srv/pics\"\n", "/srv/pics"},
      {"$HOME itself", "XDG_PICTURES_DIR=\"$HOME\"", "/home/reader"},
      {"escapes", "XDG_PICTURES_DIR=\"$HOME/my \\\"best\\\" \\$shots\"\n",
       "/home/reader/my \"best\" $shots"},
      {"indented, the last line wins",
       "XDG_PICTURES_DIR=\"$HOME/a\"\n  XDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/reader/b"},
      {"a broken last line spoils an earlier one",
       "XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\n", std::nullopt},
      {"not there", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
      {"commented out", "# XDG_PICTURES_DIR=\"$HOME/x\"\n", std::nullopt},
      {"empty", "", std::nullopt},
      {"relative", "XDG_PICTURES_DIR=\"Pictures\"\n", std::nullopt},
      {"$HOME not followed by a separator", "XDG_PICTURES_DIR=\"$HOMEx\"\n", std::nullopt},
      {"unquoted", "XDG_PICTURES_DIR=$HOME/Pictures\n", std::nullopt},
      {"no closing quote", "XDG_PICTURES_DIR=\"$HOME/Pictures\n", std::nullopt},
      {"a backslash at the end", "XDG_PICTURES_DIR=\"$HOME/x\\", std::nullopt},
      {"more after the quote", "XDG_PICTURES_DIR=\"$HOME/x\" y\n", std::nullopt},
      {"a NUL", std::string("XDG_PICTURES_DIR=\"/a\0b\"\n", 24), std::nullopt},
      {"spaces around '='", "XDG_PICTURES_DIR = \"$HOME/x\"\n", std::nullopt},
  };
  for (const TCase& c : cases) EXPECT_EQ(PicturesDirOf(c.bytes, home), c.folder) << c.what;
}

class UserPicturesFolderTest : public ::testing::Test {
 protected:
  // Both variables are saved, including whether they were set at all. HOME then points into the
  // scratch folder and XDG_CONFIG_HOME is removed, so the real user's file is never read.
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", folder_.File("home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  fixtures::TScratchFolder folder_;
  // nullopt means the variable was unset, so TearDown unsets it rather than setting it empty.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(UserPicturesFolderTest, ComesFromUserDirsOrFallsBackToPictures) {
  const fs::path home = folder_.File("home");
  // With no user-dirs.dirs, the fallback is $HOME/Pictures.
  EXPECT_EQ(platform::UserPicturesFolder(), home / "Pictures") << "no user-dirs.dirs";

  fs::create_directories(home / ".config");
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
  EXPECT_EQ(platform::UserPicturesFolder(), home / "Fotos");

  // XDG_CONFIG_HOME, when absolute, is where the file is looked for.
  setenv("XDG_CONFIG_HOME", folder_.File("config").c_str(), 1);
  // An absolute XDG_CONFIG_HOME replaces $HOME/.config entirely. With no file there, the fallback
  // applies, even though $HOME/.config holds one.
  EXPECT_EQ(platform::UserPicturesFolder(), home / "Pictures");
  fs::create_directories(folder_.File("config/user-dirs.dirs"));  // a folder, not a file
  // A folder in the file's place is treated as no file.
  EXPECT_EQ(platform::UserPicturesFolder(), home / "Pictures");
  setenv("XDG_CONFIG_HOME", "config", 1);
  EXPECT_EQ(platform::UserPicturesFolder(), home / "Fotos") << "a relative one is ignored";

  // Too large to be such a file.
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n"
                                                 << std::string(platform::kMaxUserDirsBytes, '#');
  // The first line is valid, but the file is now longer than kMaxUserDirsBytes, so none of it is
  // used and the fallback applies.
  EXPECT_EQ(platform::UserPicturesFolder(), home / "Pictures");

  // Without an absolute HOME there is no fallback either, so the call throws.
  unsetenv("HOME");
  EXPECT_THROW(platform::UserPicturesFolder(), platform::EInOutError);
  setenv("HOME", "relative", 1);
  EXPECT_THROW(platform::UserPicturesFolder(), platform::EInOutError);
}

TEST_F(UserPicturesFolderTest, FreeFileNameMakesTheFolderAndTakesNoNameTwice) {
  const fs::path folder = folder_.File("home/Pictures/deep");
  // The missing folders, "deep" included, are created first. The first choice is the base name
  // with its extension.
  const fs::path first = platform::FreeFileName(folder, "morvi-1", ".png");
  EXPECT_EQ(first, folder / "morvi-1.png");
  EXPECT_TRUE(fs::is_directory(folder));
  std::ofstream(first) << "x";
  // A taken name gets "-2", then "-3", after the base name and before the extension.
  EXPECT_EQ(platform::FreeFileName(folder, "morvi-1", ".png"), folder / "morvi-1-2.png");
  fs::create_symlink("nowhere", folder / "morvi-1-2.png");  // a dangling link takes it too
  EXPECT_EQ(platform::FreeFileName(folder, "morvi-1", ".png"), folder / "morvi-1-3.png");

  std::ofstream(folder_.File("home/file")) << "x";
  // A path that is a file, or one that leads through a file, cannot become the folder, so both
  // calls throw.
  EXPECT_THROW(platform::FreeFileName(folder_.File("home/file"), "a", ".png"),
               platform::EInOutError);
  EXPECT_THROW(platform::FreeFileName(folder_.File("home/file/below"), "a", ".png"),
               platform::EInOutError);
}

}  // namespace
