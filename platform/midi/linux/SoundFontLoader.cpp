#include "platform/midi/linux/SoundFontLoader.h"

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

class TSubsetFile {
 public:
  static TSubsetFile* Open(const char* name) {
    const std::string_view text(name);
    if (text.substr(0, kMarker.size()) != kMarker) return nullptr;
    const std::string_view rest = text.substr(kMarker.size());
    const size_t digits = TPrograms().size();
    if (rest.size() <= digits || rest[digits] != ':') return nullptr;
    try {
      const TPrograms programs{std::string(rest.substr(0, digits))};
      auto file = std::make_unique<TSubsetFile>(std::string(rest.substr(digits + 1)));
      file->Cut(programs);
      return file.release();
    } catch (const std::exception&) {
      return nullptr;  // the whole file is loaded by the loader after this one
    }
  }

  explicit TSubsetFile(const std::string& path) {
    // Without waiting: a named pipe is left to FluidSynth's own loader, which reads it as before.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("cannot open");
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd_);
      throw std::runtime_error("not a file");
    }
    fileSize_ = static_cast<uint64_t>(info.st_size);
  }
  ~TSubsetFile() { close(fd_); }
  TSubsetFile(const TSubsetFile&) = delete;
  TSubsetFile& operator=(const TSubsetFile&) = delete;

  int Read(void* buffer, fluid_long_long_t count) {
    if (count < 0 || static_cast<uint64_t>(count) > subset_->Size() - position_) {
      return FLUID_FAILED;
    }
    try {
      subset_->Read(position_, {static_cast<uint8_t*>(buffer), static_cast<size_t>(count)},
                    ReadAt());
    } catch (const std::exception&) {
      return FLUID_FAILED;
    }
    position_ += static_cast<uint64_t>(count);
    return FLUID_OK;
  }

  int Seek(fluid_long_long_t offset, int origin) {
    const auto size = static_cast<fluid_long_long_t>(subset_->Size());
    fluid_long_long_t base = 0;
    if (origin == SEEK_CUR) base = static_cast<fluid_long_long_t>(position_);
    if (origin == SEEK_END) base = size;
    if (offset < -base || offset > size - base) return FLUID_FAILED;
    position_ = static_cast<uint64_t>(base + offset);
    return FLUID_OK;
  }

  fluid_long_long_t Tell() const { return static_cast<fluid_long_long_t>(position_); }

 private:
  void Cut(const TPrograms& programs) { subset_.emplace(ReadAt(), fileSize_, programs); }

  TReadAt ReadAt() const {
    return [fd = fd_](uint64_t offset, std::span<uint8_t> out) {
      while (!out.empty()) {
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

TSubsetFile* Handle(void* handle) {
  return static_cast<TSubsetFile*>(handle);
}

}  // namespace

std::string SubsetName(const std::string& path, const TPrograms& programs) {
  return std::string(kMarker) + programs.to_string() + ":" + path;
}

fluid_sfloader_t* NewSubsetLoader(fluid_settings_t* settings) {
  fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
  if (loader == nullptr) return nullptr;
  fluid_sfloader_set_callbacks(
      loader, [](const char* name) -> void* { return TSubsetFile::Open(name); },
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
