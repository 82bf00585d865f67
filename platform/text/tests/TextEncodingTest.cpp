// The encoding detector and the conversion of story lines to Shift-JIS.

#include "platform/text/TextEncoding.h"

#include "platform/common/Utf8.h"
#include "platform/text/BeyondShiftJis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/text/Cp932.h"

namespace {

using platform::TEncodingFound;
using platform::TTextEncoding;
using namespace std::string_literals;

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEncodingFound Detect(const std::string& file) {
  return platform::DetectTextEncoding(Bytes(file));
}

// Character in the form a story's lines keep characters beyond Shift-JIS in.
std::string Beyond(char32_t character) {
  std::string bytes;
  platform::AppendBeyondShiftJis(character, bytes);
  return bytes;
}

std::string Sjis(const std::string& utf8) {
  return platform::Utf8ToCp932(utf8);
}

// UTF-16 bytes of Text, given as UTF-16 code units.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// UTF-32 bytes of Text.
std::string Utf32(const std::u32string& text, bool bigEndian) {
  std::string bytes;
  for (const char32_t c : text) {
    for (int i = 0; i < 4; ++i) {
      bytes += static_cast<char>(c >> (bigEndian ? 24 - 8 * i : 8 * i) & 0xFF);
    }
  }
  return bytes;
}

TEST(TextEncoding, TheRuleDecidesByMarkOrByValidity) {
  const std::string utf8 = "月の浜辺\r\n夕日が、海の向こうへ\r\n";
  const struct {
    const char* what;
    std::string file;
    TTextEncoding encoding;
    bool mark;
  } cases[] = {
      {"empty", "", TTextEncoding::ShiftJis, false},
      {"ASCII", "#image a.bmp\r\nHello\r\n#end\r\n", TTextEncoding::ShiftJis, false},
      {"Shift-JIS", Sjis(utf8), TTextEncoding::ShiftJis, false},
      {"UTF-8", utf8, TTextEncoding::Utf8, false},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, TTextEncoding::Utf8, true},
      {"a UTF-8 mark and nothing else", "\xEF\xBB\xBF", TTextEncoding::Utf8, true},
      {"a mark before ASCII", "\xEF\xBB\xBFHello", TTextEncoding::Utf8, true},
      {"UTF-16 LE", "\xFF\xFE" + Utf16(u"月\r\n", false), TTextEncoding::Utf16Le, true},
      {"UTF-16 BE", "\xFE\xFF" + Utf16(u"月\r\n", true), TTextEncoding::Utf16Be, true},
      {"a UTF-16 mark and nothing else", "\xFF\xFE", TTextEncoding::Utf16Le, true},
      // UTF-16 is recognised by its mark alone.
      {"UTF-16 without a mark", Utf16(u"Hello\r\n", false), TTextEncoding::ShiftJis, false},
      // The end of the file may cut the last character short (a story saved halfway)...
      {"UTF-8 cut short by the end", utf8 + "\xE6\x9C", TTextEncoding::Utf8, false},
      // ... but nowhere else is UTF-8 broken in a file read as UTF-8 without a mark.
      {"a lone lead byte inside", "\xE6" + utf8, TTextEncoding::ShiftJis, false},
      {"an overlong form", utf8 + "\xC0\xAF\r\n", TTextEncoding::ShiftJis, false},
      {"a surrogate in UTF-8", utf8 + "\xED\xA0\x80\r\n", TTextEncoding::ShiftJis, false},
      // ASCII with a lone lead byte at the end holds no character beyond ASCII: Shift-JIS.
      {"ASCII cut short", "Hello\xE6", TTextEncoding::ShiftJis, false},
      // What follows a Ctrl-Z at the start of a line is no part of the story.
      {"UTF-8 with junk after Ctrl-Z", utf8 + "\x1A\x82\xA0", TTextEncoding::Utf8, false},
  };
  for (const auto& c : cases) {
    const TEncodingFound found = Detect(c.file);
    EXPECT_EQ(found.Encoding, c.encoding) << c.what;
    EXPECT_EQ(found.ByteOrderMark, c.mark) << c.what;
    EXPECT_EQ(platform::ByteOrderMarkSize(found),
              c.mark ? (c.encoding == TTextEncoding::Utf8 ? 3u : 2u) : 0u)
        << c.what;
  }
}

// Why no real Shift-JIS story is ever taken for UTF-8.
//
// 1. A byte-order mark cannot begin a valid Shift-JIS file: EF BB is an unassigned code, and
//    FE and FF are no bytes of code page 932.
// 2. Without one, a file is read as UTF-8 only when it is valid UTF-8 throughout, and Japanese
//    text in Shift-JIS is not: after a line end (or any
//    ASCII), the first character beyond ASCII must begin with C2-F4 in UTF-8, but every
//    hiragana, katakana, punctuation mark, full-width letter and first-level kanji of Shift-JIS
//    begins with 81-9F, which UTF-8 uses only inside a character. The test shows both halves;
//    half-width katakana, the one exception, has a test of its own below.
TEST(TextEncoding, NoShiftJisStoryIsTakenForUtf8) {
  // Every character of code page 932, two-byte ones with all their trail bytes, in one file with
  // a line end after every 40: valid Shift-JIS, and so Shift-JIS.
  std::string every;
  int onLine = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string character{static_cast<char>(lead), static_cast<char>(trail)};
      if (platform::Cp932ToUtf8(character).find(platform::kUtf8Replacement) != std::string::npos) {
        continue;  // no character
      }
      every += character;
      if (++onLine % 40 == 0) every += "\r\n";
    }
  }
  for (int single = 0xA1; single <= 0xDF; ++single) every += static_cast<char>(single);
  EXPECT_GT(every.size(), 14000u);
  EXPECT_EQ(Detect(every).Encoding, TTextEncoding::ShiftJis);

  // The same for random Japanese lines in Shift-JIS, with and without a broken byte each.
  std::mt19937 random(14);
  const std::u32string kana = U"あいうえおかきくけこさしすせそアイウエオ、。「」月浜辺旅人海空星";
  for (int round = 0; round < 200; ++round) {
    std::string story;
    for (int line = 0; line < 5; ++line) {
      std::u32string text;
      for (int k = 0; k < 12; ++k) text += kana[random() % kana.size()];
      std::string utf8;
      for (const char32_t c : text) {
        // Every character here takes three bytes in UTF-8.
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      }
      story += (random() % 4 == 0 ? "#image a.bmp\r\n" : "") + Sjis(utf8) + "\r\n";
    }
    EXPECT_EQ(Detect(story).Encoding, TTextEncoding::ShiftJis) << round;
    // A byte that breaks Shift-JIS (a lone lead byte at a line's end, an unassigned code) does
    // not make the text UTF-8: its first hiragana or kanji already breaks UTF-8.
    const std::string broken = story + "\x82\r\n\x85\x40\r\n";
    const TEncodingFound found = Detect(broken);
    EXPECT_EQ(found.Encoding, TTextEncoding::ShiftJis) << round;
    EXPECT_FALSE(found.NearlyUtf8) << round;
  }
}

// UTF-16 without a byte-order mark and UTF-32 are read by the rule as ever (as Shift-JIS, or
// as UTF-16 after the mark FF FE that begins UTF-32's little-endian one); what they seem to be
// is found besides, for a checker to say.
TEST(TextEncoding, WideTextTheRuleDoesNotReadIsFoundForWhatItSeems) {
  using platform::TSeemingEncoding;
  const std::u16string story16 = u"#image a.bmp\r\n月の浜辺\r\n#end\r\n";
  const std::u32string story32 = U"#image a.bmp\r\n月の浜辺😀\r\n#end\r\n";
  // A NUL right after the line end of an ASCII line of 64 characters: in UTF-16 little-endian
  // that is an LF, and the rest pairs up as valid characters, but few of them ASCII.
  const std::string asciiWithANul =
      std::string(64, 'x') + "\n" + std::string(1, '\0') + std::string(199, 'y') + "\n";
  const struct {
    const char* what;
    std::string file;
    TTextEncoding encoding;  // as read, the same as before
    bool mark;
    TSeemingEncoding seems;
    bool seemsMarked;
  } cases[] = {
      {"UTF-16 LE without a mark", Utf16(story16, false), TTextEncoding::ShiftJis, false,
       TSeemingEncoding::Utf16Le, false},
      {"UTF-16 BE without a mark", Utf16(story16, true), TTextEncoding::ShiftJis, false,
       TSeemingEncoding::Utf16Be, false},
      // U+3000 and U+4E00 read the other way round are the ASCII '0' and 'N'.
      {"Japanese UTF-16 with ideographic spaces", Utf16(u"　一人で\n　浜辺へ\n#end\n", false),
       TTextEncoding::ShiftJis, false, TSeemingEncoding::Utf16Le, false},
      {"UTF-32 LE with a mark", "\xFF\xFE\0\0"s + Utf32(story32, false), TTextEncoding::Utf16Le,
       true, TSeemingEncoding::Utf32Le, true},
      {"UTF-32 BE with a mark", "\0\0\xFE\xFF"s + Utf32(story32, true), TTextEncoding::ShiftJis,
       false, TSeemingEncoding::Utf32Be, true},
      {"a UTF-32 mark and nothing else", "\xFF\xFE\0\0"s, TTextEncoding::Utf16Le, true,
       TSeemingEncoding::Utf32Le, true},
      {"UTF-32 LE without a mark", Utf32(story32, false), TTextEncoding::ShiftJis, false,
       TSeemingEncoding::Utf32Le, false},
      {"UTF-32 BE without a mark", Utf32(story32, true), TTextEncoding::ShiftJis, false,
       TSeemingEncoding::Utf32Be, false},
      // What is read in its own encoding, or cannot be told, seems to be nothing else.
      {"UTF-16 with its mark", "\xFF\xFE" + Utf16(story16, false), TTextEncoding::Utf16Le, true,
       TSeemingEncoding::None, false},
      {"Shift-JIS", Sjis("月の浜辺\r\n#end\r\n"), TTextEncoding::ShiftJis, false,
       TSeemingEncoding::None, false},
      {"UTF-8", "月の浜辺\r\n#end\r\n", TTextEncoding::Utf8, false, TSeemingEncoding::None, false},
      {"ASCII with a NUL after a line end", asciiWithANul, TTextEncoding::ShiftJis, false,
       TSeemingEncoding::None, false},
      {"UTF-16 without a line end", Utf16(u"月の浜辺", false), TTextEncoding::ShiftJis, false,
       TSeemingEncoding::None, false},
      {"UTF-16 with a NUL character first", "\xFF\xFE\0\0"s + Utf16(u"月\r\n", false),
       TTextEncoding::Utf16Le, true, TSeemingEncoding::None, false},
      {"UTF-32 mark before a number beyond U+10FFFF", "\xFF\xFE\0\0\0\0\x11\0"s,
       TTextEncoding::Utf16Le, true, TSeemingEncoding::None, false},
  };
  for (const auto& c : cases) {
    const TEncodingFound found = Detect(c.file);
    EXPECT_EQ(found.Encoding, c.encoding) << c.what;
    EXPECT_EQ(found.ByteOrderMark, c.mark) << c.what;
    EXPECT_EQ(found.Seems, c.seems) << c.what;
    EXPECT_EQ(found.SeemsMarked, c.seemsMarked) << c.what;
  }
}

TEST(TextEncoding, AFileValidBothWaysIsUtf8AndSaysSo) {
  // "café" in UTF-8 pairs up as the half-width katakana ﾃｩ in Shift-JIS; "日本" as two kanji
  // and two half-width katakana. Their bytes beyond ASCII form UTF-8 characters: UTF-8.
  for (const std::string& file :
       {"caf\xC3\xA9\r\n"s, "日本\r\n"s, "#image a.png\r\nnaïve 你好\r\n"s}) {
    const TEncodingFound found = Detect(file);
    EXPECT_EQ(found.Encoding, TTextEncoding::Utf8) << file;
    EXPECT_FALSE(found.ByteOrderMark) << file;
    EXPECT_EQ(found.AlsoShiftJis, file != "#image a.png\r\nnaïve 你好\r\n") << file;
  }
  EXPECT_FALSE(Detect("Hello\r\n").AlsoShiftJis);
  EXPECT_EQ(Detect("Hello\r\n").Encoding, TTextEncoding::ShiftJis) << "ASCII reads the same";
  EXPECT_FALSE(Detect(Sjis("月の浜辺\r\n")).AlsoShiftJis);
}

// Shift-JIS text of half-width katakana, the only Shift-JIS text whose bytes can form UTF-8
// characters: as written in old stories, its lines break UTF-8's rules and stay Shift-JIS; only
// a text made wholly of the letter pairs UTF-8 could take for one of its characters would not.
TEST(TextEncoding, HalfWidthKatakanaStoriesStayShiftJis) {
  const struct {
    const char* what;
    std::string text;  // UTF-8, written to the file as Shift-JIS
    TTextEncoding read;
  } cases[] = {
      {"a greeting", "ｺﾝﾆﾁﾊ｡ｹﾞﾝｷﾃﾞｽｶ?\r\n#end\r\n", TTextEncoding::ShiftJis},
      {"a story's opening", "#image umi.bmp\r\nｿﾉﾋ､ﾜﾀｼﾊ ｳﾐﾍ ｲｯﾀ｡\r\nﾅﾐﾉｵﾄｶﾞ ｷｺｴﾙ｡\r\n#end\r\n",
       TTextEncoding::ShiftJis},
      {"names in katakana", "ﾀﾛｳ｢ｵｰｲ!｣\r\nﾊﾅｺ｢ﾊｰｲ｣\r\n#end\r\n", TTextEncoding::ShiftJis},
      {"the test word", "ﾃｽﾄ\r\n#end\r\n", TTextEncoding::ShiftJis},
      {"half-width and full-width together", "ﾃｽﾄです\r\n#end\r\n", TTextEncoding::ShiftJis},
      // C3 BD and C4 B1: "ý" and "ı" in UTF-8. Such a file is read as UTF-8.
      {"only letter pairs UTF-8 takes for characters", "ﾃｽﾄｱ\r\n#end\r\n", TTextEncoding::Utf8},
  };
  for (const auto& c : cases) {
    const TEncodingFound found = Detect(Sjis(c.text));
    EXPECT_EQ(found.Encoding, c.read) << c.what;
  }
}

TEST(TextEncoding, AUtf8FileBrokenInOnePlaceIsFoundNearlyUtf8) {
  const std::string file = "月の浜辺\r\n夕日が、海の\xC0\x80向こうへ\r\n";
  const TEncodingFound found = Detect(file);
  EXPECT_EQ(found.Encoding, TTextEncoding::ShiftJis);
  EXPECT_TRUE(found.NearlyUtf8);
  EXPECT_EQ(found.Utf8FailLine, 2u);
  EXPECT_EQ(found.Utf8FailColumn, 19u);  // bytes: six characters of three bytes before it
  EXPECT_EQ(found.Utf8FailWhy, "an overlong form");
}

TEST(TextEncoding, EncodingsAreNamedForMessages) {
  EXPECT_EQ(platform::EncodingName(Detect("月\r\n")), "UTF-8");
  EXPECT_EQ(platform::EncodingName(Detect("\xEF\xBB\xBF月")), "UTF-8 with a byte-order mark");
  EXPECT_EQ(platform::EncodingName(Detect("\xFF\xFE")), "UTF-16 little-endian");
  EXPECT_EQ(platform::EncodingName(Detect("\xFE\xFF")), "UTF-16 big-endian");
  EXPECT_EQ(platform::EncodingName(Detect("abc")), "Shift-JIS (code page 932)");
  EXPECT_EQ(platform::SeemingEncodingName(Detect("abc")), "");
  EXPECT_EQ(platform::SeemingEncodingName(Detect(Utf16(u"a\n", true))),
            "UTF-16 big-endian without a byte-order mark");
  EXPECT_EQ(platform::SeemingEncodingName(Detect("\xFF\xFE\0\0a\0\0\0"s)),
            "UTF-32 little-endian with a byte-order mark");
}

struct TConverted {
  std::string text;
  platform::TLineMarks marks;
};

TConverted Convert(TTextEncoding encoding, const std::string& line) {
  platform::TLineConverter converter(encoding);
  TConverted result;
  converter.Convert(Bytes(line), result.text, &result.marks);
  return result;
}

TEST(TextEncoding, LinesBecomeTheirShiftJisBytesWithOneMarkPerCharacterThatHasNone) {
  const std::string mark(1, platform::kNoShiftJisMark);
  const struct {
    const char* what;
    TTextEncoding encoding;
    std::string line;
    std::string shiftJis;
    std::size_t marks;
    std::size_t column;  // of the first mark, in characters
    char32_t character;  // the first mark's character, or 0
    std::string why;     // the first mark's reason when it is no character
  } cases[] = {
      {"ASCII", TTextEncoding::Utf8, "#image a.bmp // x", "#image a.bmp // x", 0, 0, 0, ""},
      {"Japanese", TTextEncoding::Utf8, "「おはよう」①～", Sjis("「おはよう」①～"), 0, 0, 0, ""},
      // Code page 932 would take the wave dash of Macs and Linux (U+301C) for the one of Windows
      // (U+FF5E), and give the latter back: it is kept as written, as are ¥ (not '\'), — and the
      // others it would give back as others. The one of Windows is its own.
      {"wave dash", TTextEncoding::Utf8, "\u301C\uFF5E", Beyond(0x301C) + "\x81\x60", 0, 0, 0, ""},
      {"given back as others", TTextEncoding::Utf8, "¥1 — ‾",
       Beyond(0xA5) + "1 " + Beyond(0x2014) + " " + Beyond(0x203E), 0, 0, 0, ""},
      {"a mark after one", TTextEncoding::Utf8, "a¥b\x80", "a" + Beyond(0xA5) + "b" + mark, 1, 4, 0,
       "a byte that continues a character where none began"},
      {"a mark cut short before one", TTextEncoding::Utf8, "a\xE3¥", "a" + mark + Beyond(0xA5), 1,
       2, 0, "a character cut short"},
      {"NUL and TAB", TTextEncoding::Utf8, "a\0\tb"s, "a\0\tb"s, 0, 0, 0, ""},
      // Kept as they are, in the form of BeyondShiftJis.h: no marks.
      {"no Shift-JIS form", TTextEncoding::Utf8, "a😀bé", "a" + Beyond(0x1F600) + "b" + Beyond(0xE9),
       0, 0, 0, ""},
      {"lone lead byte at the end", TTextEncoding::Utf8, "あ\xE3\x81", Sjis("あ") + mark, 1, 2, 0,
       "a character cut short"},
      {"overlong", TTextEncoding::Utf8, "x\xC0\xAFy\xE0\x80\xAF", "x" + mark + "y" + mark, 2, 2, 0,
       "an overlong form"},
      {"surrogate", TTextEncoding::Utf8, "\xED\xA0\x80z", mark + "z", 1, 1, 0,
       "a surrogate, which UTF-8 may not hold"},
      {"stray continuation", TTextEncoding::Utf8, "\x80\x80", mark + mark, 2, 1, 0,
       "a byte that continues a character where none began"},
      {"never used", TTextEncoding::Utf8, "\xFF", mark, 1, 1, 0, "a byte that UTF-8 never uses"},
      {"beyond U+10FFFF", TTextEncoding::Utf8, "\xF4\x90\x80\x80", mark, 1, 1, 0,
       "a number beyond the last character, U+10FFFF"},
      {"UTF-16 LE", TTextEncoding::Utf16Le, Utf16(u"月の@a", false), Sjis("月の@a"), 0, 0, 0, ""},
      {"UTF-16 BE", TTextEncoding::Utf16Be, Utf16(u"月の@a", true), Sjis("月の@a"), 0, 0, 0, ""},
      {"UTF-16 pair", TTextEncoding::Utf16Le, Utf16(u"a\U0001F600", false), "a" + Beyond(0x1F600),
       0, 0, 0, ""},
      {"unpaired high surrogate", TTextEncoding::Utf16Le,
       Utf16(u"a", false) + "\x00\xD8"s + Utf16(u"b", false), "a" + mark + "b", 1, 2, 0,
       "an unpaired surrogate"},
      {"lone low surrogate", TTextEncoding::Utf16Be, "\xDC\x00"s + Utf16(u"b", true), mark + "b", 1,
       1, 0, "an unpaired surrogate"},
      {"high surrogate at the end", TTextEncoding::Utf16Le, Utf16(u"a", false) + "\x3D\xD8",
       "a" + mark, 1, 2, 0, "an unpaired surrogate"},
      {"odd byte count", TTextEncoding::Utf16Le, Utf16(u"ab", false) + "c", "ab" + mark, 1, 3, 0,
       "half a UTF-16 character at the end of the file"},
  };
  for (const auto& c : cases) {
    const TConverted converted = Convert(c.encoding, c.line);
    EXPECT_EQ(converted.text, c.shiftJis) << c.what;
    EXPECT_EQ(converted.marks.Count, c.marks) << c.what;
    if (c.marks == 0) continue;
    EXPECT_EQ(converted.marks.Column, c.column) << c.what;
    EXPECT_EQ(converted.marks.Character, c.character) << c.what;
    EXPECT_EQ(converted.marks.Why, c.why) << c.what;
  }
}

std::string Times(const std::string& piece, std::size_t times) {
  std::string all;
  all.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) all += piece;
  return all;
}

// Long lines convert as their parts do: the converter works through a line in pieces, so a
// piece repeated puts characters, broken forms and surrogate pairs across every boundary, and a
// long run that converts holds a mark at its start, in its middle or at its end.
TEST(TextEncoding, LongLinesConvertAsTheirPartsDo) {
  constexpr std::size_t n = 40'000;
  const std::string mark(1, platform::kNoShiftJisMark);
  const std::string a = Sjis("あ");
  const std::string moon = Sjis("月");
  const struct {
    const char* what;
    TTextEncoding encoding;
    std::string line;
    std::string shiftJis;
    std::size_t marks;
    std::size_t column;  // of the first mark, in characters
    std::string bytes;   // the first mark's bytes as the line holds them
    std::string why;     // the first mark's reason when it is no character
  } cases[] = {
      {"text that converts, of one to three bytes a character", TTextEncoding::Utf8,
       Times("月の浜辺、ｱa", n), Times(Sjis("月の浜辺、ｱa"), n), 0, 0, "", ""},
      {"nothing but characters without a form", TTextEncoding::Utf8, Times("😀", n),
       Times(Beyond(0x1F600), n), 0, 0, "", ""},
      {"a form and none, by turns", TTextEncoding::Utf8, Times("あ😀", n),
       Times(a + Beyond(0x1F600), n), 0, 0, "", ""},
      {"an overlong form in a piece of five bytes", TTextEncoding::Utf8, Times("xy\xE0\x80\xAF", n),
       Times("xy" + mark, n), n, 3, "\xE0\x80\xAF", "an overlong form"},
      {"surrogates and stray bytes", TTextEncoding::Utf8, Times("\xED\xA0\x80z\x80", n),
       Times(mark + "z" + mark, n), 2 * n, 1, "\xED\xA0\x80",
       "a surrogate, which UTF-8 may not hold"},
      {"a mark at the start", TTextEncoding::Utf8, "\x80" + Times("あ", n), mark + Times(a, n), 1,
       1, "\x80", "a byte that continues a character where none began"},
      {"a mark in the middle", TTextEncoding::Utf8, Times("あ", n) + "\x80" + Times("あ", n),
       Times(a, n) + mark + Times(a, n), 1, n + 1, "\x80",
       "a byte that continues a character where none began"},
      {"a character without a form at the end", TTextEncoding::Utf8, Times("あ", n) + "😀",
       Times(a, n) + Beyond(0x1F600), 0, 0, "", ""},
      {"a character cut short at the end", TTextEncoding::Utf8, Times("あ", n) + "\xE3\x81",
       Times(a, n) + mark, 1, n + 1, "\xE3\x81", "a character cut short"},
      {"UTF-16 of nothing but Hangul", TTextEncoding::Utf16Le, Times(Utf16(u"가", false), n),
       Times(Beyond(0xAC00), n), 0, 0, "", ""},
      {"UTF-16 surrogate pairs between letters", TTextEncoding::Utf16Be,
       Times(Utf16(u"a\U0001F600", true), n), Times("a" + Beyond(0x1F600), n), 0, 0, "", ""},
      {"UTF-16 lone high surrogates", TTextEncoding::Utf16Le,
       Times(Utf16(u"ab", false) + "\x00\xD8"s, n), Times("ab" + mark, n), n, 3, "\x00\xD8"s,
       "an unpaired surrogate"},
      {"UTF-16 lone low surrogates", TTextEncoding::Utf16Be,
       Times("\xDC\x00"s + Utf16(u"月", true), n), Times(mark + moon, n), n, 1, "\xDC\x00"s,
       "an unpaired surrogate"},
      {"UTF-16 with a mark in the middle", TTextEncoding::Utf16Le,
       Times(Utf16(u"月", false), n) + "\x00\xDC"s + Times(Utf16(u"月", false), n),
       Times(moon, n) + mark + Times(moon, n), 1, n + 1, "\x00\xDC"s, "an unpaired surrogate"},
      {"UTF-16 of an odd byte count", TTextEncoding::Utf16Le, Times(Utf16(u"月", false), n) + "c",
       Times(moon, n) + mark, 1, n + 1, "c", "half a UTF-16 character at the end of the file"},
  };
  for (const auto& c : cases) {
    const TConverted converted = Convert(c.encoding, c.line);
    EXPECT_TRUE(converted.text == c.shiftJis) << c.what;  // not printed: a megabyte or so
    EXPECT_EQ(converted.marks.Count, c.marks) << c.what;
    EXPECT_EQ(converted.marks.Column, c.column) << c.what;
    EXPECT_EQ(converted.marks.Bytes, c.bytes) << c.what;
    EXPECT_EQ(converted.marks.Why, c.why) << c.what;
  }
}

TEST(TextEncoding, MarksShowAsTheReplacementMarkOfUndecodableBytes) {
  // The mark is no byte of code page 932: drawing and --trace turn it into U+FFFD, as they do
  // with the broken bytes of a Shift-JIS story.
  const TConverted converted = Convert(TTextEncoding::Utf8,
                                       "a\x80"
                                       "b");
  EXPECT_EQ(platform::Cp932ToUtf8(converted.text),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(converted.marks.Bytes, "\x80");
}

// A character code page 932 has no form for comes back as it was written wherever the line
// becomes UTF-8 again, next to characters of every kind.
TEST(TextEncoding, CharactersWithoutAFormComeBackAsWritten) {
  for (const std::string line : {"café", "naïve 😀 done", "你好，世界", "안녕하세요", "月と한と😀と①",
                                 "é//comment", "@label 한", "¥100 — 〜 ‾ − ¢"}) {
    for (const TTextEncoding encoding : {TTextEncoding::Utf8, TTextEncoding::Utf16Le}) {
      std::string bytes = line;
      if (encoding == TTextEncoding::Utf16Le) {
        bytes.clear();
        for (std::size_t at = 0; at < line.size();) {
          const platform::TStep step = platform::Utf8At(line, at);
          const char32_t c = step.Character;
          const auto unit = [&](char32_t u) {
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
          };
          if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
          } else {
            unit(c);
          }
          at += step.Length;
        }
      }
      const TConverted converted = Convert(encoding, bytes);
      EXPECT_EQ(converted.marks.Count, 0u) << line;
      EXPECT_EQ(platform::Cp932ToUtf8(converted.text), line);
    }
  }
}

}  // namespace
