/*
 * Tests the reader of story text files against files written into a fresh temporary folder that
 * each test gets and loses. Each case writes its bytes with Write, then reads them back line by
 * line through ReadAll or a local reader with explicit limits, and compares the lines or the
 * EInOutError message. The cases cover how lines are split and ended (LF, CR LF, stray CR, Ctrl-Z,
 * NUL and Shift-JIS bytes), lines that cross the reader's 64 KiB loads, size and line-length
 * limits, a system file that understates its size, FileExists, and messages that name the failing
 * file.
 */
#include "platform/TextFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Errors.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

class TextFileTest : public testing::Test {
 protected:
  TextFileTest() {
    // mkdtemp replaces the trailing XXXXXX in place, so it is given the string's own writable
    // buffer and the changed string becomes the folder.
    std::string pattern = (fs::temp_directory_path() / "morvi-textfile-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
  }
  ~TextFileTest() override {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  std::string Write(const std::string& name, const std::string& bytes) const {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  static std::vector<std::string> ReadAll(const std::string& fileName) {
    platform::TTextFileReader reader(fileName);
    std::vector<std::string> lines;
    // Starting from a non-empty value shows that the final failing ReadLine empties the line
    // rather than leaving the last one.
    std::string line = "stale";
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(line, "");
    EXPECT_FALSE(reader.ReadLine(line)) << "the end must stay the end";
    return lines;
  }

  fs::path folder;
};

// From the cases: a lone CR is dropped, a Ctrl-Z at the start of a line ends the file while one
// inside a line is kept, NUL bytes are kept, a final line needs no newline, and Shift-JIS bytes
// pass through unchanged.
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
  // The same file name is reused, so each case overwrites the one before; the bytes are printed
  // because many of them hold control characters.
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
  // The newline ends the first load, so the Ctrl-Z that ends the file is the first byte of the
  // next load.
  EXPECT_EQ(ReadAll(Write("b.txt", first + "\n\x1A" + "after")), (std::vector<std::string>{first}));
  // This Ctrl-Z begins a load but not a line, so it stays part of the line.
  EXPECT_EQ(ReadAll(Write("c.txt", std::string(65536, 'x') + "\x1A")),
            (std::vector<std::string>{std::string(65536, 'x') + "\x1A"}));
}

// Limits are checked before the work: a file's size before anything is read, a line's length
// as soon as it is passed. Small limits show each edge; the program's own limits are exercised
// once each, on files of their size (a sparse one for the file).
TEST_F(TextFileTest, FilesAndLinesBeyondTheirLimitsAreRefusedNamingTheLimit) {
  // 100 bytes a file and 10 bytes a line, as the expected messages show.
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
  // 99 newlines and a y make exactly 100 bytes and 100 lines, so a file at its limit is read.
  EXPECT_EQ(read(Write("full.txt", std::string(99, '\n') + "y"), small).size(), 100u);

  const std::string big = Write("big.txt", std::string(101, '\n'));
  const std::string longLine = Write("long.txt", "one\n0123456789A\nthree\n");
  const std::string huge = Write("huge.txt", "");
  // A sparse file of 1 GiB costs no disk, and it is refused on its size before any of it is read.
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
      // Reaching this line means the file was read, which only the cases with an empty message
      // allow.
      EXPECT_EQ(c.message, "") << c.file << " was read";
    } catch (const platform::EInOutError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST_F(TextFileTest, SystemFilesOfUnknownSizeAreNotRead) {
  try {
    // This file reports a size of 0 yet yields bytes, so it must be refused rather than read
    // without bound.
    ReadAll("/proc/self/pagemap");
    FAIL() << "read pagemap";
  } catch (const platform::EInOutError& e) {
    const std::string expected =
        "/proc/self/pagemap: cannot read the file: it holds more than the 0 bytes its size says";
    // Only the start of the message is fixed; anything after it is not compared.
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
  // An empty name is no file.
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
    // The text after the last colon is the system's description of the open error.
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
