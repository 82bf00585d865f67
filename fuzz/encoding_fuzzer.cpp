// Story file bytes -> the encoding detector -> the lines as the player reads them.
//
// Input: the whole story file. What counts as a finding, besides a crash or a leak:
// - a file that is valid Shift-JIS (and has no byte-order mark) is read as anything but
//   Shift-JIS or, when it is valid UTF-8 too, UTF-8 said to be valid Shift-JIS as well;
// - a file read as Shift-JIS comes in other than byte for byte as the plain reader gives it;
// - a converted line holds anything but characters of code page 932, characters beyond it in
//   their form (BeyondShiftJis.h) and marks, more marks than the file's line has bytes, or a
//   count of marks that disagrees with the line;
// - a file said to seem UTF-16 or UTF-32 that holds no NUL byte, is not of whole units, or is
//   said to have a mark it does not begin with (or UTF-16's mark, with which it is read as such).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCommon.h"
#include "platform/common/Errors.h"
#include "platform/files/TextFile.h"
#include "platform/text/BeyondShiftJis.h"
#include "platform/text/Cp932.h"
#include "platform/text/TextEncoding.h"

namespace {

bool IsValidCp932(const std::string& text) {
  return platform::Cp932ToUtf8(text).find(platform::kUtf8Replacement) == std::string::npos;
}

std::vector<std::string> Lines(const std::string& path, bool detect,
                               std::vector<platform::TLineMarks>* marks = nullptr) {
  platform::TTextFileReader reader(path);
  if (detect) reader.DetectEncoding();
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) {
    lines.push_back(line);
    if (marks != nullptr) marks->push_back(reader.Marks());
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const platform::TEncodingFound found = platform::DetectTextEncoding(file);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool hasMark = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
                       bytes.starts_with("\xFE\xFF");
  FUZZ_CHECK(found.ByteOrderMark == hasMark);
  if (!hasMark && IsValidCp932(bytes) && found.Encoding != platform::TTextEncoding::ShiftJis) {
    FUZZ_CHECK(found.Encoding == platform::TTextEncoding::Utf8 && found.AlsoShiftJis);
  }
  using platform::TSeemingEncoding;
  if (found.Seems != TSeemingEncoding::None) {
    const bool utf32 =
        found.Seems == TSeemingEncoding::Utf32Le || found.Seems == TSeemingEncoding::Utf32Be;
    FUZZ_CHECK(bytes.find('\0') != std::string::npos);
    FUZZ_CHECK(size % (utf32 ? 4 : 2) == 0);
    if (found.SeemsMarked) {
      FUZZ_CHECK(bytes.starts_with(found.Seems == TSeemingEncoding::Utf32Le
                                       ? std::string("\xFF\xFE\0\0", 4)
                                       : std::string("\0\0\xFE\xFF", 4)));
    } else {
      FUZZ_CHECK(!hasMark);
    }
  }

  const std::string path = fuzz::TScratchFolder::Write("story.txt", data, size);
  std::vector<platform::TLineMarks> marks;
  try {
    const std::vector<std::string> read = Lines(path, true, &marks);
    if (found.Encoding == platform::TTextEncoding::ShiftJis) {
      FUZZ_CHECK(read == Lines(path, false));
      return 0;
    }
    // Converted: every byte is part of a character of code page 932, or a mark; and marks were
    // counted, one for each.
    for (std::size_t i = 0; i < read.size(); ++i) {
      std::string unmarked;
      std::size_t count = 0;
      const std::string& line = read[i];
      for (std::size_t at = 0; at < line.size();) {
        if (platform::BeyondShiftJisAt(line, at) != 0) {
          unmarked += '?';
          at += platform::kBeyondShiftJisSize;
        } else if (line[at] == platform::kNoShiftJisMark) {
          ++count;
          unmarked += '?';
          ++at;
        } else {
          unmarked += line[at++];
        }
      }
      FUZZ_CHECK(IsValidCp932(unmarked));
      FUZZ_CHECK(count == marks[i].Count);
      FUZZ_CHECK(count <= size);
      if (count > 0) FUZZ_CHECK(marks[i].Column >= 1 && !marks[i].Bytes.empty());
    }
  } catch (const platform::EInOutError&) {
    // A file beyond a limit.
  }
  return 0;
}
