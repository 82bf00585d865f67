#include "platform/text/Cp932.h"

#include "platform/common/windows/Win32.h"
#include "platform/text/BeyondShiftJis.h"
#include "platform/text/ShiftJis.h"
#include "platform/text/windows/CodePage932.h"

namespace platform {

namespace {

// The length of the well-formed UTF-8 sequence at the start of Text, or 1 when there is none;
// a character with no CP932 code is skipped whole so that it leaves a single mark.
std::size_t Utf8SequenceLength(const char* text, std::size_t left) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0xC2   ? 1
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 1;
  if (length > left) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// The code point of a sequence Utf8SequenceLength measured, or 0 when it is no character:
// overlong forms and surrogates.
char32_t CodePoint(const char* text, std::size_t length) {
  const auto byte = [text](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[i]));
  };
  switch (length) {
    case 2:
      return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: {
      const char32_t point = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
      return point < 0x800 || (point >= 0xD800 && point <= 0xDFFF) ? 0 : point;
    }
    case 4: {
      const char32_t point = (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 |
                             (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
      return point < 0x10000 || point > 0x10FFFF ? 0 : point;
    }
    default:
      return 0;
  }
}

}  // namespace

TCp932Converter::TCp932Converter(TDirection direction)
    : descriptor_(nullptr), direction_(direction) {}

TCp932Converter::~TCp932Converter() = default;

std::string TCp932Converter::Convert(std::string_view text, TInvalid invalid) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  const bool keep = invalid == TInvalid::Keep;
  if (direction_ == TDirection::ToUtf8) {
    for (std::size_t i = 0; i < text.size();) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x80) {
        out += text[i++];
        continue;
      }
      // A lead byte with a bad second byte is marked alone: the second byte may well be a
      // character of its own.
      const std::size_t length = CharLength(text, i);
      const std::wstring wide = win32::DecodeCp932(text.data() + i, static_cast<int>(length));
      if (const char32_t beyond = BeyondShiftJisAt(text, i); wide.empty() && beyond != 0) {
        // A character beyond Shift-JIS in the form the story's lines keep it in.
        AppendUtf8(beyond, out);
        i += kBeyondShiftJisSize;
        continue;
      }
      if (wide.empty()) {
        out += keep ? std::string_view(text.data() + i, 1) : kUtf8Replacement;
        ++i;
        continue;
      }
      out += win32::Utf8(wide);
      i += length;
    }
    return out;
  }
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += text[i++];
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text.data() + i, text.size() - i);
    const char32_t point = CodePoint(text.data() + i, length);
    const std::string bytes = point != 0 ? win32::EncodeCp932(point) : std::string();
    if (bytes.empty()) {
      out += keep ? std::string(text.substr(i, length)) : std::string("?");
    } else {
      out += bytes;
    }
    i += length;
  }
  return out;
}

std::string Cp932ToUtf8(std::string_view text) {
  return TCp932Converter(TCp932Converter::TDirection::ToUtf8).Convert(text);
}

std::string Utf8ToCp932(std::string_view text) {
  return TCp932Converter(TCp932Converter::TDirection::FromUtf8).Convert(text);
}

}  // namespace platform
