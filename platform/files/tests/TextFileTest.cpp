#include "platform/files/TextFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/common/Errors.h"
#include "platform/text/BeyondShiftJis.h"
#include "platform/text/Cp932.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

class TextFileTest : public testing::Test {
 protected:
  TextFileTest() {
    std::string pattern = (fs::temp_directory_path() / "morvi-textfile-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
  }
  ~TextFileTest() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  std::string Write(const std::string& name, const std::string& bytes) const {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.generic_string();  // "/" on every system, as the reader's reports write names
  }

  static std::vector<std::string> ReadAll(const std::string& fileName) {
    platform::TTextFileReader reader(fileName);
    std::vector<std::string> lines;
    std::string line = "stale";
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(line, "");
    EXPECT_FALSE(reader.ReadLine(line)) << "the end must stay the end";
    return lines;
  }

  fs::path folder;
};

TEST_F(TextFileTest, SplitsLinesAsStoryFilesNeed) {
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"Hello\nWorld", {"Hello", "World"}},
      {"Hello\nWorld\n", {"Hello", "World"}},
      {"Hello\r\nWorld\r\n", {"Hello", "World"}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"ab\rcd\n", {"abcd"}},
      {"a\r\r\nb", {"a", "b"}},
      {"\r", {""}},
      {"a\n\x1A", {"a"}},
      {"a\n\x1A"
       "b\nc\n",
       {"a"}},
      {"\x1A", {}},
      {"\x1A\n", {}},
      {"a\x1A"
       "b\n\x1A",
       {"a\x1A"
        "b"}},
      {"a\0b\n\0"s, {"a\0b"s, "\0"s}},
      {"\x81\n\x95\x5C\n", {"\x81", "\x95\x5C"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAll(Write("story.txt", c.bytes)), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST_F(TextFileTest, LinesRunAcrossBufferLoads) {
  // The reader fetches 64 KiB at a time: put a CR LF and a Ctrl-Z right on a load boundary, and
  // a line far longer than one load.
  const std::string first(65535, 'x');
  const std::string longLine(300000, 'y');
  EXPECT_EQ(ReadAll(Write("a.txt", first + "\r\n" + longLine + "\r\nz")),
            (std::vector<std::string>{first, longLine, "z"}));
  EXPECT_EQ(ReadAll(Write("b.txt", first + "\n\x1A" + "after")), (std::vector<std::string>{first}));
  EXPECT_EQ(ReadAll(Write("c.txt", std::string(65536, 'x') + "\x1A")),
            (std::vector<std::string>{std::string(65536, 'x') + "\x1A"}));
}

// Limits are checked before the work: a file's size before anything is read, a line's length
// as soon as it is passed. Small limits show each edge; the program's own limits are exercised
// once each, on files of their size (a sparse one for the file).
TEST_F(TextFileTest, FilesAndLinesBeyondTheirLimitsAreRefusedNamingTheLimit) {
  const platform::TTextLimits small{100, 10};
  const auto read = [](const std::string& file, platform::TTextLimits limits) {
    platform::TTextFileReader reader(file, limits);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    return lines;
  };
  // Ten bytes a line is allowed, and CRs are no part of a line.
  const std::string fits = "0123456789\r\n" + std::string(10, 'x');
  EXPECT_EQ(read(Write("fits.txt", fits), small).size(), 2u);
  EXPECT_EQ(read(Write("full.txt", std::string(99, '\n') + "y"), small).size(), 100u);

  const std::string big = Write("big.txt", std::string(101, '\n'));
  const std::string longLine = Write("long.txt", "one\n0123456789A\nthree\n");
  const std::string huge = Write("huge.txt", "");
  fs::resize_file(huge, uint64_t{1} << 30);
  const std::string atLimit = Write("at-limit.txt", std::string(platform::MaxStoryLineBytes, 'x'));
  const std::string beyond =
      Write("beyond.txt", "a\r\n" + std::string(platform::MaxStoryLineBytes + 1, 'x'));
  const struct {
    std::string file;
    platform::TTextLimits limits;
    std::string message;  // empty: the file reads
  } cases[] = {
      {big, small, big + ": the file is 101 bytes; a story file may have at most 100 bytes"},
      {longLine, small, longLine + ":2: the line is too long; a line may have at most 10 bytes"},
      {huge,
       {},
       huge + ": the file is 1073741824 bytes; a story file may have at most 16777216 "
              "bytes (16 MiB)"},
      {atLimit, {}, ""},
      {beyond,
       {},
       beyond + ":2: the line is too long; a line may have at most 4194304 bytes (4 MiB)"},
  };
  for (const auto& c : cases) {
    try {
      read(c.file, c.limits);
      EXPECT_EQ(c.message, "") << c.file << " was read";
    } catch (const platform::EInOutError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Read as a story: the encoding found, and every line in Shift-JIS with the rules of lines kept
// for the file's own characters.
TEST_F(TextFileTest, StoriesInOtherEncodingsComeInAsShiftJisLines) {
  const auto utf16 = [](const std::u16string& text, bool bigEndian) {
    std::string bytes;
    for (const char16_t unit : text) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  const std::string moon = platform::Utf8ToCp932("月");
  const std::string mark(1, platform::kNoShiftJisMark);
  // A character with no Shift-JIS form, as the lines keep it (BeyondShiftJis.h).
  const auto Beyond = [](char32_t character) {
    std::string bytes;
    platform::AppendBeyondShiftJis(character, bytes);
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
    platform::TTextEncoding encoding;
    std::vector<std::string> lines;
  } cases[] = {
      {"UTF-8", "月\r\n@a\r\n", platform::TTextEncoding::Utf8, {moon, "@a"}},
      {"UTF-8 with its mark", "\xEF\xBB\xBF@a\n月", platform::TTextEncoding::Utf8, {"@a", moon}},
      {"only a UTF-8 mark", "\xEF\xBB\xBF", platform::TTextEncoding::Utf8, {}},
      {"only a UTF-16 mark", "\xFF\xFE", platform::TTextEncoding::Utf16Le, {}},
      {"UTF-16 LE",
       "\xFF\xFE" + utf16(u"月\r\na\rb\n\n", false),
       platform::TTextEncoding::Utf16Le,
       {moon, "ab", ""}},
      {"UTF-16 BE",
       "\xFE\xFF" + utf16(u"@x\n月", true),
       platform::TTextEncoding::Utf16Be,
       {"@x", moon}},
      // LF is the character 0x000A, not any byte 0x0A: U+0A0A is one character (no Shift-JIS
      // form), and 0x0D inside a character is no CR either.
      {"UTF-16 bytes that look like line ends",
       "\xFF\xFE" + utf16(u"\u0A0A\u0D41", false),
       platform::TTextEncoding::Utf16Le,
       {Beyond(0x0A0A) + Beyond(0x0D41)}},
      {"UTF-16 Ctrl-Z ends the story",
       "\xFF\xFE" + utf16(u"a\n\x1A"
                          u"b\n",
                          false),
       platform::TTextEncoding::Utf16Le,
       {"a"}},
      {"UTF-16 odd byte count",
       "\xFF\xFE" + utf16(u"a\nb", false) + "c",
       platform::TTextEncoding::Utf16Le,
       {"a", "b" + mark}},
      {"Shift-JIS stays as it stands",
       "\x82\xA0\r\n\x81",
       platform::TTextEncoding::ShiftJis,
       {"\x82\xA0", "\x81"}},
  };
  for (const auto& c : cases) {
    platform::TTextFileReader reader(Write("story.txt", c.bytes));
    EXPECT_EQ(reader.DetectEncoding().Encoding, c.encoding) << c.what;
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

TEST_F(TextFileTest, AStoryOfAnyEncodingIsRefusedByItsSizeBeforeItIsRead) {
  // 50 MB of UTF-8 (sparse: holes, nothing written) meets the story limit of 16 MiB as any file
  // does, from its size, before a byte is read or an encoding decided.
  const std::string big = Write("big.txt", "\xEF\xBB\xBF");
  fs::resize_file(big, 50'000'000);
  try {
    platform::TTextFileReader reader(big);
    reader.DetectEncoding();
    FAIL() << "read";
  } catch (const platform::EInOutError& e) {
    EXPECT_EQ(std::string(e.what()),
              big +
                  ": the file is 50000000 bytes; a story file may have at most 16777216 bytes "
                  "(16 MiB)");
  }
  // The line limit counts the file's own bytes, whatever they become.
  const std::string wide = Write("wide.txt", "\xFF\xFE" + std::string(24, 'a'));
  platform::TTextFileReader reader(wide, platform::TTextLimits{100, 20});
  reader.DetectEncoding();
  std::string line;
  EXPECT_THROW(reader.ReadLine(line), platform::EInOutError);
}

TEST_F(TextFileTest, SystemFilesOfUnknownSizeAreNotRead) {
  try {
    ReadAll("/proc/self/pagemap");
    FAIL() << "read pagemap";
  } catch (const platform::EInOutError& e) {
    const std::string expected =
        "/proc/self/pagemap: cannot read the file: it holds more than the 0 bytes its size says";
    EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
  }
}

TEST_F(TextFileTest, FileExistsOnlyForFiles) {
  const std::string file = Write("story.txt", "x");
  fs::create_directory(folder / "dat");
  Write("dat/inner.txt", "x");
  EXPECT_TRUE(platform::FileExists(file));
  EXPECT_FALSE(platform::FileExists((folder / "missing.txt").string()));
  EXPECT_FALSE(platform::FileExists((folder / "dat").string()));
  EXPECT_FALSE(platform::FileExists(""));
  // Names are written the program's way, with backslashes between folders.
  EXPECT_TRUE(platform::FileExists(folder.string() + "/dat\\inner.txt"));
}

TEST_F(TextFileTest, FailuresNameTheFile) {
  const std::string missing = (folder / "missing.txt").string();
  try {
    platform::TTextFileReader reader(missing);
    FAIL() << "opened a missing file";
  } catch (const platform::EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), missing + ": cannot open the file: No such file or directory");
  }
  // A folder is no regular file, so it is refused as it is opened.
  try {
    ReadAll(folder.string());
    FAIL() << "read a folder";
  } catch (const platform::EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), folder.string() + ": cannot open the file: not a file");
  }
}

}  // namespace
