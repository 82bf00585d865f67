#pragma once
// The system's own way of telling that files changed, behind TFileWatch (FileWatch.h), one per
// operating system: platform/linux asks inotify; platform/windows has none, and its files are
// polled.

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {

// Text with ASCII letters in lower case: the story's names are looked up without letter case.
std::string FoldedName(const std::string& text);

// A watched file's folder and name (UTF-8), lexically, with letter case folded; "." for the
// working folder.
struct TWatchedPlace {
  std::string Folder;
  std::string Name;
};
TWatchedPlace WatchedPlaceOf(const std::string& file);

class TFileWatchKernel {
 public:
  virtual ~TFileWatchKernel() = default;
  // Files (as TFileWatch::Watch has them) are watched from now on; those watched before may go
  // on being watched, as long as what they tell matches no file asked for.
  virtual void Arm(const std::vector<std::string>& files) = 0;
  // Adds to Changed those of Files that changed since the last call, without waiting.
  virtual void Collect(const std::vector<std::string>& files, std::set<std::string>& changed) = 0;
};

// Null where the system has no way of its own, or cannot give one now.
std::unique_ptr<TFileWatchKernel> MakeFileWatchKernel();

}  // namespace platform
