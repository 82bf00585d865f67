#pragma once
// Telling when files change on disk, for an author who edits a story while it plays.
//
// On Linux the kernel tells (inotify): watching costs nothing until something changes, and a
// poll is one read that does not wait. Elsewhere each poll compares the files' times, sizes and
// kinds with what they were. Either way a file counts as changed when it is written, replaced
// (as editors save: a new file renamed over the old one), removed, made, or turned into
// something else, and also when a folder on its way is: a dat folder deleted and made again
// changes every file in it.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {

class TFileWatchKernel;  // the system's own way (platform/linux: inotify)

class TFileWatch {
 public:
  enum class TWay { Kernel, Polling };

  // Kernel where the system has it (Linux) and can give it now, else Polling; Polling on
  // request.
  explicit TFileWatch(TWay way = TWay::Kernel);
  ~TFileWatch();
  TFileWatch(const TFileWatch&) = delete;
  TFileWatch& operator=(const TFileWatch&) = delete;

  // The files to watch from now on, in place of those before: names as the file system has
  // them, absolute or relative to the working folder. Files that do not exist (yet) are
  // watched as well. Letter case is ignored, as the story's names are looked up without it.
  void Watch(const std::vector<std::string>& files);

  // The watched files that changed since the last call (as given to Watch), without waiting.
  std::set<std::string> Changed();

  TWay Way() const { return way_; }

 private:
  struct TSeen {  // what polling saw of a file
    bool Exists = false;
    uint64_t Kind = 0;
    uint64_t Size = 0;
    int64_t Modified = 0;  // in the file system's own units
    bool operator==(const TSeen&) const = default;
  };
  static TSeen Look(const std::string& file);

  TWay way_;
  std::vector<std::string> files_;
  std::unique_ptr<TFileWatchKernel> kernel_;  // null: polling
  std::map<std::string, TSeen> seen_;
};

}  // namespace platform
