#include "platform/FileWatch.h"

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace platform {

namespace {

namespace fs = std::filesystem;

std::string Folded(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return folded;
}

// A file's folder and name, lexically, with letter case folded.
struct TPlace {
  std::string Folder;  // "." for the working folder
  std::string Name;
};

TPlace PlaceOf(const std::string& file) {
  const fs::path path = fs::path(file).lexically_normal();
  std::string folder = path.parent_path().string();
  return {Folded(folder.empty() ? "." : folder), Folded(path.filename().string())};
}

// Whether Folder is Ancestor or lies inside it (both folded, lexical).
bool Within(const std::string& folder, const std::string& ancestor) {
  return folder == ancestor ||
         (folder.size() > ancestor.size() && folder.starts_with(ancestor) &&
          folder[ancestor.size()] == '/') ||
         (ancestor == "." && !folder.starts_with("/") && !folder.starts_with(".."));
}

}  // namespace

#ifdef __linux__
struct TFileWatch::TKernel {
  int descriptor = -1;
  std::map<int, std::string> folders;  // watch -> folder (folded), as the files name it

  TKernel() = default;
  ~TKernel() { Close(); }
  TKernel(const TKernel&) = delete;
  TKernel& operator=(const TKernel&) = delete;

  void Close() {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    folders.clear();
  }

  // Watches the folder of every file and the folder above it, so that a folder made, removed or
  // replaced is seen as well. Folders that do not exist are left out; the one above them tells
  // when they come. Watches are only added, on the same descriptor, so that no change made
  // meanwhile is missed; a folder watched already keeps its watch.
  void Arm(const std::vector<std::string>& files) {
    if (descriptor < 0) descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) return;
    constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                               IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    for (const std::string& file : files) {
      const fs::path folder = fs::path(file).lexically_normal().parent_path();
      for (const fs::path& watched : {folder, folder.parent_path()}) {
        const std::string name = watched.empty() ? "." : watched.string();
        const int watch = inotify_add_watch(descriptor, name.c_str(), kMask);
        if (watch >= 0) folders[watch] = Folded(name);
        if (watched.empty()) break;  // the working folder: nothing above it is watched
      }
    }
  }
};
#else
struct TFileWatch::TKernel {};
#endif

TFileWatch::TFileWatch(TWay way) : way_(way) {
#ifdef __linux__
  if (way_ == TWay::Kernel) kernel_ = std::make_unique<TKernel>();
#else
  way_ = TWay::Polling;
#endif
}

TFileWatch::~TFileWatch() = default;

TFileWatch::TSeen TFileWatch::Look(const std::string& file) {
  // Through std::filesystem, so that polling works wherever the kernel's way is missing.
  std::error_code error;
  fs::path path = file;
  fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) {
    // The name in another case of letters: the first entry of its folder that matches so.
    const TPlace place = PlaceOf(file);
    const fs::path folder = path.lexically_normal().parent_path();
    path.clear();
    for (const auto& entry :
         fs::directory_iterator(folder.empty() ? fs::path(".") : folder, error)) {
      if (Folded(entry.path().filename().string()) == place.Name) {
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
  seen.Kind = static_cast<uint64_t>(status.type());
  if (fs::is_regular_file(status)) seen.Size = fs::file_size(path, error);
  seen.Modified = static_cast<int64_t>(fs::last_write_time(path, error).time_since_epoch().count());
  return seen;
}

void TFileWatch::Watch(const std::vector<std::string>& files) {
  files_ = files;
  seen_.clear();
#ifdef __linux__
  if (kernel_) {
    // Watches of folders no file is in any more stay; what they tell matches no file.
    kernel_->Arm(files_);
    return;
  }
#endif
  for (const std::string& file : files_) seen_[file] = Look(file);
}

std::set<std::string> TFileWatch::Changed() {
  std::set<std::string> changed;
#ifdef __linux__
  if (kernel_) {
    if (kernel_->descriptor < 0) return changed;
    bool rearm = false;
    // Events of a folder (Folder folded), about an entry in it (Name folded, or empty for the
    // folder itself).
    const auto affect = [&](const std::string& folder, const std::string& name) {
      const std::string entry =
          name.empty() ? folder : (folder == "." ? name : folder + "/" + name);
      for (const std::string& file : files_) {
        const TPlace place = PlaceOf(file);
        const std::string path = place.Folder == "." ? place.Name : place.Folder + "/" + place.Name;
        if (path == entry || Within(place.Folder, entry)) changed.insert(file);
        // A folder on a file's way made, removed or replaced: watch it afresh.
        if (place.Folder != folder && Within(place.Folder, entry)) rearm = true;
      }
    };
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t got = ::read(kernel_->descriptor, buffer, sizeof buffer);
      if (got <= 0) break;  // EAGAIN: nothing more now
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & IN_Q_OVERFLOW) != 0) {
          changed.insert(files_.begin(), files_.end());
          rearm = true;
          continue;
        }
        const auto folder = kernel_->folders.find(event->wd);
        if (folder == kernel_->folders.end()) continue;
        if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
          affect(folder->second, "");
          // The folder is gone (or moved): its watch ends, and a folder made in its place gets
          // a watch of its own.
          if ((event->mask & IN_IGNORED) != 0) kernel_->folders.erase(folder);
          rearm = true;
          continue;
        }
        if (event->len > 0) affect(folder->second, Folded(event->name));
      }
    }
    if (rearm) kernel_->Arm(files_);
    return changed;
  }
#endif
  for (const std::string& file : files_) {
    const TSeen now = Look(file);
    TSeen& before = seen_[file];
    if (!(now == before)) changed.insert(file);
    before = now;
  }
  return changed;
}

}  // namespace platform
