#pragma once
// One character to and from code page 932 with Windows' own tables, giving the results of the
// C library's CP932 on Linux, so that a story reads the same on either system.

#include <string>

namespace platform::win32 {

// The character the CP932 bytes (1 or 2) stand for, in UTF-16; empty when they stand for none.
std::wstring DecodeCp932(const char* bytes, int count);

// The CP932 bytes of Character, or empty when CP932 has none. No "best fit": a character CP932
// does not hold is never swapped for a look-alike (é for e).
std::string EncodeCp932(char32_t character);

}  // namespace platform::win32
