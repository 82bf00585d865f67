#pragma once
// Reading text files line by line, as story files are read.
//
// File names are given as the program writes them (Shift-JIS, '\' between folders); errors name
// the file in the form messages show it (DisplayFileName).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/InputFile.h"
#include "platform/text/TextEncoding.h"

namespace platform {

// True when Name is an existing file; a folder, or a name that cannot exist here, is not one.
bool FileExists(const std::string& name);

// The working folder, where relative names are looked up, as messages show it (Shift-JIS).
std::string CurrentFolder();

// The largest story file read (16 MiB), checked from the file's size before it is read. A story
// holds at most 9,999 lines; at a generous 200 bytes a line that is 2 MB.
inline constexpr uint64_t MaxStoryBytes = uint64_t{16} << 20;
// The longest line (4 MiB). A line shows in a window 320 pixels wide, so a line of a few hundred
// bytes is already long; lines of a megabyte play as any other.
inline constexpr std::size_t MaxStoryLineBytes = std::size_t{4} << 20;

struct TTextLimits {
  uint64_t FileBytes = MaxStoryBytes;
  std::size_t LineBytes = MaxStoryLineBytes;
};

// Yields the lines of a text file:
// - a line ends at LF; a CR is never part of a line (with the LF after it, it is part of the line
//   end; a CR on its own is dropped);
// - the last line needs no line end, and a file that ends with a line end has no empty line after
//   it;
// - a Ctrl-Z (0x1A) as the first byte of a line ends the file; anywhere else it is an ordinary
//   byte, as is NUL;
// - a file or a line longer than its limit is refused, with a message naming the limit.
class TTextFileReader {
 public:
  // Raises EInOutError naming the file when it cannot be opened, is no regular file, or is
  // larger than Limits.FileBytes.
  explicit TTextFileReader(const std::string& fileName, TTextLimits limits = {});

  // The next line, without its line end. False at the end of the file, with Line emptied.
  // Raises EInOutError naming the file when reading fails, the file holds more than its size
  // said when it was opened, or the line is longer than Limits.LineBytes (naming the line).
  bool ReadLine(std::string& line);

  // For story files, called before the first ReadLine: reads the whole file and decides its
  // encoding (TextEncoding.h). From then on every line comes in Shift-JIS whatever the file
  // holds; without the call lines are the file's bytes as they stand. The rules of lines apply
  // to the file's own characters: a UTF-16 file ends its lines at the character LF, its byte-
  // order mark is no part of the first line, and the line limit counts the file's bytes.
  TEncodingFound DetectEncoding();
  // What the line ReadLine gave last had to show as marks (nothing for a Shift-JIS file).
  const TLineMarks& Marks() const { return marks_; }

 private:
  // Refills the buffer when it is used up; false at the end of the file.
  bool Fill();
  // ReadLine for files of one-byte line ends: the bytes as they stand.
  bool ReadBytesLine(std::string& line);
  // ReadLine for UTF-16 files, whose line ends and Ctrl-Z are characters of two bytes.
  bool ReadLine16(std::string& line);
  void TooLong() const;

  std::string displayName_;
  TTextLimits limits_;
  std::unique_ptr<TInputFile> file_;
  int64_t lineNumber_ = 0;  // of the line ReadLine reads
  std::vector<char> buffer_;
  std::size_t next_ = 0;  // first unread byte in buffer_
  std::size_t end_ = 0;   // one past the last valid byte in buffer_
  bool ended_ = false;    // end of file, or a Ctrl-Z at the start of a line, was reached

  TEncodingFound encoding_;
  std::unique_ptr<TLineConverter> converter_;  // for a file that is not Shift-JIS
  std::string raw_;                            // a line as the file holds it, before converting
  TLineMarks marks_;
};

}  // namespace platform
