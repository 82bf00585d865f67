// Cost of finding a story's file: a name that exists as written, and one found only by
// comparing without case in a folder of many entries (every miss reads the folder), and a run
// of missing names in a large folder as --check and --walk look them up, with the folders'
// listings read afresh for every name and kept for the whole run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/files/FileNames.h"

namespace {

namespace fs = std::filesystem;

class TFolder {
 public:
  explicit TFolder(int entries) {
    std::string pattern = (fs::temp_directory_path() / "morvi-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    fs::create_directories(root / "DAT");
    for (int i = 0; i < entries; ++i)
      std::ofstream(root / "DAT" / ("Pic" + std::to_string(i) + ".BMP"));
  }
  ~TFolder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
};

void BM_ResolveExact(benchmark::State& state) {
  TFolder folder(static_cast<int>(state.range(0)));
  const std::string name = folder.root.string() + "\\DAT\\Pic7.BMP";
  for (auto _ : state) benchmark::DoNotOptimize(platform::ResolveFileName(name));
}
BENCHMARK(BM_ResolveExact)->Arg(1000);

void BM_ResolveIgnoringCase(benchmark::State& state) {
  TFolder folder(static_cast<int>(state.range(0)));
  const std::string name = folder.root.string() + "\\dat\\pic7.bmp";
  for (auto _ : state) benchmark::DoNotOptimize(platform::ResolveFileName(name));
}
BENCHMARK(BM_ResolveIgnoringCase)->Arg(10)->Arg(1000);

// 100 missing names in a folder of 50,000 entries; the second argument keeps the listings.
void BM_ResolveMissingInLargeFolder(benchmark::State& state) {
  TFolder folder(static_cast<int>(state.range(0)));
  const bool kept = state.range(1) != 0;
  for (auto _ : state) {
    std::optional<platform::TFolderListingCache> listings;
    if (kept) listings.emplace();
    for (int i = 0; i < 100; ++i) {
      benchmark::DoNotOptimize(platform::ResolveFileName(folder.root.string() + "\\DAT\\gone" +
                                                         std::to_string(i) + ".bmp"));
    }
  }
}
BENCHMARK(BM_ResolveMissingInLargeFolder)
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Unit(benchmark::kMillisecond);

// What --watch does after every save of a story made on Windows: every name the story gives
// (here 4,000 pictures named in capitals, the files in small letters) looked up again. The
// second argument keeps the folders' listings for the whole round, as the watcher now does.
void BM_ResolveEveryNameOfAWindowsStory(benchmark::State& state) {
  const int names = static_cast<int>(state.range(0));
  TFolder folder(0);
  for (int i = 0; i < names; ++i)
    std::ofstream(folder.root / "DAT" / ("pic" + std::to_string(i) + ".bmp"));
  const bool kept = state.range(1) != 0;
  for (auto _ : state) {
    std::optional<platform::TFolderListingCache> listings;
    if (kept) listings.emplace();
    for (int i = 0; i < names; ++i) {
      benchmark::DoNotOptimize(platform::ResolveFileName(folder.root.string() + "\\DAT\\PIC" +
                                                         std::to_string(i) + ".BMP"));
    }
  }
}
BENCHMARK(BM_ResolveEveryNameOfAWindowsStory)
    ->Args({4000, 0})
    ->Args({4000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
