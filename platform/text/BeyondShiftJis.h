#pragma once
// Characters beyond Shift-JIS in the lines of a UTF-8 or UTF-16 story.
//
// Everything above the platform layer works on a story's lines as Shift-JIS bytes (code page
// 932): commands, labels and names are found in them with Shift-JIS's character boundaries. A
// line of a UTF-8 or UTF-16 story is converted to those bytes as it is loaded; a character that
// code page 932 has no form for (é, 你, 한, 😀) is kept in them as six bytes that walk as six
// one-byte characters, none of them ASCII, so that no search for a blank, "//", "@" or "#" can
// meet it or the characters around it:
//
//   0xFD, then the character's code in four groups of six bits, highest first, each as
//   0xA0 + group (0xA0-0xDF), then 0xFD.
//
// 0xFD is no byte of code page 932, so a Shift-JIS story that shows without replacement marks
// holds no such sequence; one that does is turned back into its character wherever Shift-JIS
// bytes become UTF-8 (drawing, --trace, --walk, --check, messages, file names). A Shift-JIS story
// reads exactly as before: its bytes are never changed, and only this sequence of bytes, which
// no Shift-JIS text holds, reads otherwise than as marks.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kBeyondShiftJisSize = 6;

// Whether code page 932 takes Character in but gives another back: ¥ becomes '\', ‾ '~', — ―,
// 〜 ～, ‖ ∥, − －, ¢ ￠, £ ￡, ¬ ￢. A story's lines keep these in the form above too, so that
// they show and are traced as written (and ¥ is no folder separator in a name).
constexpr bool GivenBackAsAnother(char32_t character) {
  switch (character) {
    case 0xA2:
    case 0xA3:
    case 0xA5:
    case 0xAC:
    case 0x2014:
    case 0x2016:
    case 0x203E:
    case 0x2212:
    case 0x301C:
      return true;
    default:
      return false;
  }
}

// Appends Character (beyond ASCII, at most U+10FFFF, no surrogate) in the form above.
void AppendBeyondShiftJis(char32_t character, std::string& out);

// The character the form above holds at At of Text, or 0 when none begins there.
char32_t BeyondShiftJisAt(std::string_view text, std::size_t at);

// Appends Character as UTF-8.
void AppendUtf8(char32_t character, std::string& out);

}  // namespace platform
