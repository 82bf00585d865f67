// The reader's figures, on the whole player wired up on the headless backend:
//
//   - going back one line, the picture decoded again from its file (64 different pictures, so
//     none is still kept decoded) and the next frame drawn; and the same with the picture kept;
//   - the memory one history entry takes (heap bytes per entry, over 100,000 entries);
//   - a 9,999-line story skipped from its start to its end: frames taken (at most one line a
//     frame) and the processor time per frame while skipping, as a share of the 50 ms frame.
//
// Usage: reading_bench [Google Benchmark options]

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/UnitCommon.h"
#include "app/UnitForm.h"
#include "app/reader/Reading.h"
#include "app/reader/ReadingHistory.h"
#include "graphics/UnitBmp.h"
#include "platform/components/HeadlessBackend.h"
#include "platform/components/Input.h"
#include "shell/ZelkTimer.h"

#ifndef MORVI_SOURCE_DIR
#error "MORVI_SOURCE_DIR must name the source tree (the demo's pictures come from it)"
#endif

namespace fs = std::filesystem;

namespace {

// A story folder of its own under the system's temporary folder; the player runs there.
class TStoryFolder {
 public:
  TStoryFolder()
      : path_(fs::temp_directory_path() / ("morvi-reading-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(path_ / "dat");
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
  ~TStoryFolder() {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

 private:
  fs::path path_;
  fs::path previous_;
};

void Press(uint16_t key) {
  for (const uint32_t msg : {platform::WM_KEYDOWN, platform::WM_KEYUP}) {
    platform::TMessage message{msg, key, 0, FormMain};
    platform::Application.DispatchMessage(message);
  }
}

void Close() {
  delete FormMain;
  FormMain = nullptr;
  Threads.clear();
}

// Lines of text, each after a picture of its own: Pictures different files (copies of the
// demo's JPEG, or of its bitmap when Bitmap), used in turn.
void GoBack(benchmark::State& state, int pictures, bool bitmap) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::UseHeadlessBackend();
  TStoryFolder folder;
  const std::string source =
      std::string(MORVI_SOURCE_DIR) + (bitmap ? "/demo/dat/yuuhi.bmp" : "/demo/dat/umi.jpg");
  const char* ending = bitmap ? ".bmp" : ".jpg";
  std::ofstream story("dat/story.txt", std::ios::binary);
  constexpr int kLines = 64;
  for (int i = 0; i < kLines; ++i) {
    const std::string name = "p" + std::to_string(i % pictures) + ending;
    if (i < pictures) fs::copy_file(source, "dat/" + name, fs::copy_options::overwrite_existing);
    story << "#image " << name << "\r\nline " << i << "\r\n";
  }
  story << "#end\r\n";
  story.close();
  FormMain = new TFormMain(nullptr);
  for (int i = 1; i < kLines; ++i) Press(platform::VK_SPACE);

  int back = 0;
  for (auto _ : state) {
    if (back == kLines - 1) {
      state.PauseTiming();
      for (; back > 0; --back) Press(platform::VK_DOWN);
      state.ResumeTiming();
    }
    Press(platform::VK_UP);
    RenderFrame();
    ++back;
  }
  Close();
}

void GoBackDecodingAJpeg(benchmark::State& state) {
  GoBack(state, 64, false);
}
void GoBackDecodingABitmap(benchmark::State& state) {
  GoBack(state, 64, true);
}
void GoBackPictureKept(benchmark::State& state) {
  GoBack(state, 1, false);
}
BENCHMARK(GoBackDecodingAJpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(GoBackDecodingABitmap)->Unit(benchmark::kMicrosecond);
BENCHMARK(GoBackPictureKept)->Unit(benchmark::kMicrosecond);

void MemoryPerHistoryEntry(benchmark::State& state) {
  const std::size_t entries = TReadingHistory::MaxEntries;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    TReadingHistory history(320, 280);
    history.PictureLoaded("bg.bmp", 320, 240);
    history.MusicChanged("theme.mid");
    for (std::size_t i = 0; i < entries; ++i) history.LineShown(static_cast<int32_t>(i % 9999));
    const std::size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_entry"] = static_cast<double>(after - before) / entries;
    benchmark::DoNotOptimize(history.Size());
  }
}
BENCHMARK(MemoryPerHistoryEntry)->Iterations(3)->Unit(benchmark::kMillisecond);

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The story runs under the frame loop on the fake clock, as the program runs it; Shift+Tab at
// one second skips every line to the end. Frames are the fake clock's 51 ms steps from then on.
void SkipA9999LineStory(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TStoryFolder folder;
  {
    std::ofstream story("dat/story.txt", std::ios::binary);
    story << "#image umi.jpg\r\n";
    for (int i = 2; i <= 9999; ++i)
      story << "The sea was singing a quiet song, line " << i << ".\r\n";
  }
  fs::copy_file(std::string(MORVI_SOURCE_DIR) + "/demo/dat/umi.jpg", "dat/umi.jpg");
  ReadingOptions.SkipUnread = true;
  for (auto _ : state) {
    platform::THeadlessBackend& backend = platform::UseHeadlessBackend();
    platform::Application.CreateForm(FormMain);
    backend.Schedule(1000, {platform::WM_KEYDOWN, platform::VK_TAB, 0, FormMain});
    const double cpu = CpuSeconds();
    platform::Application.Run();
    const double cpuUsed = CpuSeconds() - cpu;
    FormMain = nullptr;
    Threads.clear();
    const double frames = static_cast<double>(backend.now - 1000) / 51.0;
    state.counters["frames"] = frames;
    state.counters["cpu_ms_per_frame"] = cpuUsed * 1000.0 / frames;
    state.counters["cpu_share_of_a_50ms_frame"] = cpuUsed / (frames * 0.050);
  }
  ReadingOptions = TReadingOptions{};
}
BENCHMARK(SkipA9999LineStory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
