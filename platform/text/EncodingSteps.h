#pragma once
// Reading the characters of a story's encoding one at a time (UTF-8's in platform/common/Utf8.h),
// for the encoding detector
// (TextEncoding.h) and the line converters of each system (platform/linux: iconv,
// platform/windows: code page 932 of Windows).

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/common/Utf8.h"

namespace platform {

// A UTF-16 unit or surrogate pair, or what is wrong with the units at At.
TStep Utf16At(std::span<const uint8_t> text, std::size_t at, bool bigEndian);

// Whether every byte of Text belongs to a character of code page 932, as drawing finds them:
// a text that is not shows replacement marks today. The same on every system.
bool IsValidShiftJis(std::span<const uint8_t> text);

}  // namespace platform
