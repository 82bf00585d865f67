/*
 * Keeps characters that code page 932 cannot hold inside Shift-JIS bytes and turns them back into
 * Unicode, and writes Unicode as UTF-8. AppendBeyondShiftJis writes the six-byte form;
 * BeyondShiftJisAt reads it back and returns 0 for anything that is not a well-formed form, so
 * callers can test a position without checking first. AppendUtf8 is the last step when these
 * characters become UTF-8.
 */
#include "platform/text/BeyondShiftJis.h"

namespace platform {

namespace {

constexpr unsigned char kBound = 0xFD;
constexpr unsigned char kFirstGroup = 0xA0;

}  // namespace

void AppendBeyondShiftJis(char32_t character, std::string& out) {
  out.push_back(static_cast<char>(kBound));
  // Shifts 18, 12, 6 and 0 give four six-bit groups, highest first; for U+00E9 they are 0, 0, 3
  // and 0x29, written as 0xA0, 0xA0, 0xA3 and 0xC9.
  for (int shift = 18; shift >= 0; shift -= 6) {
    out.push_back(static_cast<char>(kFirstGroup + ((character >> shift) & 0x3F)));
  }
  out.push_back(static_cast<char>(kBound));
}

char32_t BeyondShiftJisAt(std::string_view text, std::size_t at) {
  // Fewer than six bytes left can hold no form, and this also keeps byte() within the text.
  if (at + kBeyondShiftJisSize > text.size()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  if (byte(0) != kBound || byte(5) != kBound) return 0;
  char32_t character = 0;
  for (std::size_t i = 1; i <= 4; ++i) {
    // Each group byte must lie in 0xA0-0xDF, or the bytes are no form.
    if (byte(i) < kFirstGroup || byte(i) > kFirstGroup + 0x3F) return 0;
    character = character << 6 | (byte(i) - kFirstGroup);
  }
  // Only values the writer accepts are returned, so ASCII, surrogates and values above U+10FFFF
  // read as no form, and 0 stays free to mean none.
  if (character < 0x80 || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
    return 0;
  }
  return character;
}

// The number of bytes follows from the value: under 0x80 one, under 0x800 two, under 0x10000
// three, otherwise four.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace platform
