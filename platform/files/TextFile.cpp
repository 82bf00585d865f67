#include "platform/files/TextFile.h"

#include <cstring>
#include <filesystem>

#include "platform/common/Errors.h"
#include "platform/files/FileNames.h"
#include "platform/files/FileSystem.h"
#include "platform/files/StoryArchive.h"
#include "platform/files/Utf8Path.h"
#include "platform/text/Cp932.h"
#include "platform/text/ShiftJis.h"

namespace platform {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;

}  // namespace

bool FileExists(const std::string& name) {
  return IsRegularFile(NativeFileName(name));
}

std::string CurrentFolder() {
  if (const TArchiveMount mount = MountedArchive(); mount.Archive) {
    const std::string& zip = mount.Archive->Name();
    return Utf8ToCp932(mount.Inside.empty() ? zip : zip + "/" + mount.Inside);
  }
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string(".") : Utf8ToCp932(Utf8FromPath(folder));
}

TTextFileReader::TTextFileReader(const std::string& fileName, TTextLimits limits)
    : displayName_(DisplayFileName(fileName)), limits_(limits), buffer_(kBufferSize) {
  file_ = std::make_unique<TInputFile>(
      NativeFileName(fileName), TInputFile::TWording{displayName_ + ": cannot open the file: ",
                                                     displayName_ + ": cannot read the file: "});
  if (file_->Size() > limits_.FileBytes) {
    throw EInOutError(displayName_ + ": the file is " + std::to_string(file_->Size()) +
                      " bytes; a story file may have at most " + BytesInWords(limits_.FileBytes));
  }
}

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

TEncodingFound TTextFileReader::DetectEncoding() {
  // The whole file at once: whether it is UTF-8 depends on its last byte as much as its first.
  // It holds no more than Limits.FileBytes, checked when it was opened.
  std::vector<char> all(buffer_.begin() + static_cast<std::ptrdiff_t>(next_),
                        buffer_.begin() + static_cast<std::ptrdiff_t>(end_));
  std::size_t got = all.size();
  // Room beyond the size: reading on to the end says whether the file holds more (a whole
  // block, since some system files refuse reads of odd lengths).
  all.resize(got + static_cast<std::size_t>(file_->Size()) + 4096);
  while (std::size_t read = file_->Read(all.data() + got, all.size() - got)) {
    got += read;
    if (got == all.size()) all.resize(all.size() + kBufferSize);
  }
  all.resize(got);
  buffer_ = std::move(all);
  next_ = 0;
  end_ = buffer_.size();
  ended_ = true;
  encoding_ = DetectTextEncoding(
      std::span(reinterpret_cast<const uint8_t*>(buffer_.data()), buffer_.size()));
  next_ = ByteOrderMarkSize(encoding_);
  if (encoding_.Encoding != TTextEncoding::ShiftJis) {
    converter_ = std::make_unique<TLineConverter>(encoding_.Encoding);
  }
  return encoding_;
}

void TTextFileReader::TooLong() const {
  throw EInOutError(displayName_ + ":" + std::to_string(lineNumber_) +
                    ": the line is too long; a line may have at most " +
                    BytesInWords(limits_.LineBytes));
}

bool TTextFileReader::ReadLine(std::string& line) {
  if (converter_) {
    const bool read =
        encoding_.Encoding == TTextEncoding::Utf8 ? ReadBytesLine(raw_) : ReadLine16(raw_);
    line.clear();
    marks_ = TLineMarks{};
    if (read) {
      converter_->Convert(std::span(reinterpret_cast<const uint8_t*>(raw_.data()), raw_.size()),
                          line, &marks_);
    }
    return read;
  }
  return ReadBytesLine(line);
}

bool TTextFileReader::ReadLine16(std::string& line) {
  line.clear();
  const bool bigEndian = encoding_.Encoding == TTextEncoding::Utf16Be;
  const auto unit = [&](std::size_t at) {
    const auto first = static_cast<unsigned char>(buffer_[at]);
    const auto second = static_cast<unsigned char>(buffer_[at + 1]);
    return bigEndian ? first << 8 | second : second << 8 | first;
  };
  if (next_ >= end_ || (next_ + 1 < end_ && unit(next_) == kCtrlZ)) {
    next_ = end_;
    return false;
  }
  ++lineNumber_;
  // The whole file is in the buffer. A line runs to the next LF; CRs are left out; a byte left
  // over at the end (half a character) stays in the last line.
  while (next_ < end_) {
    if (next_ + 1 >= end_) {
      line.push_back(buffer_[next_++]);
      break;
    }
    const int character = unit(next_);
    next_ += 2;
    if (character == '\n') break;
    if (character != '\r') line.append(buffer_.data() + next_ - 2, 2);
  }
  if (line.size() > limits_.LineBytes) TooLong();
  return true;
}

bool TTextFileReader::ReadBytesLine(std::string& line) {
  line.clear();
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
    if (line.size() > limits_.LineBytes) TooLong();
    next_ += length;
    if (lf) {
      ++next_;
      return true;
    }
    if (!Fill()) return true;
  }
}

}  // namespace platform
