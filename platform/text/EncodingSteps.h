#pragma once
// Reading the characters of a story's encoding one at a time, for the encoding detector
// (TextEncoding.h) and the line converters of each system (platform/linux: iconv,
// platform/windows: code page 932 of Windows).

#include <cstddef>
#include <cstdint>
#include <span>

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

// A UTF-16 unit or surrogate pair, or what is wrong with the units at At.
TStep Utf16At(std::span<const uint8_t> text, std::size_t at, bool bigEndian);

// Whether every byte of Text belongs to a character of code page 932, as drawing finds them:
// a text that is not shows replacement marks today. The same on every system.
bool IsValidShiftJis(std::span<const uint8_t> text);

}  // namespace platform
