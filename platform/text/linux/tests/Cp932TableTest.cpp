// The browser's code page 932 (Cp932Table.h, tables made at build time) held against glibc's
// iconv, which the Linux build converts with: every code both ways, then whole texts through
// each conversion the player makes, so that any difference between the two fails here.

#include "platform/text/Cp932Table.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/text/BeyondShiftJis.h"
#include "platform/text/Cp932.h"
#include "platform/text/EncodingSteps.h"
#include "platform/text/TextEncoding.h"

namespace {

class TIconv {
 public:
  TIconv(const char* to, const char* from) : d_(iconv_open(to, from)) {}
  ~TIconv() { iconv_close(d_); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool Opened() const { return d_ != reinterpret_cast<iconv_t>(-1); }

  // All of Input converted, or nothing when iconv stops anywhere in it.
  std::optional<std::string> Convert(std::string_view input) {
    iconv(d_, nullptr, nullptr, nullptr, nullptr);
    std::string out(16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (iconv(d_, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  iconv_t d_;
};

char32_t FromUtf32(const std::string& bytes) {
  char32_t c = 0;
  for (std::size_t i = 0; i < 4; ++i)
    c |= char32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return c;
}

std::string ToUtf32(char32_t c) {
  std::string bytes(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(Cp932Table, EveryCodeReadsAsGlibcReadsIt) {
  TIconv glibc("UTF-32LE", "CP932");
  ASSERT_TRUE(glibc.Opened());
  std::vector<std::string> codes;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    codes.emplace_back(1, static_cast<char>(lead));
    for (int trail = 0; trail <= 0xFF; ++trail) {
      codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  int characters = 0;
  for (const std::string& code : codes) {
    // A single byte is what the tables are asked only when it is no lead byte, or the last.
    const std::optional<std::string> expected = glibc.Convert(code);
    const char32_t want = expected && expected->size() == 4 ? FromUtf32(*expected) : 0;
    ASSERT_EQ(platform::Cp932TableCharacter(code), want)
        << std::hex << "code " << static_cast<int>(static_cast<unsigned char>(code[0])) << " "
        << (code.size() > 1 ? static_cast<int>(static_cast<unsigned char>(code[1])) : -1);
    if (want != 0) ++characters;
  }
  // The sweep met the characters: half-width katakana, JIS X 0208, the NEC and IBM rows and the
  // user-defined area make some 9,600.
  EXPECT_GT(characters, 9000);
}

TEST(Cp932Table, EveryCharacterIsWrittenAsGlibcWritesIt) {
  TIconv glibc("CP932", "UTF-32LE");
  ASSERT_TRUE(glibc.Opened());
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::optional<std::string> expected = glibc.Convert(ToUtf32(c));
    std::string written;
    const bool found = platform::AppendCp932TableCode(c, written);
    ASSERT_EQ(found, expected.has_value()) << std::hex << "U+" << static_cast<uint32_t>(c);
    if (found) {
      ASSERT_EQ(written, *expected) << std::hex << "U+" << static_cast<uint32_t>(c);
    }
  }
}

// Texts that meet every turn of the conversions: characters of each kind, bytes that are none,
// lead bytes cut short or followed by ASCII, the six-byte form of a character beyond Shift-JIS,
// UTF-8 that is broken, overlong or cut short, tag characters, and the nine characters CP932
// gives back as others.
const char* const kCp932Pieces[] = {
    "a",
    " ",
    "\\",
    "~",
    "\x82\xA0",
    "\x95\x5C",
    "\x87\x40",
    "\x87\x54",
    "\x87\x8D",
    "\xED\x40",
    "\xFA\x40",
    "\xFA\x5B",
    "\xF0\x40",
    "\xB1",
    "\x80",
    "\xA0",
    "\xFD",
    "\xFE",
    "\xFF",
    "\x81",
    "\x81\x20",
    "\x85\x40",
    "\xEF\xFC",
    "\xFD\xA0\xA0\xA3\xA9\xFD",
    "\xFD\xA0\xA0\xA0",
    "\x00",
};
const char* const kUtf8Pieces[] = {
    "a",
    "\\",
    "①",
    "Ⅰ",
    "㈱",
    "ⅰ",
    "¬",
    "∵",
    "¥",
    "‾",
    "—",
    "―",
    "〜",
    "～",
    "−",
    "¢",
    "£",
    "‖",
    "é",
    "你",
    "😀",
    "\xF3\xA0\x80\x81",
    "\xE0\x80\x80",
    "\xC0\xAF",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xE3\x81",
    "\x80",
    "\xFF",
    "\xC2",
    "ｱ",
    "\x7F",
    "\xEF\xBB\xBF",
    "\xE3\x81\x82",
};

template <std::size_t N>
std::string RandomText(std::mt19937& random, const char* const (&pieces)[N]) {
  std::string text;
  const auto count = std::uniform_int_distribution<int>(0, 12)(random);
  std::uniform_int_distribution<std::size_t> which(0, N - 1);
  for (int i = 0; i < count; ++i) {
    const char* piece = pieces[which(random)];
    text += piece[0] == '\0' ? std::string(1, '\0') : std::string(piece);
  }
  return text;
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Utf16(const std::string& utf8, bool bigEndian) {
  TIconv to(bigEndian ? "UTF-16BE" : "UTF-16LE", "UTF-8");
  return to.Convert(utf8).value_or("");
}

TEST(Cp932Table, TextsConvertAsWithGlibcEachWay) {
  std::mt19937 random(932);
  for (int round = 0; round < 4000; ++round) {
    const std::string cp932 = RandomText(random, kCp932Pieces);
    const std::string utf8 = RandomText(random, kUtf8Pieces);
    for (const auto invalid :
         {platform::TCp932Converter::TInvalid::Mark, platform::TCp932Converter::TInvalid::Keep}) {
      const bool keep = invalid == platform::TCp932Converter::TInvalid::Keep;
      platform::TCp932Converter toUtf8(platform::TCp932Converter::TDirection::ToUtf8);
      platform::TCp932Converter fromUtf8(platform::TCp932Converter::TDirection::FromUtf8);
      ASSERT_EQ(platform::Cp932ToUtf8ByTable(cp932, keep), toUtf8.Convert(cp932, invalid))
          << "from CP932: " << testing::PrintToString(cp932);
      ASSERT_EQ(platform::Utf8ToCp932ByTable(utf8, keep), fromUtf8.Convert(utf8, invalid))
          << "to CP932: " << testing::PrintToString(utf8);
    }
    ASSERT_EQ(platform::IsValidShiftJisByTable(Bytes(cp932)),
              platform::IsValidShiftJis(Bytes(cp932)))
        << testing::PrintToString(cp932);
  }
}

TEST(Cp932Table, StoryLinesConvertAsWithGlibcInEveryEncoding) {
  std::mt19937 random(1932);
  for (int round = 0; round < 3000; ++round) {
    const std::string cp932 = RandomText(random, kCp932Pieces);
    std::string utf8 = RandomText(random, kUtf8Pieces);
    // UTF-16 from the valid part of the text, with a unit cut short or a lone surrogate at times.
    std::string wide = Utf16(platform::Cp932ToUtf8(platform::Utf8ToCp932(utf8)), false);
    if (round % 7 == 0) wide += "\x3D";
    if (round % 11 == 0) wide.insert(0, "\x00\xD8", 2);
    const struct {
      platform::TTextEncoding Encoding;
      std::string Line;
    } lines[] = {
        {platform::TTextEncoding::ShiftJis, cp932},
        {platform::TTextEncoding::Utf8, utf8},
        {platform::TTextEncoding::Utf16Le, wide},
        {platform::TTextEncoding::Utf16Be, Utf16(utf8, true)},
    };
    for (const auto& [encoding, line] : lines) {
      platform::TLineConverter glibc(encoding);
      std::string expected;
      std::string got;
      platform::TLineMarks expectedMarks;
      platform::TLineMarks gotMarks;
      glibc.Convert(Bytes(line), expected, &expectedMarks);
      platform::ConvertLineByTable(encoding, Bytes(line), got, &gotMarks);
      ASSERT_EQ(got, expected) << static_cast<int>(encoding) << ": "
                               << testing::PrintToString(line);
      ASSERT_EQ(gotMarks.Count, expectedMarks.Count) << testing::PrintToString(line);
      ASSERT_EQ(gotMarks.Column, expectedMarks.Column) << testing::PrintToString(line);
      ASSERT_EQ(gotMarks.Character, expectedMarks.Character) << testing::PrintToString(line);
      ASSERT_EQ(gotMarks.Bytes, expectedMarks.Bytes) << testing::PrintToString(line);
      ASSERT_EQ(gotMarks.Why, expectedMarks.Why) << testing::PrintToString(line);
      ASSERT_EQ(gotMarks.CutAtTheEnd, expectedMarks.CutAtTheEnd) << testing::PrintToString(line);
    }
  }
}

}  // namespace
