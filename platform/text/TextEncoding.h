#pragma once
// The encoding detector for story files, and the conversion of their lines to Shift-JIS (code
// page 932), the bytes the script engine works on; characters code page 932 has no form for are
// kept in those bytes as BeyondShiftJis.h says.
//
// Which encoding a file is in:
//   - it begins with a byte-order mark: EF BB BF is UTF-8, FF FE UTF-16 little-endian, FE FF
//     UTF-16 big-endian. No Shift-JIS story begins so: none of those byte pairs is a character of
//     code page 932 (EF BB is an unassigned code; FE and FF are no bytes of it at all);
//   - otherwise it is UTF-8 when both hold: it is valid UTF-8 throughout (the end of the file
//     may cut its last character short), and it holds at least one character beyond ASCII. Its
//     bytes beyond ASCII then all form UTF-8 characters, which Shift-JIS text does only by
//     chance: its kana and kanji begin with bytes UTF-8 uses only inside a character, and of
//     its half-width katakana (0xA1-0xDF) only pairs of a letter from 0xC2-0xDF and one from
//     0xA1-0xBF can pass for a UTF-8 character ("ﾃｽ" for "ý"). A file valid both ways
//     ("café", which pairs up as "cafﾃｩ") is UTF-8;
//   - every other file is Shift-JIS, read as it always was (pure ASCII reads the same either
//     way).
// Only the part of the file the story reads counts: a Ctrl-Z at the start of a line ends it.
//
// Besides, what a file seems to be when the rule reads it in another encoding than its own:
// UTF-16 without a byte-order mark (read as Shift-JIS), and UTF-32 with its mark or without
// (read as Shift-JIS, or, after the little-endian mark FF FE 00 00, which begins with UTF-16's,
// as UTF-16). Such files are read by the rule all the same, as they always were; a checker says
// what they seem to be. A file seems to be in one of these when it is valid text of it
// throughout and holds no NUL character; one without a mark must also end a line with LF, have
// at least one character in 32 in ASCII (line ends, commands and names make a story's), and have
// more of them ASCII than the other byte order would make.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class TTextEncoding { ShiftJis, Utf8, Utf16Le, Utf16Be };

// An encoding a file seems to be in although the rule does not read it in it.
enum class TSeemingEncoding { None, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

struct TEncodingFound {
  TTextEncoding Encoding = TTextEncoding::ShiftJis;
  bool ByteOrderMark = false;
  // For a file read as Shift-JIS that is not valid Shift-JIS but keeps UTF-8's rules nearly
  // everywhere: it was most likely meant as UTF-8. Where it first breaks them (line and byte
  // column, 1-based) and how, so that a checker can point there.
  bool NearlyUtf8 = false;
  std::size_t Utf8FailLine = 0;
  std::size_t Utf8FailColumn = 0;
  std::string_view Utf8FailWhy;
  // For a file read as UTF-8 without a byte-order mark that is valid Shift-JIS as well.
  bool AlsoShiftJis = false;
  // What the file seems to be, when it is not what it is read as (see above), and whether it
  // begins with that encoding's byte-order mark.
  TSeemingEncoding Seems = TSeemingEncoding::None;
  bool SeemsMarked = false;

  friend bool operator==(const TEncodingFound&, const TEncodingFound&) = default;
};

// Decides the encoding of a whole file's bytes by the rule above.
TEncodingFound DetectTextEncoding(std::span<const uint8_t> file);

// Bytes of the byte-order mark the file begins with (0 without one).
std::size_t ByteOrderMarkSize(const TEncodingFound& found);

// "UTF-8", "UTF-8 with a byte-order mark", "UTF-16 (little-endian)", "Shift-JIS": as messages
// name it.
std::string EncodingName(const TEncodingFound& found);

// "UTF-16 little-endian without a byte-order mark", "UTF-32 big-endian with a byte-order mark":
// what the file seems to be, as messages name it; empty when it seems to be nothing else.
std::string SeemingEncodingName(const TEncodingFound& found);

// The byte that stands for a character with no Shift-JIS form, and for bytes that are no
// character of the file's encoding. It is no byte of code page 932, so it is drawn, traced and
// checked exactly like an undecodable byte of a Shift-JIS story: as the replacement mark.
inline constexpr char kNoShiftJisMark = '\xFF';

// What became a mark in one line: the first such character and how many there were.
struct TLineMarks {
  std::size_t Count = 0;
  std::size_t Column = 0;  // of the first, 1-based, in bytes of the line as the file holds it
  char32_t Character = 0;  // the first, when it is a character with no Shift-JIS form
  std::string Bytes;       // the first as the file holds it
  std::string_view Why;    // when the first is no character: why ("an overlong form", ...)
  // The line ends inside a character (of any mark on it, not only the first): the end of a
  // file saved halfway looks so.
  bool CutAtTheEnd = false;
};

// Converts lines of one encoding to Shift-JIS. Never fails: what cannot be converted becomes
// kNoShiftJisMark, one mark per character (or per run of bytes that would have been one), and
// conversion goes on behind it.
class TLineConverter {
 public:
  // Raises EInOutError when the system cannot convert from Encoding to CP932 (Linux: iconv
  // does not know it; Windows converts with its own code page 932).
  explicit TLineConverter(TTextEncoding encoding);
  ~TLineConverter();
  TLineConverter(const TLineConverter&) = delete;
  TLineConverter& operator=(const TLineConverter&) = delete;

  // Line holds one line without its line end; Out gets its Shift-JIS bytes. Marks (when given)
  // tells what became a mark. The end of the data counts as the end of the file: a character cut
  // short there is one too.
  void Convert(std::span<const uint8_t> line, std::string& out, TLineMarks* marks = nullptr);

 private:
  // Convert for a run of the line without a character GivenBackAsAnother (BeyondShiftJis.h).
  void ConvertRun(std::span<const uint8_t> line, std::string& out, TLineMarks* marks);

  TTextEncoding encoding_;
  void* descriptor_;  // iconv_t, kept opaque so that no caller sees <iconv.h>; unused on Windows
};

}  // namespace platform
