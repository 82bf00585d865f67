// Story text made harmless to print: control characters become escapes, printable text
// (Japanese included) passes byte for byte, and the result is always valid UTF-8.

#include "platform/common/Printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(Printable, EscapesControlsAndKeepsText) {
  const struct {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"plain text", "Hello, world", "Hello, world"},
      {"Japanese and the replacement mark", "月の浜辺 \xEF\xBF\xBD", "月の浜辺 \xEF\xBF\xBD"},
      {"a backslash and a yen sign stay", "C:\\dat ¥100", "C:\\dat ¥100"},
      {"TAB stays", "a\tb", "a\tb"},
      {"a sequence that sets the terminal's title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"clearing the screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
      {"NUL, CR, LF and DEL", "a\0b\rc\nd\x7f"s, "a\\x00b\\x0dc\\x0ad\\x7f"},
      {"C1 controls, which some terminals obey like ESC",
       "\xC2\x9B"
       "2J \xC2\x80",
       "\\u009b2J \\u0080"},
      {"U+00A0 is no control", "\xC2\xA0", "\xC2\xA0"},
      {"a byte that begins no character",
       "a\xFF"
       "b\x9B",
       "a\\xffb\\x9b"},
      {"a character cut short", "\xE6\x9C", "\\xe6\\x9c"},
      {"an overlong form", "\xC0\x80", "\\xc0\\x80"},
      {"a surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"beyond the last code point", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Printable(c.in), c.out) << c.what;
  }
}

TEST(Printable, ShiftJisKeepsEveryTwoByteCharacter) {
  // 表 is 0x95 0x5C and ソ 0x83 0x5C: their second byte is a backslash; 0x81 0x40 is the
  // full-width space. No control byte is ever a second byte.
  EXPECT_EQ(platform::PrintableShiftJis("\x95\x5C\x83\x5C\x81\x40"), "\x95\x5C\x83\x5C\x81\x40");
  EXPECT_EQ(platform::PrintableShiftJis("dat/\x1b[2J\x95\x5C.bmp\t\x7f\0"s),
            "dat/\\x1b[2J\x95\x5C.bmp\t\\x7f\\x00");
}

}  // namespace
