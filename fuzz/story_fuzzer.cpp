// Story bytes -> loading (plain or scrambled) -> up to a few hundred steps.
//
// Input: byte 0 chooses how the story is read (bit 0: scrambled; bits 1-2: lines per page, 1 to
// 4; the program itself reads plain with one line per page), the rest is the story file. Errors
// a step raises are the engine's way of reporting a bad story and are expected; what counts as a
// finding is a crash, a hang, a leak, an error of a kind nobody should throw, or a broken rule
// of page delivery.
//
// Two more surfaces are checked on the same bytes:
// - every line delivered, made printable as --trace prints it, is valid UTF-8 without control
//   characters (TAB aside), and unchanged when it held none;
// - the file read with small limits (bits 3-6 of byte 0: a line of at most 1 to 61 bytes; bit 7:
//   a file of at most half its size) gives the lines an unlimited read gives, or is refused at
//   the first line beyond its limit (or at once for the file's size) with the message naming
//   file, line and limit.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCommon.h"
#include "platform/common/Errors.h"
#include "platform/common/Printable.h"
#include "platform/components/Application.h"
#include "platform/components/HeadlessBackend.h"
#include "platform/files/InputFile.h"
#include "platform/files/TextFile.h"
#include "platform/text/Cp932.h"
#include "script/ZelkScript.h"

namespace {

constexpr int kMaxSteps = 300;

struct TRecord {
  int pages = 0;
  TStringDynArray lastPage;
  int commands = 0;
};
TRecord Record;

// What --trace prints of a line: printable, valid UTF-8, and the text itself when it held no
// control character.
void CheckPrintable(const std::string& line) {
  const std::string utf8 = platform::Cp932ToUtf8(line);
  const std::string shown = platform::Printable(utf8);
  FUZZ_CHECK(fuzz::IsValidUtf8(shown));
  bool controls = false;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    controls =
        controls || (byte < 0x20 && byte != '\t') || byte == 0x7F ||
        (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F);
  }
  if (!controls) FUZZ_CHECK(shown == utf8);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    FUZZ_CHECK((byte >= 0x20 || byte == '\t') && byte != 0x7F);
    FUZZ_CHECK(!(byte == 0xC2 && i + 1 < shown.size() &&
                 static_cast<unsigned char>(shown[i + 1]) <= 0x9F));
  }
}

void RecordPage(TStringDynArray page) {
  ++Record.pages;
  for (const std::string& line : page) CheckPrintable(line);
  Record.lastPage = std::move(page);
}

std::vector<std::string> ReadLines(const std::string& path, platform::TTextLimits limits) {
  platform::TTextFileReader reader(path, limits);
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  return lines;
}

// The story file read with limits far smaller than the program's must give what an unlimited
// read gives, up to the first thing beyond a limit, which is refused naming it.
void CheckLimits(const std::string& path, uint8_t choice, std::size_t size) {
  const std::vector<std::string> all = ReadLines(path, {});
  const platform::TTextLimits limits{(choice & 0x80) != 0 ? size / 2 : size,
                                     1 + static_cast<std::size_t>((choice >> 3) & 15) * 4};
  try {
    const std::vector<std::string> limited = ReadLines(path, limits);
    FUZZ_CHECK(size <= limits.FileBytes);
    FUZZ_CHECK(limited == all);
    for (const std::string& line : limited) FUZZ_CHECK(line.size() <= limits.LineBytes);
  } catch (const platform::EInOutError& error) {
    std::string expected;
    if (size > limits.FileBytes) {
      expected = path + ": the file is " + std::to_string(size) +
                 " bytes; a story file may have at most " +
                 platform::BytesInWords(limits.FileBytes);
    } else {
      const auto beyond = std::find_if(all.begin(), all.end(), [&](const std::string& line) {
        return line.size() > limits.LineBytes;
      });
      FUZZ_CHECK(beyond != all.end());
      expected = path + ":" + std::to_string(beyond - all.begin() + 1) +
                 ": the line is too long; a line may have at most " +
                 platform::BytesInWords(limits.LineBytes);
    }
    FUZZ_CHECK(error.what() == expected);
  }
}

// Stands in for the program's picture and music handlers, which take their file name from the
// second token and so fail on a command without one.
void RecordCommand(TStringDynArray tokens) {
  FUZZ_CHECK(!tokens.empty());
  ++Record.commands;
  if (tokens.size() < 2) throw platform::ERangeError("command without argument");
}

platform::THeadlessBackend& Backend() {
  static platform::THeadlessBackend& backend = platform::UseHeadlessBackend();
  return backend;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::THeadlessBackend& backend = Backend();
  const bool scrambled = (data[0] & 1) != 0;
  const int32_t linesPerPage = ((data[0] >> 1) & 3) + 1;
  const std::string path = fuzz::TScratchFolder::Write("story.txt", data + 1, size - 1);
  CheckLimits(path, data[0], size - 1);

  Record = TRecord{};
  backend.queue.clear();
  backend.quitRequests = 0;
  try {
    TZelkScript script(path, scrambled);
    script.SetLinesPerPage(linesPerPage);
    script.SetPageHandler(RecordPage);
    script.AddCommand("#midi", RecordCommand);
    script.AddCommand("#image", RecordCommand);

    for (int step = 0; step < kMaxSteps && backend.quitRequests == 0; ++step) {
      const int pagesBefore = Record.pages;
      try {
        script.Step();
      } catch (const platform::ERangeError&) {
        // A bad line of the story (a jump without target, a circle of jumps, a command without
        // argument): the step delivers nothing and the next one goes on after it. Any other
        // kind of error escapes and counts as a finding.
        FUZZ_CHECK(Record.pages == pagesBefore);
        continue;
      }
      FUZZ_CHECK(Record.pages == pagesBefore + 1);
      // A page holds at most its text lines, plus one empty element when the story ended.
      const std::size_t limit =
          static_cast<std::size_t>(linesPerPage) + (backend.quitRequests > 0 ? 1u : 0u);
      FUZZ_CHECK(Record.lastPage.size() <= limit);
      if (backend.quitRequests > 0) {
        FUZZ_CHECK(!Record.lastPage.empty() && Record.lastPage.back().empty());
      }
    }
    if (backend.quitRequests > 0) {
      // Once ended, the story stays ended: a further step delivers an empty page and fetches
      // nothing.
      FUZZ_CHECK(backend.quitRequests == 1);
      script.Step();
      FUZZ_CHECK(Record.lastPage.empty());
      FUZZ_CHECK(backend.quitRequests == 1);
    }
  } catch (const platform::ERangeError&) {
    // More than 9999 lines.
  } catch (const platform::EInOutError&) {
    // Unreadable story file.
  }
  backend.queue.clear();
  return 0;
}
