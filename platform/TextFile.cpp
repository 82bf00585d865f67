/*
 * Reads a story file line by line through one 64 KiB buffer, refilling it from the input file
 * whenever a line runs past its end. It also answers whether a file exists and what the current
 * folder is. The reader refuses a file or a line over its limits with EInOutError naming the file
 * (and the line). A Ctrl-Z at the start of a line ends the text, and once ReadLine has returned
 * false it keeps returning false.
 */
#include "platform/TextFile.h"

#include <cstring>
#include <filesystem>

#include "platform/Cp932.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/ShiftJis.h"
#include "platform/Utf8Path.h"

namespace platform {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;

}  // namespace

// Only regular files count, so a folder of that name gives false.
bool FileExists(const std::string& name) {
  return IsRegularFile(NativeFileName(name));
}

std::string CurrentFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  // A current folder the system cannot report is taken as "." rather than raising.
  return error ? std::string(".") : Utf8ToCp932(Utf8FromPath(folder));
}

TTextFileReader::TTextFileReader(const std::string& fileName, TTextLimits limits)
    : displayName_(DisplayFileName(fileName)), limits_(limits), buffer_(kBufferSize) {
  file_ = std::make_unique<TInputFile>(
      NativeFileName(fileName), TInputFile::TWording{displayName_ + ": cannot open the file: ",
                                                     displayName_ + ": cannot read the file: "});
  // The size is checked before any byte is read, so an oversized file fails at once.
  if (file_->Size() > limits_.FileBytes) {
    throw EInOutError(displayName_ + ": the file is " + std::to_string(file_->Size()) +
                      " bytes; a story file may have at most " + BytesInWords(limits_.FileBytes));
  }
}

// Returns true while unread bytes remain, loading the next chunk only when the buffer is used up.
// ended_ stays set after a zero-byte read, so the file is never read again.
bool TTextFileReader::Fill() {
  if (next_ < end_) return true;
  if (ended_) return false;
  next_ = 0;
  end_ = file_->Read(buffer_.data(), buffer_.size());
  if (end_ == 0) {
    ended_ = true;
    return false;
  }
  return true;
}

bool TTextFileReader::ReadLine(std::string& line) {
  line.clear();
  // An empty file, a finished file or a Ctrl-Z as a line's first byte all end the text. Setting
  // next_ to end_ makes every later call return false too.
  if (!Fill() || buffer_[next_] == kCtrlZ) {
    ended_ = true;
    next_ = end_;
    return false;
  }
  ++lineNumber_;
  // The line runs to the next LF, possibly across several buffer loads; CRs are left out.
  for (;;) {
    const char* start = buffer_.data() + next_;
    const std::size_t available = end_ - next_;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t length = lf ? static_cast<std::size_t>(lf - start) : available;
    for (std::size_t i = 0; i < length;) {
      const auto* cr = static_cast<const char*>(std::memchr(start + i, '\r', length - i));
      const std::size_t stop = cr ? static_cast<std::size_t>(cr - start) : length;
      line.append(start + i, stop - i);
      i = stop + 1;
    }
    // Checked after each buffer load, so an overlong line is refused before the rest of it is
    // read.
    if (line.size() > limits_.LineBytes) {
      throw EInOutError(displayName_ + ":" + std::to_string(lineNumber_) +
                        ": the line is too long; a line may have at most " +
                        BytesInWords(limits_.LineBytes));
    }
    next_ += length;
    if (lf) {
      ++next_;
      return true;
    }
    // A last line without an LF is still returned. For "a\r\nb" the calls give "a", then "b", then
    // false, and a file ending in LF gives no empty line after it.
    if (!Fill()) return true;
  }
}

}  // namespace platform
