#include "platform/common/Printable.h"

#include "platform/common/Utf8.h"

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
// bytes there are no such character.
std::size_t Utf8Character(std::string_view text, std::size_t index, char32_t& point) {
  const TStep step = Utf8At(text, index);
  // A cut-short character also has a reason set, so it is treated like any other malformed run.
  if (step.Why != nullptr) return 0;
  point = step.Character;
  return step.Length;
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
    // Only the first byte is escaped, and the walk moves on by one byte, so each later byte is
    // judged again. For example, "\xE6\x9C" gives \xe6, and then 9C, a continuation byte with no
    // lead, gives \x9c.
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
