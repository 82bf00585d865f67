#include "platform/common/Printable.h"

#include <cstdint>

namespace platform {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendByteEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

bool IsControlByte(unsigned char byte) {
  return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

// The length of the well-formed UTF-8 character at Index and its code point, or 0 when the
// bytes there are no such character (overlong forms, surrogates and values above U+10FFFF
// included).
std::size_t Utf8Character(std::string_view text, std::size_t index, char32_t& point) {
  const auto lead = static_cast<unsigned char>(text[index]);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  if (index + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[index + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = value << 6 | (next & 0x3Fu);
  }
  if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  point = value;
  return length;
}

}  // namespace

std::string Printable(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      if (IsControlByte(byte)) {
        AppendByteEscape(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    char32_t point = 0;
    const std::size_t length = Utf8Character(utf8, i, point);
    if (length == 0) {
      AppendByteEscape(out, byte);
      ++i;
    } else if (point <= 0x9F) {
      out += "\\u00";
      out += kHex[point >> 4];
      out += kHex[point & 0xF];
      i += length;
    } else {
      out.append(utf8, i, length);
      i += length;
    }
  }
  return out;
}

std::string PrintableShiftJis(std::string_view shiftJis) {
  std::string out;
  out.reserve(shiftJis.size());
  for (const char c : shiftJis) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControlByte(byte)) {
      AppendByteEscape(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace platform
