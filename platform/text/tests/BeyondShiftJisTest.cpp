// Characters beyond Shift-JIS in a story's lines: they walk as one-byte characters that no
// search for the story's ASCII marks can meet, come back as written, and bytes of a Shift-JIS
// story that only resemble them stay what they were.

#include "platform/text/BeyondShiftJis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/text/Cp932.h"
#include "platform/text/ShiftJis.h"

namespace {

std::string Beyond(char32_t character) {
  std::string bytes;
  platform::AppendBeyondShiftJis(character, bytes);
  return bytes;
}

TEST(BeyondShiftJis, EveryCharacterComesBackAndWalksAsBytesOfItsOwn) {
  for (char32_t c = 0x80; c <= 0x10FFFF; c += (c < 0x3000 ? 1 : 97)) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string kept = Beyond(c);
    ASSERT_EQ(kept.size(), platform::kBeyondShiftJisSize);
    ASSERT_EQ(platform::BeyondShiftJisAt(kept, 0), c);
    // No byte begins a two-byte character, so none takes the ASCII behind it along.
    for (std::size_t i = 0; i < kept.size(); ++i) {
      ASSERT_FALSE(platform::IsLeadByte(static_cast<unsigned char>(kept[i])))
          << std::hex << static_cast<uint32_t>(c);
      ASSERT_GE(static_cast<unsigned char>(kept[i]), 0x80);
    }
  }
  // The story's marks next to it are found where they stand.
  const std::string line = Beyond(0xD55C) + "//" + Beyond(0x1F600) + " @x";
  EXPECT_EQ(platform::Find(line, "//"), 6u);
  EXPECT_EQ(platform::Find(line, " "), 14u);
  EXPECT_EQ(platform::Find(line, "@"), 15u);
}

TEST(BeyondShiftJis, OnlyTheWholeFormIsACharacter) {
  const std::string e = Beyond(0xE9);
  EXPECT_EQ(platform::Cp932ToUtf8("a" + e + "b"),
            "a\xC3\xA9"
            "b");
  // Anything short of the whole form is what its bytes are, each by itself: a mark for a byte
  // that is no character, a half-width katakana for 0xA1-0xDF.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut short", e.substr(0, 5)},
      {"ASCII", std::string("\xFD\xA0\xA0\xA1\xA1\xFD")},
      {"a surrogate", std::string("\xFD\xA0\xAD\xC0\xA0\xFD")},
      {"beyond U+10FFFF", std::string("\xFD\xA4\xB0\xA0\xA0\xFD")},
      {"a byte outside the groups", std::string("\xFD\xA0\xA3\x80\xA9\xFD")},
      {"no closing byte", std::string("\xFD\xA0\xA0\xA3\xA9\xFF")},
  };
  for (const auto& c : cases) {
    std::string each;
    for (const char byte : c.bytes) each += platform::Cp932ToUtf8(std::string(1, byte));
    EXPECT_EQ(platform::Cp932ToUtf8(c.bytes), each) << c.what;
    EXPECT_EQ(platform::BeyondShiftJisAt(c.bytes, 0), 0u) << c.what;
  }
}

}  // namespace
