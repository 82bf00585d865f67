// Watching files on disk, both ways: the kernel's (inotify) and polling.

#include "platform/files/FileWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/fixtures/PictureFixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::TFileWatch;

void Write(const std::string& file, const std::string& text) {
  // Truncating: each write replaces the whole file, so a shorter text leaves no old bytes behind.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Every test runs once for each way of watching, named Kernel or Polling by the instantiation at
// the end.
class FileWatchTest : public ::testing::TestWithParam<TFileWatch::TWay> {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // Works inside a fresh scratch folder so the watched names stay relative, as a story names
    // them; TearDown moves back.
    fs::current_path(folder_.File(""));
    fs::create_directories("dat/sub");
    Write("dat/story.txt", "one\n");
    Write("dat/bg.bmp", "BM");
    Write("dat/sub/x.bmp", "BM");
    // other.txt sits in a watched folder but is never watched, so a change to it must report
    // nothing.
    Write("dat/other.txt", "x");
  }
  void TearDown() override { fs::current_path(previous_); }

  // Polling sees a change by the file's time, which has the file system's grain: a write in the
  // same moment as the one before may not move it. Each change here waits that grain out.
  void Settle() {
    if (GetParam() == TFileWatch::TWay::Polling) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  fixtures::TScratchFolder folder_;
  fs::path previous_;
};

TEST_P(FileWatchTest, SaysWhichWatchedFilesChangedAndHowEditorsChangeThem) {
#ifdef _WIN32
  if (GetParam() == TFileWatch::TWay::Kernel) GTEST_SKIP() << "Windows' files are polled";
#endif
  TFileWatch watch(GetParam());
  EXPECT_EQ(watch.Way(), GetParam());
  // As the story names them: in another letter case, and one that does not exist yet.
  watch.Watch({"dat/story.txt", "dat/BG.bmp", "dat/sub/x.bmp", "dat/later.mid"});
  // Watching starts with nothing to report, even for the file that does not exist yet.
  EXPECT_TRUE(watch.Changed().empty());
  const struct {
    const char* what;
    std::function<void()> change;
    std::set<std::string> changed;
  } cases[] = {
      {"nothing", [] {}, {}},
      {"a file not watched", [] { Write("dat/other.txt", "y"); }, {}},
      {"written in place", [] { Write("dat/story.txt", "two\n"); }, {"dat/story.txt"}},
      {"saved as editors save: a new file renamed over the old",
       [] {
         // The old file is replaced, not written, so the change arrives as a name moved into the
         // folder.
         Write("dat/story.txt.tmp", "three\n");
         fs::rename("dat/story.txt.tmp", "dat/story.txt");
       },
       {"dat/story.txt"}},
      {"another case of letters", [] { Write("dat/bg.bmp", "BM2"); }, {"dat/BG.bmp"}},
      {"in a folder below", [] { Write("dat/sub/x.bmp", "BM3"); }, {"dat/sub/x.bmp"}},
      {"made", [] { Write("dat/later.mid", "MThd"); }, {"dat/later.mid"}},
      {"removed", [] { fs::remove("dat/later.mid"); }, {"dat/later.mid"}},
      {"replaced by a folder",
       [] {
         fs::remove("dat/story.txt");
         // A folder standing in the file's place still counts as a change of that file.
         fs::create_directory("dat/story.txt");
       },
       {"dat/story.txt"}},
      {"a file again",
       [] {
         fs::remove("dat/story.txt");
         Write("dat/story.txt", "four\n");
       },
       {"dat/story.txt"}},
      {"its folder removed", [] { fs::remove_all("dat/sub"); }, {"dat/sub/x.bmp"}},
      {"its folder made again, with the file",
       [] {
         // dat/sub lost its watch when it was removed. Its return is seen through the watch on
         // dat, which must also watch it anew so that the next case is seen.
         fs::create_directory("dat/sub");
         Write("dat/sub/x.bmp", "BM4");
       },
       {"dat/sub/x.bmp"}},
      {"the file in the folder made again",
       [] { Write("dat/sub/x.bmp", "BM5"); },
       {"dat/sub/x.bmp"}},
  };
  for (const auto& c : cases) {
    // Waits before the change, so that a polled time can move past the previous case's write.
    Settle();
    c.change();
    // Each case is checked on its own: Changed hands over what was gathered and starts afresh, as
    // the next line checks.
    EXPECT_EQ(watch.Changed(), c.changed) << c.what;
    EXPECT_TRUE(watch.Changed().empty()) << c.what << ": said once";
  }
}

TEST_P(FileWatchTest, TheWatchedFilesCanBeReplaced) {
  TFileWatch watch(GetParam());
  watch.Watch({"dat/story.txt"});
  // A second Watch replaces the first set rather than adding to it, so only bg.bmp is reported
  // though both files are written.
  watch.Watch({"dat/bg.bmp"});
  Settle();
  Write("dat/story.txt", "two\n");
  Write("dat/bg.bmp", "BM2");
  EXPECT_EQ(watch.Changed(), (std::set<std::string>{"dat/bg.bmp"}));
}

// Runs each parameterized test under both ways; the name generator gives the instances readable
// names.
INSTANTIATE_TEST_SUITE_P(Ways, FileWatchTest,
                         ::testing::Values(TFileWatch::TWay::Kernel, TFileWatch::TWay::Polling),
                         [](const auto& param) {
                           return param.param == TFileWatch::TWay::Kernel ? "Kernel" : "Polling";
                         });

}  // namespace
