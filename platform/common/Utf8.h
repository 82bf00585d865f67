#pragma once
// The characters of UTF-8 text one at a time, with the reason when bytes are no character: the
// one reading of UTF-8 that reports, encoding detection and the story checker share.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// One character of the file's encoding as it stands at some place: how many bytes it takes and
// which character it is, or, when those bytes are no character, why not.
struct TStep {
  std::size_t Length = 1;
  char32_t Character = 0;
  const char* Why = nullptr;  // null: a character
  bool CutShort = false;      // the bytes end before the character does
};

// Bytes that would have made one character count as one, so that each becomes one mark: a lead
// byte with the continuation bytes that follow it, up to the length the lead byte announces.
TStep Utf8At(std::span<const uint8_t> text, std::size_t at);

// The same on text held as characters.
inline TStep Utf8At(std::string_view text, std::size_t at) {
  return Utf8At(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), at);
}

}  // namespace platform
