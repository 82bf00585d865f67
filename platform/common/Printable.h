#pragma once
// Text from a story, made harmless to print on a terminal, in a log or in a message box.
//
// A story is untrusted input, and its bytes reach the terminal in reports, in --check and
// --walk output and in the --trace stream: an ESC in a picture name could retitle the terminal
// or clear the screen. Control characters are therefore shown as escapes, and everything that
// is printable text (Japanese included) passes byte for byte:
//   - C0 controls U+0000..U+001F except TAB, and DEL U+007F, become \xNN (two lower-case hex
//     digits; ESC is \x1b). TAB stays: story text may hold it, and it moves no more than a blank.
//   - C1 controls U+0080..U+009F (some terminals act on them as on ESC sequences) become \uNNNN.
//   - A byte that does not belong to a well-formed UTF-8 character becomes \xNN, so the result
//     is always valid UTF-8.
// A backslash stays as it is, so the escapes cannot be told from the same characters written
// in the text itself; they are for reading, not for decoding.

#include <string>
#include <string_view>

namespace platform {

// UTF-8 in, printable UTF-8 out.
std::string Printable(std::string_view utf8);

// The same for Shift-JIS text, as messages are held above the platform layer: C0 controls
// (except TAB) and DEL become \xNN. Such a byte is always a character of its own in Shift-JIS
// (the second byte of a two-byte character is 0x40 or more and never 0x7F), so every other
// byte stays as it is.
std::string PrintableShiftJis(std::string_view shiftJis);

}  // namespace platform
