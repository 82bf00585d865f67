#pragma once
// ASCII letters in small or capital form. Every other byte is left as it is, so Shift-JIS and
// UTF-8 text keep their characters (their bytes above 0x7F are never letters, and a Shift-JIS
// second byte that looks like a capital is folded like any other byte: callers that must not
// fold those walk the characters themselves).

#include <string>
#include <string_view>

namespace platform {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline std::string AsciiLowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

}  // namespace platform
