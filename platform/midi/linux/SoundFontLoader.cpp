/*
 * A FluidSynth SoundFont loader whose file callbacks open only names that start with one of two
 * markers: a subset name carries the program digits, ':' and a path, and a whole name carries just
 * the path. Open checks that the path is a regular file, opened without blocking, and for a subset
 * name wraps it in a TSoundFontSubset cut down to those programs. Read, Seek and Tell then move
 * one cursor over either the cut-down bytes or the whole file. The close callback deletes the
 * object. Names without a marker get null, so the loaders after this one are tried.
 */
#include "platform/midi/linux/SoundFontLoader.h"
#include "platform/midi/linux/FluidSynthLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace platform {
namespace {

// No path begins with a control character; the programs follow as 128 digits, 0 or 1, the
// highest program first, then ':' and the path.
constexpr std::string_view kMarker = "\x01subset:";
// The whole SoundFont at the path that follows, read through the same checked file.
constexpr std::string_view kWholeMarker = "\x01whole:";

// One object per handle FluidSynth holds. Size() is the cut-down size when subset_ is set and the
// file's size otherwise, and position_ stays within 0 to Size().
class TSoundFontFile {
 public:
  static TSoundFontFile* Open(const char* name) {
    const std::string_view text(name);
    if (text.substr(0, kWholeMarker.size()) == kWholeMarker) {
      try {
        return new TSoundFontFile(std::string(text.substr(kWholeMarker.size())));
      } catch (const std::exception&) {
        return nullptr;
      }
    }
    if (text.substr(0, kMarker.size()) != kMarker) return nullptr;
    const std::string_view rest = text.substr(kMarker.size());
    const size_t digits = TPrograms().size();
    // The rest must be exactly TPrograms().size() digits followed by ':'. A shorter string, or one
    // without ':' at that place, is not a subset name.
    if (rest.size() <= digits || rest[digits] != ':') return nullptr;
    try {
      // A bad digit, a file that cannot be opened or a SoundFont that cannot be cut throws, and
      // the name then yields null.
      const TPrograms programs{std::string(rest.substr(0, digits))};
      auto file = std::make_unique<TSoundFontFile>(std::string(rest.substr(digits + 1)));
      file->Cut(programs);
      return file.release();
    } catch (const std::exception&) {
      return nullptr;  // the whole file is loaded by the loader after this one
    }
  }

  explicit TSoundFontFile(const std::string& path) {
    // Without waiting, and only a regular file: FluidSynth opens a SoundFont again for each preset
    // it loads, from the window's thread or the audio thread, and a named pipe put in its place
    // meanwhile would block that thread for good.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("cannot open");
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd_);
      throw std::runtime_error("not a file");
    }
    fileSize_ = static_cast<uint64_t>(info.st_size);
  }
  ~TSoundFontFile() { close(fd_); }
  TSoundFontFile(const TSoundFontFile&) = delete;
  TSoundFontFile& operator=(const TSoundFontFile&) = delete;

  int Read(void* buffer, fluid_long_long_t count) {
    // Reads past the end fail before anything is read. With a Size of 1000 and position_ at 990, a
    // count of 20 fails and position_ stays at 990.
    if (count < 0 || static_cast<uint64_t>(count) > Size() - position_) return FLUID_FAILED;
    try {
      const std::span<uint8_t> out{static_cast<uint8_t*>(buffer), static_cast<size_t>(count)};
      if (subset_) {
        subset_->Read(position_, out, ReadAt());
      } else {
        ReadAt()(position_, out);
      }
    } catch (const std::exception&) {
      return FLUID_FAILED;
    }
    // The cursor advances only after the whole count has been read.
    position_ += static_cast<uint64_t>(count);
    return FLUID_OK;
  }

  int Seek(fluid_long_long_t offset, int origin) {
    const auto size = static_cast<fluid_long_long_t>(Size());
    fluid_long_long_t base = 0;
    if (origin == SEEK_CUR) base = static_cast<fluid_long_long_t>(position_);
    if (origin == SEEK_END) base = size;
    // Any origin other than SEEK_CUR or SEEK_END counts from 0. The result must land within 0 to
    // size: at 990 of 1000, SEEK_CUR with offset 20 fails, while offset -990 gives 0.
    if (offset < -base || offset > size - base) return FLUID_FAILED;
    position_ = static_cast<uint64_t>(base + offset);
    return FLUID_OK;
  }

  fluid_long_long_t Tell() const { return static_cast<fluid_long_long_t>(position_); }

 private:
  uint64_t Size() const { return subset_ ? subset_->Size() : fileSize_; }

  // This needs fileSize_, which the constructor has already set.
  void Cut(const TPrograms& programs) { subset_.emplace(ReadAt(), fileSize_, programs); }

  TReadAt ReadAt() const {
    return [fd = fd_](uint64_t offset, std::span<uint8_t> out) {
      while (!out.empty()) {
        // pread may return fewer bytes than asked for, so the loop continues from where it
        // stopped. EINTR is retried, and 0 (end of file) or an error throws.
        const ssize_t n = pread(fd, out.data(), out.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("cannot read the SoundFont");
        out = out.subspan(static_cast<size_t>(n));
        offset += static_cast<uint64_t>(n);
      }
    };
  }

  int fd_ = -1;
  uint64_t fileSize_ = 0;
  uint64_t position_ = 0;
  std::optional<TSoundFontSubset> subset_;
};

TSoundFontFile* Handle(void* handle) {
  return static_cast<TSoundFontFile*>(handle);
}

}  // namespace

std::string SubsetName(const std::string& path, const TPrograms& programs) {
  // to_string writes the highest program first, which is the order that Open's TPrograms string
  // constructor reads back.
  return std::string(kMarker) + programs.to_string() + ":" + path;
}

std::string WholeName(const std::string& path) {
  return std::string(kWholeMarker) + path;
}

fluid_sfloader_t* NewSubsetLoader(fluid_settings_t* settings) {
  fluid_sfloader_t* loader = Fluid().new_fluid_defsfloader(settings);
  if (loader == nullptr) return nullptr;
  Fluid().fluid_sfloader_set_callbacks(
      loader, [](const char* name) -> void* { return TSoundFontFile::Open(name); },
      [](void* buffer, fluid_long_long_t count, void* handle) {
        return Handle(handle)->Read(buffer, count);
      },
      [](void* handle, fluid_long_long_t offset, int origin) {
        return Handle(handle)->Seek(offset, origin);
      },
      [](void* handle) { return Handle(handle)->Tell(); },
      [](void* handle) {
        delete Handle(handle);
        return FLUID_OK;
      });
  return loader;
}

}  // namespace platform
