// Stories packed as one .zip: the checks a zip passes before anything in it is inflated, and
// the story's names looked up in a mounted zip as in a story folder. The zips are written byte
// by byte (tests/fixtures/ZipWriter.h), bad ones included.

#include "platform/files/StoryArchive.h"
#include "platform/files/StoryArchiveFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/common/Errors.h"
#include "platform/files/FileNames.h"
#include "platform/files/FileSystem.h"
#include "platform/files/InputFile.h"
#include "platform/files/Paths.h"
#include "platform/files/TextFile.h"
#include "platform/files/WorkingFolder.h"
#include "tests/fixtures/ZipWriter.h"

namespace {

namespace fs = std::filesystem;
using platform::TStoryArchive;
using zip_writer::TEntry;
using zip_writer::Zip;

// Copies the string one char per byte, whatever its size, so the NUL bytes and high bytes that
// some zips here hold reach the archive unchanged.
std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Every archive built here is named "test.zip", which is why that name appears in each refusal,
// each read error and each CurrentFolder result below. Limits default to a value-initialized
// TArchiveLimits, the program's own.
std::shared_ptr<const TStoryArchive> FromZip(const std::string& zip,
                                             const platform::TArchiveLimits& limits = {}) {
  return TStoryArchive::FromBytes(Bytes(zip), "test.zip", limits);
}

// What the zip is refused for, after "the story's zip "test.zip" is refused: "; "" when it is
// taken.
std::string Refusal(const std::string& zip, const platform::TArchiveLimits& limits = {}) {
  try {
    FromZip(zip, limits);
    return "";
  } catch (const platform::EInOutError& error) {
    const std::string prefix = "the story's zip \"test.zip\" is refused: ";
    const std::string what = error.what();
    // A message without the expected prefix comes back whole, marked "(no prefix)", so it can
    // never equal a refusal text and the case fails visibly.
    return what.starts_with(prefix) ? what.substr(prefix.size()) : "(no prefix) " + what;
  }
}

// Shift-JIS "ア" (a katakana) and the UTF-8 "ア".
const std::string kSjisA = "\x83\x41";
const std::string kUtf8A = "\xE3\x82\xA2";

// A story zip made on a system of '\' separators and Shift-JIS names, with UTF-8 names beside.
std::string StoryZip() {
  // The entries cover the cases the look-ups need: "DAT\\" is a folder with its own entry,
  // Story.TXT is deflated, one name is Shift-JIS under '\' separators, one is UTF-8 with flag bit
  // 0x800 set and one is UTF-8 without it. "./DAT//sub/deep.jpg" brings a folder "sub" that has no
  // entry of its own, reached through a "./" and a doubled slash.
  std::vector<TEntry> entries{
      {.Name = "DAT\\", .Data = ""},
      {.Name = "DAT\\Story.TXT", .Data = "first\r\nsecond\r\n", .Deflate = true},
      {.Name = "DAT\\" + kSjisA + ".bmp", .Data = "sjis"},
      {.Name = "DAT/flagged-" + kUtf8A + ".mid", .Data = "utf8 flagged", .Flags = 0x800},
      {.Name = "DAT/plain-" + kUtf8A + ".mid", .Data = "utf8 unflagged"},
      {.Name = "./DAT//sub/deep.jpg", .Data = "deep"},
  };
  return Zip(entries);
}

// Mounts Archive for the test's length; the mount before comes back at the end.
class Mounted {
 public:
  // back_ is built before this body runs, so it records the working folder in force before
  // EnterArchive. When the Mounted object is destroyed, that earlier state returns.
  explicit Mounted(std::shared_ptr<const TStoryArchive> archive, std::string inside = "") {
    platform::TWorkingFolder::EnterArchive(std::move(archive), std::move(inside));
  }

 private:
  platform::TWorkingFolder back_;
};

// The "read: " prefix given here is why a damaged entry's error below begins with "read: ".
std::string ReadWhole(const std::string& nativePath) {
  platform::TInputFile file(nativePath, {"open: ", "read: "});
  const std::vector<uint8_t> bytes = file.ReadAll();
  return std::string(bytes.begin(), bytes.end());
}

TEST(StoryArchiveTest, NamesAreLookedUpAsInAStoryFolder) {
  const auto archive = FromZip(StoryZip());
  // The folders each entry's name passes through are there, with or without their own entry.
  EXPECT_EQ(archive->Entries(""), std::vector<std::string>{"DAT"});
  // The names come back sorted by their bytes, after conversion to UTF-8: 'S' (0x53) < 'f' < 'p' <
  // 's' < 0xE3. So the Shift-JIS picture, now UTF-8, sorts last. "sub" is listed although only a
  // deeper entry names it.
  EXPECT_EQ(archive->Entries("DAT"),
            (std::vector<std::string>{"Story.TXT", "flagged-" + kUtf8A + ".mid",
                                      "plain-" + kUtf8A + ".mid", "sub", kUtf8A + ".bmp"}));
  EXPECT_EQ(archive->KindOf("DAT/sub"), TStoryArchive::TKind::Folder);
  EXPECT_EQ(archive->KindOf("DAT/Story.TXT"), TStoryArchive::TKind::File);
  // KindOf compares names exactly; case is ignored only by ResolveFileName below.
  EXPECT_EQ(archive->KindOf("dat/Story.TXT"), TStoryArchive::TKind::Missing);
  // 15 is the inflated size of "first\r\nsecond\r\n" (5 + 2 + 6 + 2), not the deflated size stored
  // in the zip.
  EXPECT_EQ(archive->SizeOf("DAT/Story.TXT"), 15u);

  Mounted mounted(archive);
  struct TCase {
    std::string name;  // as the story writes it (Shift-JIS)
    std::string path;  // found, UTF-8
    platform::TNameMatch match;
  };
  // A missing name still comes back converted, with '/' for '\' and its own case, as
  // "dat/missing.jpg" shows.
  const std::vector<TCase> cases{
      {"dat\\story.txt", "DAT/Story.TXT", platform::TNameMatch::IgnoringCase},
      {"DAT/Story.TXT", "DAT/Story.TXT", platform::TNameMatch::Exact},
      {"dat\\" + kSjisA + ".BMP", "DAT/" + kUtf8A + ".bmp", platform::TNameMatch::IgnoringCase},
      {"DAT\\flagged-" + kSjisA + ".mid", "DAT/flagged-" + kUtf8A + ".mid",
       platform::TNameMatch::Exact},
      {"DAT\\plain-" + kSjisA + ".mid", "DAT/plain-" + kUtf8A + ".mid",
       platform::TNameMatch::Exact},
      {"dat\\SUB\\Deep.jpg", "DAT/sub/deep.jpg", platform::TNameMatch::IgnoringCase},
      {"dat\\missing.jpg", "dat/missing.jpg", platform::TNameMatch::Missing},
      // ".." never leads above the story's top.
      {"..\\dat\\story.txt", "../dat/story.txt", platform::TNameMatch::Missing},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is taken as the story writes it: Shift-JIS with '\'. It is matched against the
    // archive's UTF-8 names, and Match tells whether exact bytes or case-folded ones were needed.
    const platform::TResolvedName found = platform::ResolveFileName(c.name);
    EXPECT_EQ(found.Path, c.path);
    EXPECT_EQ(found.Match, c.match);
  }

  // Every reader of story files reads through the archive: text files, whole files (deflated or
  // stored), and what stands at a name.
  platform::TTextFileReader story("dat\\story.txt");
  std::string line;
  // ReadLine drops the CR LF, so the lines are "first" and "second", and a third call reports the
  // end.
  ASSERT_TRUE(story.ReadLine(line));
  EXPECT_EQ(line, "first");
  ASSERT_TRUE(story.ReadLine(line));
  EXPECT_EQ(line, "second");
  EXPECT_FALSE(story.ReadLine(line));
  EXPECT_EQ(ReadWhole("DAT/" + kUtf8A + ".bmp"), "sjis");
  // ".." is resolved inside the archive while it stays at or below the top: "DAT/sub/.." is DAT,
  // "DAT/.." is the top, and "DAT/Story.TXT" follows.
  EXPECT_EQ(ReadWhole("DAT/sub/../../DAT/Story.TXT"), "first\r\nsecond\r\n");
  EXPECT_TRUE(platform::FileExists("dat\\sub\\deep.jpg"));
  // A folder is no file for FileExists, though KindOfPath below reports it.
  EXPECT_FALSE(platform::FileExists("dat\\sub"));
  EXPECT_EQ(platform::KindOfPath("DAT/sub"), platform::TPathKind::Folder);
  EXPECT_EQ(platform::DescribeNonFile("DAT/sub"), "is a folder, not a file");
  EXPECT_EQ(platform::DescribeNonFile("DAT/sub/deep.jpg"), "");
  EXPECT_TRUE(platform::NothingAt("DAT/nothing.jpg"));
  // TInputFile refuses a folder and a missing entry as it is constructed, before any read.
  EXPECT_THROW(platform::TInputFile("DAT/sub", {}), platform::EInOutError);
  EXPECT_THROW(platform::TInputFile("DAT/nothing.jpg", {}), platform::EInOutError);
  // With no inner folder mounted, the current folder is the zip's own name.
  EXPECT_EQ(platform::CurrentFolder(), "test.zip");
  // Absolute names are the file system's still.
  EXPECT_EQ(platform::KindOfPath(fs::temp_directory_path()), platform::TPathKind::Folder);
}

TEST(StoryArchiveTest, AStoryInsideAFolderOfTheZipHasThatFolderForItsTop) {
  const auto archive = FromZip(Zip({{.Name = "My Story/dat/story.txt", .Data = "x"},
                                    {.Name = "My Story/dat/a.bmp", .Data = "a"}}));
  // "My Story" becomes the top, so "dat/story.txt" means the entry "My Story/dat/story.txt".
  Mounted mounted(archive, "My Story");
  EXPECT_EQ(ReadWhole("dat/story.txt"), "x");
  EXPECT_EQ(platform::FolderEntries(""), std::vector<std::string>{"dat"});
  // The entry exists, but reaching it needs ".." above the mounted top, so nothing is found there.
  EXPECT_TRUE(platform::NothingAt("../My Story/dat/a.bmp"));
  // The zip's name and the inner folder are joined with '/'.
  EXPECT_EQ(platform::CurrentFolder(), "test.zip/My Story");
}

TEST(StoryArchiveTest, EnteringAFolderOrReturningUnmountsWhatWasEnteredSince) {
  const auto archive = FromZip(StoryZip());
  {
    // back records the state before this block, with no archive mounted, and restores it when the
    // block closes.
    platform::TWorkingFolder back;
    platform::TWorkingFolder::EnterArchive(archive, "");
    EXPECT_EQ(platform::MountedArchive().Archive, archive);
    // Entering a real folder unmounts the archive entered since.
    platform::TWorkingFolder::Enter(fs::current_path());
    EXPECT_EQ(platform::MountedArchive().Archive, nullptr);
    platform::TWorkingFolder::EnterArchive(archive, "");
  }
  // The archive mounted a second time is gone as well, because back brings back what it recorded.
  EXPECT_EQ(platform::MountedArchive().Archive, nullptr);
  EXPECT_FALSE(platform::PathInArchive("dat/a.bmp"));
}

TEST(StoryArchiveTest, ADamagedEntryFailsWhenItIsRead) {
  // Crc = 1 stores a wrong checksum. The zip is still accepted here, because the checksum is
  // checked only when the entry's bytes are inflated.
  const auto archive = FromZip(Zip({{.Name = "dat/story.txt", .Data = "hello", .Crc = 1},
                                    {.Name = "dat/a.bmp", .Data = "12345", .Deflate = true}}));
  Mounted mounted(archive);
  try {
    ReadWhole("dat/story.txt");
    FAIL() << "a wrong checksum was not noticed";
  } catch (const platform::EInOutError& error) {
    EXPECT_EQ(std::string(error.what()), "read: \"dat/story.txt\" in \"test.zip\": CRC error");
  }
  // One damaged entry does not spoil the others: the deflated one still reads.
  EXPECT_EQ(ReadWhole("dat/a.bmp"), "12345");
}

TEST(StoryArchiveTest, RefusesWhatCouldHarmOrCannotBeRead) {
  const std::string good = StoryZip();
  const std::string longName(1025, 'a');
  // Small limits put each edge within a few bytes: 3 entries, 100 bytes an entry, 150 together,
  // and 4096 for the zip itself.
  platform::TArchiveLimits small;
  small.Entries = 3;
  small.EntryBytes = 100;
  small.TotalBytes = 150;
  small.ArchiveBytes = 4096;
  struct TCase {
    const char* what;
    std::string zip;
    std::string refusal;
  };
  // Each case is refused before any entry is inflated. Names are judged after '\' becomes '/',
  // which is why "d/a" and "d\\a" clash as "d/a", and why a file and a folder of one name clash in
  // either order.
  const std::vector<TCase> cases{
      {"no zip", "story.txt is not here", "it is not a zip file"},
      {"empty", "", "it is not a zip file"},
      {"cut short", good.substr(0, good.size() / 2),
       "it is cut short: its list of entries is missing"},
      {"absolute", Zip({{.Name = "/etc/passwd"}}),
       "the entry \"/etc/passwd\" has an absolute name"},
      {"absolute, Windows", Zip({{.Name = "\\Windows\\win.ini"}}),
       "the entry \"\\Windows\\win.ini\" has an absolute name"},
      {"parent", Zip({{.Name = "dat/../../evil.txt"}}),
       "the entry \"dat/../../evil.txt\" leads out of the zip with \"..\""},
      {"drive", Zip({{.Name = "C:\\evil.txt"}}),
       "the entry \"C:\\evil.txt\" names a drive or a stream with ':'"},
      {"NUL", Zip({{.Name = std::string("a\0b", 3)}}), "an entry's name holds a NUL byte"},
      {"no name", Zip({{.Name = ""}}), "an entry has no name"},
      {"only separators", Zip({{.Name = "./"}}), "the entry \"./\" names nothing"},
      {"long name", Zip({{.Name = longName}}),
       "an entry's name is 1025 bytes long; at most 1024 are allowed"},
      {"encrypted", Zip({{.Name = "dat/story.txt", .Data = "x", .Flags = 1}}),
       "\"dat/story.txt\" is encrypted; morvi plays no encrypted zip"},
      {"bzip2", Zip({{.Name = "a", .Data = "x", .Method = 12}}),
       "\"a\" is packed with method 12; morvi reads entries stored or deflated only"},
      {"stored, sizes differ", Zip({{.Name = "a", .Data = "x", .Size = 2}}),
       "\"a\" says it inflates 1 bytes to 2, which its method cannot"},
      {"deflate bomb", Zip({{.Name = "a", .Data = "x", .Deflate = true, .Size = 6 * 1032 + 1032}}),
       "\"a\" says it inflates 6 bytes to 7224, which its method cannot"},
      {"overlapping",
       Zip({{.Name = "a", .Data = "x"}, {.Name = "b", .Data = "x", .SameDataAs = 0}}),
       "two of its entries share the same bytes, as zip bombs do"},
      {"same name", Zip({{.Name = "a", .Data = "1"}, {.Name = "a", .Data = "2"}}),
       "two entries are named \"a\""},
      {"same name, other separator", Zip({{.Name = "d/a"}, {.Name = "d\\a"}}),
       "two entries are named \"d/a\""},
      {"file and folder", Zip({{.Name = "dat"}, {.Name = "dat/story.txt"}}),
       "\"dat\" is both a file and a folder"},
      {"folder and file", Zip({{.Name = "dat/story.txt"}, {.Name = "dat"}}),
       "\"dat\" is both a file and a folder"},
      {"data beyond the end",
       Zip({{.Name = "a", .Data = "x", .Size = 5000, .CompressedSize = 5000}}),
       "the data of \"a\" is missing or cut short"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Refusal(c.zip), c.refusal);
  }

  // "too large together" is 100 + 51 = 151 > 150. The 4097 bytes of 'z' are refused for their
  // size, not as "not a zip file", so the zip's size is checked first.
  const std::vector<TCase> limited{
      {"too many entries", Zip({{.Name = "a"}, {.Name = "b"}, {.Name = "c"}, {.Name = "d"}}),
       "it has 4 entries; a story's zip may have at most 3"},
      {"one too large", Zip({{.Name = "a", .Data = std::string(101, 'a')}}),
       "\"a\" inflates to 101 bytes; an entry may have at most 100 bytes"},
      {"too large together",
       Zip({{.Name = "a", .Data = std::string(100, 'a')},
            {.Name = "b", .Data = std::string(51, 'b')}}),
       "its entries inflate to more than 150 bytes together"},
      {"the zip too large", std::string(4097, 'z'),
       "it is 4097 bytes; a story's zip may have at most 4096 bytes"},
  };
  for (const TCase& c : limited) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Refusal(c.zip, small), c.refusal);
  }
  // Limits are inclusive: 2 entries ≤ 3, 'a' at exactly 100 bytes, and 100 + 0 = 100 ≤ 150
  // together.
  EXPECT_EQ(Refusal(Zip({{.Name = "a", .Data = std::string(100, 'a')}, {.Name = "b"}}), small), "");
  EXPECT_EQ(Refusal(good), "");
}

TEST(StoryArchiveTest, OpensTheZipFromItsFileAndNamesItWhenItCannot) {
  std::string pattern = (fs::temp_directory_path() / "morvi-archive-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, which is why pattern is passed as writable
  // data.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  fs::create_directories(folder / "folder.zip");
  const fs::path zip = folder / "story.zip";
  std::ofstream(zip, std::ios::binary) << StoryZip();
  EXPECT_EQ(platform::OpenStoryArchive(zip.string())->KindOf("DAT/Story.TXT"),
            TStoryArchive::TKind::File);
  const auto failure = [](const fs::path& path) {
    try {
      platform::OpenStoryArchive(path.string());
      return std::string();
    } catch (const platform::EInOutError& error) {
      return std::string(error.what());
    }
  };
  // The system's reason follows (its words differ between systems).
  const std::string missing = (folder / "missing.zip").string();
  // rfind(prefix, 0) == 0 tests that the message starts with the prefix. Only the prefix is
  // compared, because the system's reason after it varies.
  EXPECT_EQ(failure(missing).rfind("cannot open the story's zip \"" + missing + "\": ", 0), 0u)
      << failure(missing);
  // A folder with a zip's name fails to open under the same message.
  EXPECT_EQ(failure(folder / "folder.zip").rfind("cannot open the story's zip \"", 0), 0u);
  // An uppercase ".ZIP" counts, and ".zip" counts only as the last extension.
  EXPECT_TRUE(platform::IsArchiveName("a/Story.ZIP"));
  EXPECT_FALSE(platform::IsArchiveName("story.zip.txt"));
  fs::remove_all(folder);
}

}  // namespace
