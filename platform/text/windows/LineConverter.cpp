// Story lines to Shift-JIS, and the check for valid Shift-JIS, with Windows' own code page 932,
// one character at a time, giving what iconv gives on Linux.

#include "platform/text/BeyondShiftJis.h"
#include "platform/text/EncodingSteps.h"
#include "platform/text/LineMarkNote.h"
#include "platform/text/ShiftJis.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/windows/CodePage932.h"

namespace platform {

bool IsValidShiftJis(std::span<const uint8_t> text) {
  const std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size());
  for (std::size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = CharLength(bytes, at);
    if (win32::DecodeCp932(bytes.data() + at, static_cast<int>(length)).empty()) return false;
    at += length;
  }
  return true;
}

TLineConverter::TLineConverter(TTextEncoding encoding)
    : encoding_(encoding), descriptor_(nullptr) {}

TLineConverter::~TLineConverter() = default;

void TLineConverter::Convert(std::span<const uint8_t> line, std::string& out, TLineMarks* marks) {
  out.clear();
  if (marks != nullptr) *marks = TLineMarks{};
  const bool bigEndian = encoding_ == TTextEncoding::Utf16Be;
  const std::string_view bytes(reinterpret_cast<const char*>(line.data()), line.size());
  const auto stepAt = [&](std::size_t at) {
    if (encoding_ == TTextEncoding::Utf8) return Utf8At(line, at);
    if (encoding_ == TTextEncoding::ShiftJis) return TStep{1, line[at], nullptr};
    return Utf16At(line, at, bigEndian);
  };
  out.reserve(line.size());
  for (std::size_t at = 0; at < line.size();) {
    std::string converted;
    std::size_t length = 1;
    if (encoding_ == TTextEncoding::ShiftJis) {
      // A lead byte with a bad second byte is no character by itself; the second byte may be one.
      length = CharLength(bytes, at);
      if (line[at] < 0x80 ||
          !win32::DecodeCp932(bytes.data() + at, static_cast<int>(length)).empty()) {
        converted.assign(bytes.substr(at, length));
      }
    } else if (const TStep step = stepAt(at);
               step.Why == nullptr && !GivenBackAsAnother(step.Character)) {
      length = step.Length;
      converted = step.Character < 0x80 ? std::string(1, static_cast<char>(step.Character))
                                        : win32::EncodeCp932(step.Character);
    }
    if (!converted.empty()) {
      out += converted;
      at += length;
      continue;
    }
    at += AppendUnconverted(encoding_, at, bytes, stepAt, out, marks);
  }
}

}  // namespace platform
