// Where the demo story is found: in the tree the program was installed in, wherever that is, or
// in the sources for the program the build made; never elsewhere.

#include "app/DemoStory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fixtures/PictureFixtures.h"

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "line\r\n#end\r\n";
}

TEST(DemoStoryTest, IsFoundBesideTheProgramOrInTheSourcesOfTheBuild) {
  fixtures::TScratchFolder scratch;
  const fs::path root = scratch.File("");
  const fs::path prefix = root / "install prefix with spaces ／ 日本語";
  Touch(prefix / "bin/morvi");
  Touch(prefix / "share/morvi/demo/dat/story.txt");
  Touch(root / "src/demo/dat/story.txt");
  Touch(root / "build/morvi");
  Touch(root / "elsewhere/morvi");
  const fs::path sources = root / "src/demo";

  const auto installed = FindDemoStory(prefix / "bin/morvi", root / "build", sources);
  ASSERT_TRUE(installed);
  EXPECT_TRUE(fs::equivalent(*installed, prefix / "share/morvi/demo"));

  const auto built = FindDemoStory(root / "build/morvi", root / "build", sources);
  ASSERT_TRUE(built);
  EXPECT_TRUE(fs::equivalent(*built, sources));

  EXPECT_FALSE(FindDemoStory(root / "elsewhere/morvi", root / "build", sources))
      << "a copy of the program outside both finds nothing";
  fs::remove(prefix / "share/morvi/demo/dat/story.txt");
  EXPECT_FALSE(FindDemoStory(prefix / "bin/morvi", root / "build", sources))
      << "an installed tree without its demo finds nothing";
  EXPECT_FALSE(FindDemoStory("", root / "build", sources));
}

TEST(DemoStoryTest, IsPlayedOnlyWhereThereIsNoStory) {
  fixtures::TScratchFolder scratch;
  const fs::path previous = fs::current_path();
  const fs::path here = scratch.File("");
  fs::current_path(here);
  std::ostringstream err;
  Touch(here / "DAT/Story.txt");  // a story as made on Windows is a story
  EXPECT_FALSE(DemoInsteadOfNoStory(err));
  fs::remove_all(here / "DAT");
  fs::create_directories(here / "dat/story.txt");  // a folder there is reported, not replaced
  EXPECT_FALSE(DemoInsteadOfNoStory(err));
  EXPECT_EQ(err.str(), "");
  fs::remove_all(here / "dat");
  // The test programs are no player in the build tree or an installed one: no demo for them.
  EXPECT_FALSE(DemoInsteadOfNoStory(err));
  EXPECT_EQ(err.str(), "");
  fs::current_path(previous);
}

}  // namespace
