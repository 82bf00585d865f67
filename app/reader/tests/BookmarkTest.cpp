// Bookmarks: the file format read back as written, a table of damaged files, the size bound,
// and the store in the user's state folder (where it lives, its file names and those of older
// versions, atomic writes, two players of one story, a disk that fills up, folders that cannot
// be written, no HOME).

#include "app/reader/Bookmark.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/reader/BookmarkStore.h"
#include "platform/common/Errors.h"
#include "platform/files/StateFiles.h"
#include "tests/fixtures/PictureFixtures.h"

namespace {

namespace fs = std::filesystem;

// A bookmark using every part of the format: a folder with a space and a letter outside ASCII,
// read lines with runs and gaps, and a place with pictures, scenes, music and six history entries.
TBookmark Sample() {
  TBookmark bookmark;
  bookmark.Folder = "/home/reader/my stories/浜";
  bookmark.StorySize = 48213;
  bookmark.StoryChecksum = 0x9c1d0f5e2a7b3c44ULL;
  // Written as ranges, "0-3 7 9-10 9998", as ReadsBackWhatWasWritten checks.
  bookmark.ReadLines = {0, 1, 2, 3, 7, 9, 10, 9998};
  TBookmarkPlace place;
  place.Position = 11;
  place.LineCount = 1;
  place.PageBreak = true;
  // The second name holds bytes outside ASCII, a space and a percent sign, all of which must come
  // back unchanged.
  place.History.Pictures = {{"bg.bmp", 320, 240}, {std::string("\x8a\x47 100%.jpg"), 100, 90}};
  place.History.Scenes = {{}, {0}, {0, 1}};
  place.History.Music = {"", "theme.mid"};
  place.History.Entries = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 1, 2}, {7, 0, 2}, {10, 0, 2}};
  // The fifth entry is the one on display.
  place.History.Cursor = 4;
  bookmark.Place = place;
  return bookmark;
}

// Compares field by field so that a failure names the part that differs; the ASSERT ends the
// comparison when only one of the two has a place.
void ExpectSame(const TBookmark& a, const TBookmark& b) {
  EXPECT_EQ(a.Folder, b.Folder);
  EXPECT_EQ(a.StorySize, b.StorySize);
  EXPECT_EQ(a.StoryChecksum, b.StoryChecksum);
  EXPECT_EQ(a.ReadLines, b.ReadLines);
  ASSERT_EQ(a.Place.has_value(), b.Place.has_value());
  if (!a.Place) return;
  EXPECT_EQ(a.Place->Position, b.Place->Position);
  EXPECT_EQ(a.Place->LineCount, b.Place->LineCount);
  EXPECT_EQ(a.Place->PageBreak, b.Place->PageBreak);
  EXPECT_EQ(a.Place->History.Pictures, b.Place->History.Pictures);
  EXPECT_EQ(a.Place->History.Scenes, b.Place->History.Scenes);
  EXPECT_EQ(a.Place->History.Music, b.Place->History.Music);
  EXPECT_EQ(a.Place->History.Entries, b.Place->History.Entries);
  EXPECT_EQ(a.Place->History.Cursor, b.Place->History.Cursor);
}

// A file as WriteBookmark makes it, with Change applied to its text and the checksum made right
// again, so that the reader's other checks are what is tested.
std::string Edited(const std::string& text, const std::string& from, const std::string& to) {
  // Cuts off the end record, changes the first match, then appends a new "end" line holding the
  // body's checksum as 16 hexadecimal digits.
  std::string body = text.substr(0, text.rfind("end "));
  const std::size_t at = body.find(from);
  // Throws so that a case whose text is not in the sample fails instead of quietly testing the
  // unchanged file.
  if (at == std::string::npos) throw std::logic_error("no '" + from + "' in the sample");
  body.replace(at, from.size(), to);
  char sum[17];
  std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(Checksum(body)));
  return body + "end " + sum + "\n";
}

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(BookmarkTest, ReadsBackWhatWasWritten) {
  const TBookmark bookmark = Sample();
  const std::string text = WriteBookmark(bookmark);
  ExpectSame(ReadBookmark(text), bookmark);
  // The written form: ranges for the read lines and %XX escapes for the folder's space and UTF-8
  // bytes.
  EXPECT_NE(text.find("read 0-3 7 9-10 9998\n"), std::string::npos) << text;
  EXPECT_NE(text.find("folder /home/reader/my%20stories/%E6%B5%9C\n"), std::string::npos) << text;

  TBookmark ended = bookmark;
  // A story read to the end keeps no place; a bookmark with an empty read list must come back as
  // well.
  ended.Place.reset();
  ExpectSame(ReadBookmark(WriteBookmark(ended)), ended);
  TBookmark nothingRead = ended;
  nothingRead.ReadLines.clear();
  ExpectSame(ReadBookmark(WriteBookmark(nothingRead)), nothingRead);
}

TEST(BookmarkTest, DamagedFilesAreRefusedSayingWhy) {
  // Every case starts from a good file. The cases built with Edited carry a correct checksum, so
  // the check named in Says is the one reached. "a byte changed" keeps the old checksum and must
  // be caught as damaged.
  const std::string good = WriteBookmark(Sample());
  // One byte over kMaxBookmarkBytes; the case expects it to be refused as not a bookmark at all.
  const std::string huge(kMaxBookmarkBytes + 1, 'x');
  struct TCase {
    const char* what;
    std::string bytes;
    const char* says;
  };
  const TCase cases[] = {
      {"empty", "", "not a morvi bookmark"},
      {"foreign: a picture", "\x89PNG\r\n\x1a\n....", "not a morvi bookmark"},
      {"foreign: another program's text", "[Desktop Entry]\nName=x\n", "not a morvi bookmark"},
      {"a newer format", "morvi bookmark 3\nwhatever\n", "newer morvi (bookmark format 3)"},
      {"no format number", "morvi bookmark x\n", "not a morvi bookmark"},
      {"truncated in the middle", good.substr(0, good.size() / 2), "cut short"},
      {"truncated before the last line end", good.substr(0, good.size() - 1), "cut short"},
      {"only the first line", "morvi bookmark 1\n", "cut short"},
      {"a byte changed", std::string(good).replace(good.find("place 11"), 8, "place 12"),
       "damaged"},
      {"a line added after the end", good + "run 1 1 5\n", "cut short"},
      {"a broken end record", good.substr(0, good.rfind("end ")) + "end xyz\n", "end record"},
      {"huge", huge, "not a morvi bookmark"},
      {"a record out of place", Edited(good, "story ", "place "), "'story' expected"},
      {"a number out of range", Edited(good, "place 11", "place 99999"), "out of range"},
      {"a history entry beyond the story's lines", Edited(good, " 9998\n", " 10000\n"),
       "out of range"},
      {"read lines out of order", Edited(good, "read 0-3 7", "read 7 0-3"), "out of order"},
      {"a negative number", Edited(good, "place 11 1", "place -1 1"), "not a number"},
      {"a scene with an unknown picture", Edited(good, "scene 2 0 1", "scene 2 0 5"),
       "no known picture"},
      {"an entry with an unknown scene", Edited(good, "run 2 1 3", "run 9 1 3"), "out of range"},
      {"fewer entries than announced", Edited(good, "history 6 4", "history 7 4"), "cut short"},
      {"more entries than announced", Edited(good, "history 6 4", "history 5 4"), "more entries"},
      {"the entry on display past the end", Edited(good, "history 6 4", "history 6 6"),
       "none on display"},
      {"a broken %XX", Edited(good, "%20", "%2"), "broken %XX"},
      {"a raw space in a name", Edited(good, "%20", " "), ""},
      {"a control byte in a name", Edited(good, "bg.bmp", "bg\x01.bmp"), "%XX"},
      {"two spaces", Edited(good, "place 11 1", "place 11  1"), "two spaces"},
      {"a missing value", Edited(good, "place 11 1 1", "place 11 1"), "missing"},
      {"an extra value", Edited(good, "place 11 1 1", "place 11 1 1 0"), "more values"},
      {"pictures numbered out of order", Edited(good, "picture 1", "picture 3"), "out of order"},
  };
  // Each case must raise EBookmarkError with Says in its text; the empty Says of the raw-space
  // case accepts any message.
  for (const TCase& c : cases) {
    try {
      ReadBookmark(c.bytes);
      ADD_FAILURE() << c.what << ": read without complaint";
    } catch (const EBookmarkError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
          << c.what << ": " << error.what();
    }
  }
}

// The lines' checksums, which find the place again in an edited story, make a bookmark of
// format 2; without them it stays format 1, which older versions read.
TEST(BookmarkTest, TheLinesChecksumsAreKeptInFormat2AndReadStrictly) {
  // Without LineSums the writer stays at format 1.
  TBookmark bookmark = Sample();
  EXPECT_TRUE(WriteBookmark(bookmark).starts_with("morvi bookmark 1\n"));
  // The smallest and largest values check the zero padding and the full width of the 16 digits.
  bookmark.LineSums = {0x0123456789abcdefULL, 0, 0xffffffffffffffffULL};
  const std::string good = WriteBookmark(bookmark);
  EXPECT_TRUE(good.starts_with("morvi bookmark 2\n"));
  EXPECT_NE(good.find("\nlines 0123456789abcdef 0000000000000000 ffffffffffffffff\nplace "),
            std::string::npos)
      << good;
  EXPECT_EQ(ReadBookmark(good).LineSums, bookmark.LineSums);

  // The same resealing as Edited: drop the end record and append a checksum of what is left.
  const auto resealed = [](std::string text) {
    text = text.substr(0, text.rfind("end "));
    return text + "end " + [&] {
      char hex[17];
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Checksum(text)));
      return std::string(hex);
    }() + "\n";
  };
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return resealed(text);
  };
  std::string many = "lines";
  // One checksum more than kBookmarkLineSlots, which the reader must refuse.
  for (int i = 0; i <= kBookmarkLineSlots; ++i) many += " 0000000000000000";
  // The last two cases pair a format number with the wrong records. The first is format 2 with its
  // lines record removed. The second is format 1 that keeps the record, which the reader meets
  // where it expects 'place'.
  const std::pair<std::string, const char*> cases[] = {
      {edited("lines ", "lined "), "'lines' expected"},
      {edited("lines 0123456789abcdef 0000000000000000 ffffffffffffffff", "lines"), "no checksum"},
      {edited(" 0000000000000000 ", " 00000000 "), "16 hexadecimal digits"},
      {edited(" 0000000000000000 ", " 000000000000000g "), "16 hexadecimal digits"},
      {edited("lines 0123456789abcdef 0000000000000000 ffffffffffffffff", many),
       "more lines than a story holds"},
      // Format 2 without the record, and format 1 with it.
      {resealed(good.substr(0, good.find("lines ")) + good.substr(good.find("place "))),
       "'lines' expected"},
      {edited("morvi bookmark 2", "morvi bookmark 1"), "'place' expected"},
  };
  for (const auto& [bytes, says] : cases) {
    try {
      ReadBookmark(bytes);
      ADD_FAILURE() << says << ": read without complaint";
    } catch (const EBookmarkError& error) {
      EXPECT_NE(std::string(error.what()).find(says), std::string::npos) << error.what();
    }
  }
}

TEST(BookmarkTest, TheHistoryIsCutFromItsOldestEntriesToFitTheLimit) {
  TBookmark bookmark = Sample();
  THistoryTables& history = bookmark.Place->History;
  history.Entries.clear();
  for (int i = 0; i < 100'000; ++i) {
    // A new scene every other line: the dearest runs there are.
    history.Entries.push_back(
        THistoryEntry{static_cast<uint16_t>(1000 + i % 8999), 0, static_cast<uint32_t>(1 + i % 2)});
  }
  // A cursor near the newest end, which must survive the cut and still name the same entry.
  history.Cursor = 99'990;
  // A limit far below the default, so the writer must drop entries to meet it.
  const std::string text = WriteBookmark(bookmark, 64 * 1024);
  EXPECT_LE(text.size(), 64u * 1024);
  const TBookmark read = ReadBookmark(text);
  ASSERT_TRUE(read.Place);
  const auto& kept = read.Place->History.Entries;
  ASSERT_GT(kept.size(), 1000u);
  ASSERT_LT(kept.size(), history.Entries.size());
  EXPECT_EQ(kept.back(), history.Entries.back()) << "the newest entries are the ones kept";
  // The kept cursor is an index into the shortened list, yet it must still name entry 99,990 of
  // the full one.
  EXPECT_EQ(kept[read.Place->History.Cursor], history.Entries[99'990]);

  // A full history of 100,000 short entries fits the real limit as it is.
  TBookmark plain = Sample();
  // 100,000 identical entries, which the test expects to be written whole within
  // kMaxBookmarkBytes.
  plain.Place->History.Entries.assign(100'000, THistoryEntry{9998, 1, 2});
  const std::string all = WriteBookmark(plain);
  EXPECT_LE(all.size(), kMaxBookmarkBytes);
  EXPECT_EQ(ReadBookmark(all).Place->History.Entries.size(), 100'000u);
}

// ---- the store

class BookmarkStoreTest : public ::testing::Test {
 protected:
  // Saves both variables and points XDG_STATE_HOME at a scratch folder, so that no test touches
  // the user's real state folder; TearDown puts each back.
  void SetUp() override {
    for (const char* name : {"XDG_STATE_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      // nullopt records that the variable was unset, so that TearDown unsets it again instead of
      // leaving it empty.
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("XDG_STATE_HOME", scratch.File("state").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  fixtures::TScratchFolder scratch;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

TEST_F(BookmarkStoreTest, LivesInTheStateFolderOneFilePerStoryFolder) {
  const TBookmarkStore store("/stories/The Shore");
  // The file sits in the state folder's morvi folder and is named from the folder's last part,
  // with the space made '_'. The checksum part keeps folders of the same name in different places
  // apart.
  EXPECT_EQ(store.File().parent_path(), fs::path(scratch.File("state")) / "morvi");
  const std::string name = store.File().filename().string();
  EXPECT_TRUE(name.starts_with("The_Shore-")) << name;
  EXPECT_TRUE(name.ends_with(".bookmark")) << name;
  EXPECT_NE(BookmarkFileName("/a/shore"), BookmarkFileName("/b/shore"));
  // The root folder and a hidden folder get the "story" prefix instead of an empty name or one
  // starting with a dot.
  EXPECT_TRUE(BookmarkFileName("/").starts_with("story-"));
  EXPECT_TRUE(BookmarkFileName("/x/.hidden").starts_with("story.hidden-"));

  EXPECT_FALSE(store.Load()) << "nothing kept yet";
  store.Save(Sample());  // the folders are made on the way
  TBookmark sample = Sample();
  sample.Folder = "/stories/The Shore";
  // Saved over the first file, whose folder differs from the store's; Load must give back this
  // one.
  store.Save(sample);
  ExpectSame(*store.Load(), sample);
  // The file must be readable and writable by its owner only.
  EXPECT_EQ(fs::status(store.File()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(
      std::distance(fs::directory_iterator(store.File().parent_path()), fs::directory_iterator()),
      1)
      << "no temporary file is left behind";
}

TEST_F(BookmarkStoreTest, NamesKeepLettersOfEveryScriptAndReplaceWhatNoFileNameShouldHold) {
  const struct {
    std::string folder;
    std::string name;  // before the checksum
  } cases[] = {
      {"/stories/私の 物語", "私の_物語"},
      {"/stories/Сказка ١٢٣", "Сказка_١٢٣"},
      {"/stories/a:b*c?d\"e<f>g|h\\i", "a_b_c_d_e_f_g_h_i"},
      {"/stories/tab\there\x7f\u0085", "tab_here__"},
      {"/stories/bad\xff\xfe-bytes", "bad__-bytes"},
      {"/stories/\u202Eevil\u200Bname\uFEFF", "_evil_name_"},
      {"/stories/.hidden", "story.hidden"},
      {"/", "story"},
      {"/stories/" + Repeated("浜", 50), Repeated("浜", 40)},  // 40 characters, not bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    char sum[17];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(Checksum(c.folder)));
    EXPECT_EQ(BookmarkFileName(c.folder), c.name + "-" + sum + ".bookmark");
  }
  // For a name with nothing to replace, the new and old schemes agree, so such files keep their
  // name.
  EXPECT_EQ(BookmarkFileName("/stories/shore"), OldBookmarkFileName("/stories/shore"))
      << "a name of ASCII letters keeps its file";
}

TEST_F(BookmarkStoreTest, ABookmarkUnderTheOldNameIsFoundAndSavedUnderTheNewOne) {
  TBookmark sample = Sample();
  sample.Folder = "/stories/私の 物語";
  const TBookmarkStore store(sample.Folder);
  // The old scheme gave one '_' a byte. For "私の 物語" that is 3 + 3 + 1 + 3 + 3 = 13 bytes in UTF-8,
  // hence 13 underscores.
  const fs::path old = store.File().parent_path() / OldBookmarkFileName(sample.Folder);
  EXPECT_TRUE(old.filename().string().starts_with(std::string(13, '_') + "-"))
      << "the name earlier versions gave: one '_' a byte";
  fs::create_directories(old.parent_path());
  // Written straight under the old name, as an earlier version would have left it.
  std::ofstream(old, std::ios::binary) << WriteBookmark(sample);
  ASSERT_TRUE(store.Load());
  ExpectSame(*store.Load(), sample);

  TBookmark later = sample;
  later.Place->Position = 12;
  // Saving must move the bookmark to the new name and remove the old file.
  store.Save(later);
  EXPECT_TRUE(fs::exists(store.File()));
  EXPECT_FALSE(fs::exists(old)) << "one file per story, to be found and deleted";
  ExpectSame(*store.Load(), later);
}

TEST_F(BookmarkStoreTest, TwoPlayersOfOneStoryKeepEveryLineEitherReadAndTheLastPlace) {
  const struct {
    const char* what;
    uint64_t firstStorySize;  // of the story the first player read
    bool damaged;             // the first's file damaged before the second saves
    std::vector<int32_t> second;
    bool secondEnded;
    std::vector<int32_t> kept;
  } cases[] = {
      {"the same story", 48213, false, {4, 5, 9998}, false, {0, 1, 2, 3, 4, 5, 7, 9, 10, 9998}},
      {"the second read to the end", 48213, false, {4}, true, {0, 1, 2, 3, 4, 7, 9, 10, 9998}},
      {"the story changed between", 48000, false, {4, 5}, false, {4, 5}},
      {"the first's file damaged", 48213, true, {5}, false, {5}},
  };
  // Each case saves a first player's bookmark, may damage it, then saves a second one. The kept
  // read lines are both players' lines joined when the story size matches, and only the second's
  // when it differs or the first file cannot be read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty state folder, so that no earlier case's file is joined in.
    fs::remove_all(scratch.File("state"));
    TBookmark first = Sample();
    ASSERT_EQ(first.StorySize, 48213u);
    first.StorySize = c.firstStorySize;
    const TBookmarkStore store(first.Folder);
    store.Save(first);
    // Ten bytes leave a file that cannot be read, so the second save must not take lines from it.
    if (c.damaged) fs::resize_file(store.File(), 10);
    TBookmark second = Sample();
    second.ReadLines = c.second;
    // Position 4 marks the second player's place, which must be the one kept.
    second.Place->Position = 4;
    if (c.secondEnded) second.Place.reset();
    store.Save(second);
    const std::optional<TBookmark> kept = store.Load();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->ReadLines, c.kept);
    ASSERT_EQ(kept->Place.has_value(), !c.secondEnded) << "the last to close keeps its place";
    if (kept->Place) {
      EXPECT_EQ(kept->Place->Position, 4);
    }
  }
}

TEST_F(BookmarkStoreTest, PlayersSavingAtOnceLoseNoLineRead) {
  // Six threads save 30 times each, each adding line numbers of its own. Since every save joins in
  // the lines already on disk, all 180 lines from 1000 to 1179 must be kept at the end.
  constexpr int kPlayers = 6;
  constexpr int kSaves = 30;
  const TBookmark sample = Sample();
  std::vector<std::thread> players;
  for (int p = 0; p < kPlayers; ++p) {
    players.emplace_back([&, p] {
      // Each its own store, as each player process has.
      const TBookmarkStore store(sample.Folder);
      TBookmark mine = sample;
      // Starts empty so that the lines this thread saves are only its own.
      mine.ReadLines.clear();
      for (int i = 0; i < kSaves; ++i) {
        mine.ReadLines.push_back(1000 + p * kSaves + i);
        store.Save(mine);
      }
    });
  }
  for (std::thread& player : players) player.join();
  // A new store, read only after every thread has joined.
  const std::optional<TBookmark> kept = TBookmarkStore(sample.Folder).Load();
  ASSERT_TRUE(kept);
  std::vector<int32_t> all;
  for (int line = 1000; line < 1000 + kPlayers * kSaves; ++line) all.push_back(line);
  EXPECT_EQ(kept->ReadLines, all);
}

TEST_F(BookmarkStoreTest, StateFolderComesFromXdgStateHomeOrHome) {
  // A relative XDG_STATE_HOME is passed over for HOME/.local/state, and with neither set the
  // store's constructor must raise.
  setenv("HOME", "/home/reader", 1);
  setenv("XDG_STATE_HOME", "relative/state", 1);
  EXPECT_EQ(platform::UserStateFolder(), fs::path("/home/reader/.local/state"))
      << "a relative XDG_STATE_HOME is ignored";
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(platform::UserStateFolder(), fs::path("/home/reader/.local/state"));
  unsetenv("HOME");
  try {
    TBookmarkStore store("/stories/a");
    FAIL() << "a store without HOME";
  } catch (const platform::EInOutError& error) {
    EXPECT_NE(std::string(error.what()).find("nor HOME is set"), std::string::npos);
  }
}

TEST_F(BookmarkStoreTest, ABookmarkOfAnotherFolderHugeOrUnreadableIsNotUsed) {
  TBookmark sample = Sample();
  const TBookmarkStore store(sample.Folder);
  const TBookmarkStore other("/somewhere/else");
  store.Save(sample);
  // Copied under another folder's file name, the folder written inside no longer matches, and Load
  // must refuse it.
  fs::copy_file(store.File(), other.File());
  try {
    other.Load();
    FAIL() << "another folder's bookmark was used";
  } catch (const EBookmarkError& error) {
    EXPECT_NE(std::string(error.what()).find("another story folder"), std::string::npos);
  }

  // One byte over the size bound, then a folder in the file's place: both must raise
  // EBookmarkError instead of counting as no bookmark.
  std::ofstream(store.File(), std::ios::trunc) << std::string(kMaxBookmarkBytes + 1, 'm');
  EXPECT_THROW(store.Load(), EBookmarkError);
  fs::remove(store.File());
  fs::create_directory(store.File());
  EXPECT_THROW(store.Load(), EBookmarkError) << "a folder in the file's place";
}

TEST_F(BookmarkStoreTest, AFullDiskLeavesTheOldBookmarkWhole) {
  TBookmark sample = Sample();
  const TBookmarkStore store(sample.Folder);
  store.Save(sample);
  const std::string before = WriteBookmark(sample);

  TBookmark larger = sample;
  // 50,000 entries make the new text far larger than the 4096-byte file size limit set below.
  larger.Place->History.Entries.assign(50'000, THistoryEntry{9998, 1, 2});
  // A file size limit stands in for a disk that fills up while the file is written.
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  rlimit small = limit;
  small.rlim_cur = 4096;
  // SIGXFSZ is ignored so that the oversized write fails with an error instead of ending the test
  // process; the limit and the handler are put back right after.
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(store.Save(larger), platform::EInOutError);
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, oldSignal);

  std::ifstream file(store.File(), std::ios::binary);
  std::stringstream kept;
  kept << file.rdbuf();
  // The failed save must leave the old file as it was, byte for byte.
  EXPECT_EQ(kept.str(), before);
  EXPECT_EQ(
      std::distance(fs::directory_iterator(store.File().parent_path()), fs::directory_iterator()),
      1)
      << "the half-written file is removed";
}

TEST_F(BookmarkStoreTest, AStateFolderThatCannotBeMadeFailsTheSaveOnly) {
  // A file where a folder should be stops even a user who may write anywhere.
  std::ofstream(scratch.File("blocked"), std::ios::binary) << "a file";
  // A state folder below a regular file cannot be made.
  setenv("XDG_STATE_HOME", scratch.File("blocked/state").c_str(), 1);
  const TBookmarkStore store("/stories/a");
  // Load counts the folder that cannot be made as nothing kept, while Save must raise with the
  // path in its message.
  EXPECT_FALSE(store.Load());
  try {
    store.Save(Sample());
    FAIL() << "saved into a file";
  } catch (const platform::EInOutError& error) {
    EXPECT_NE(std::string(error.what()).find("blocked"), std::string::npos) << error.what();
  }
}

}  // namespace
