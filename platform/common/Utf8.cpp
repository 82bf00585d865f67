#include "platform/common/Utf8.h"

namespace platform {

// Bytes that would have made one character count as one: a lead byte with the continuation bytes
// that follow it, up to the length the lead byte announces.
TStep Utf8At(std::span<const uint8_t> text, std::size_t at) {
  const uint8_t lead = text[at];
  if (lead < 0x80) return {1, lead, nullptr};
  if (lead < 0xC0) return {1, 0, "a byte that continues a character where none began"};
  if (lead >= 0xF8) return {1, 0, "a byte that UTF-8 never uses"};
  const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t character = lead & (0x7Fu >> length);
  std::size_t taken = 1;
  for (; taken < length && at + taken < text.size() && (text[at + taken] & 0xC0) == 0x80; ++taken) {
    character = character << 6 | (text[at + taken] & 0x3Fu);
  }
  if (taken < length) return {taken, 0, "a character cut short", true};
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (character < least) return {length, 0, "an overlong form"};
  if (character >= 0xD800 && character <= 0xDFFF) {
    return {length, 0, "a surrogate, which UTF-8 may not hold"};
  }
  if (character > 0x10FFFF) return {length, 0, "a number beyond the last character, U+10FFFF"};
  return {length, character, nullptr};
}

}  // namespace platform
