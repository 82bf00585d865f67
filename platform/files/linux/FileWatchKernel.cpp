#include "platform/files/FileWatchKernel.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Whether Folder is Ancestor or lies inside it (both folded, lexical).
bool Within(const std::string& folder, const std::string& ancestor) {
  return folder == ancestor ||
         (folder.size() > ancestor.size() && folder.starts_with(ancestor) &&
          folder[ancestor.size()] == '/') ||
         (ancestor == "." && !folder.starts_with("/") && !folder.starts_with(".."));
}

// inotify: watching costs nothing until something changes, and a poll is one read that does not
// wait. One descriptor for the whole watch, so that no change made while the files are renewed
// is missed.
class TInotify : public TFileWatchKernel {
 public:
  explicit TInotify(int descriptor) : descriptor_(descriptor) {}
  ~TInotify() override { ::close(descriptor_); }
  TInotify(const TInotify&) = delete;
  TInotify& operator=(const TInotify&) = delete;

  // Watches the folder of every file and the folder above it, so that a folder made, removed or
  // replaced is seen as well. Folders that do not exist are left out; the one above them tells
  // when they come. Watches are only added, so that no change made meanwhile is missed; a folder
  // watched already keeps its watch, and watches of folders no file is in any more stay (what
  // they tell matches no file).
  void Arm(const std::vector<std::string>& files) override {
    constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                               IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    for (const std::string& file : files) {
      const fs::path folder = fs::path(file).lexically_normal().parent_path();
      for (const fs::path& watched : {folder, folder.parent_path()}) {
        const std::string name = watched.empty() ? "." : watched.string();
        const int watch = inotify_add_watch(descriptor_, name.c_str(), kMask);
        if (watch >= 0) folders_[watch] = FoldedName(name);
        if (watched.empty()) break;  // the working folder: nothing above it is watched
      }
    }
  }

  void Collect(const std::vector<std::string>& files, std::set<std::string>& changed) override {
    bool rearm = false;
    // Events of a folder (Folder folded), about an entry in it (Name folded, or empty for the
    // folder itself).
    const auto affect = [&](const std::string& folder, const std::string& name) {
      const std::string entry =
          name.empty() ? folder : (folder == "." ? name : folder + "/" + name);
      for (const std::string& file : files) {
        const TWatchedPlace place = WatchedPlaceOf(file);
        const std::string path = place.Folder == "." ? place.Name : place.Folder + "/" + place.Name;
        if (path == entry || Within(place.Folder, entry)) changed.insert(file);
        // A folder on a file's way made, removed or replaced: watch it afresh.
        if (place.Folder != folder && Within(place.Folder, entry)) rearm = true;
      }
    };
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
      if (got <= 0) break;  // EAGAIN: nothing more now
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & IN_Q_OVERFLOW) != 0) {
          changed.insert(files.begin(), files.end());
          rearm = true;
          continue;
        }
        const auto folder = folders_.find(event->wd);
        if (folder == folders_.end()) continue;
        if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
          affect(folder->second, "");
          // The folder is gone (or moved): its watch ends, and a folder made in its place gets
          // a watch of its own.
          if ((event->mask & IN_IGNORED) != 0) folders_.erase(folder);
          rearm = true;
          continue;
        }
        if (event->len > 0) affect(folder->second, FoldedName(event->name));
      }
    }
    if (rearm) Arm(files);
  }

 private:
  int descriptor_;
  std::map<int, std::string> folders_;  // watch -> folder (folded), as the files name it
};

}  // namespace

std::unique_ptr<TFileWatchKernel> MakeFileWatchKernel() {
  const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor < 0) return nullptr;  // no instance to be had: the files are polled
  return std::make_unique<TInotify>(descriptor);
}

}  // namespace platform
