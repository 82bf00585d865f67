/*
 * Reports which watched files changed, either through the system's own watcher or by polling. The
 * constructor asks for the kernel way and falls back to polling when MakeFileWatchKernel gives
 * null. When polling, Watch records a snapshot of each file from Look, and each Changed call
 * compares fresh snapshots with the stored ones and keeps the new ones. Look finds a missing name
 * in another letter case by scanning its folder.
 */
#include "platform/files/FileWatch.h"

#include "platform/common/AsciiCase.h"

#include <filesystem>

#include "platform/files/FileSystem.h"
#include "platform/files/FileWatchKernel.h"
#include "platform/files/Utf8Path.h"

namespace platform {

namespace fs = std::filesystem;

std::string FoldedName(const std::string& text) {
  return AsciiLowerCase(text);
}

TWatchedPlace WatchedPlaceOf(const std::string& file) {
  const fs::path path = PathFromUtf8(file).lexically_normal();
  const std::string folder = Utf8FromPath(path.parent_path());
  // A bare name has an empty parent, so "a.txt" and "./a.txt" both give folder "." and name
  // "a.txt".
  return {FoldedName(folder.empty() ? "." : folder), FoldedName(Utf8FromPath(path.filename()))};
}

TFileWatch::TFileWatch(TWay way) : way_(way) {
  if (way_ == TWay::Kernel) kernel_ = MakeFileWatchKernel();
  // Way() then reports the way that actually runs, not the one asked for.
  if (!kernel_) way_ = TWay::Polling;
}

TFileWatch::~TFileWatch() = default;

TFileWatch::TSeen TFileWatch::Look(const std::string& file) {
  // Through std::filesystem, so that polling works wherever the kernel's way is missing.
  std::error_code error;
  fs::path path = PathFromUtf8(file);
  fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) {
    // The name in another case of letters: the first entry of its folder that matches so.
    const TWatchedPlace place = WatchedPlaceOf(file);
    const fs::path folder = path.lexically_normal().parent_path();
    path.clear();
    for (const auto& entry :
         fs::directory_iterator(folder.empty() ? fs::path(".") : folder, error)) {
      // Takes the first match in the order the folder lists its entries.
      if (FoldedName(Utf8FromPath(entry.path().filename())) == place.Name) {
        path = entry.path();
        break;
      }
    }
    if (path.empty()) return {};
    status = fs::status(path, error);
    if (!fs::exists(status)) return {};
  }
  TSeen seen;
  seen.Exists = true;
  // Storing the kind means a file replaced by a folder counts as changed even when its time and
  // size stay the same.
  seen.Kind = static_cast<uint64_t>(status.type());
  if (fs::is_regular_file(status)) seen.Size = fs::file_size(path, error);
  seen.Modified = LastWriteTime(Utf8FromPath(path));
  return seen;
}

void TFileWatch::Watch(const std::vector<std::string>& files) {
  files_ = files;
  seen_.clear();
  if (kernel_) {
    kernel_->Arm(files_);
    return;
  }
  // This baseline makes the first Changed report only what differs from the state at Watch.
  for (const std::string& file : files_) seen_[file] = Look(file);
}

std::set<std::string> TFileWatch::Changed() {
  std::set<std::string> changed;
  if (kernel_) {
    kernel_->Collect(files_, changed);
    return changed;
  }
  for (const std::string& file : files_) {
    const TSeen now = Look(file);
    // Under polling every watched file was stored by Watch, so this finds the earlier snapshot
    // rather than making an empty one.
    TSeen& before = seen_[file];
    if (!(now == before)) changed.insert(file);
    before = now;
  }
  return changed;
}

}  // namespace platform
