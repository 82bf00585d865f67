#include "platform/Cp932.h"

#include "platform/ShiftJis.h"
#include "platform/windows/Win32.h"

namespace platform {

namespace {

constexpr UINT kCodePage = 932;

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

// The character the CP932 bytes stand for, in UTF-16; empty when they stand for none. Code page
// 932 of Windows gives a character to a few bytes that the C library's CP932 leaves undefined
// (0x80, 0xA0, 0xFD to 0xFF: control and private-use characters); those count as undefined here
// too, so that a story reads the same on either system.
std::wstring Decode(const char* bytes, int count) {
  if (count == 1) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte == 0x80 || byte == 0xA0 || byte >= 0xFD) return {};
  }
  wchar_t wide[2];
  const int length = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, count, wide, 2);
  if (length <= 0) return {};
  return std::wstring(wide, static_cast<std::size_t>(length));
}

// The CP932 bytes of one character (UTF-16), or empty when CP932 has none. No "best fit": a
// character CP932 does not hold is never swapped for a look-alike (é for e).
std::string Encode(const wchar_t* wide, int count) {
  char bytes[4];
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, count, bytes,
                                         sizeof bytes, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return {};
  return std::string(bytes, static_cast<std::size_t>(length));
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
      std::wstring wide = Decode(text.data() + i, static_cast<int>(length));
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
    std::string bytes;
    if (point != 0) {
      wchar_t wide[2];
      int units = 1;
      if (point >= 0x10000) {
        wide[0] = static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
        wide[1] = static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        units = 2;
      } else {
        wide[0] = static_cast<wchar_t>(point);
      }
      bytes = Encode(wide, units);
    }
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
