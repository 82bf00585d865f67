// --bundle: a story folder written into a scratch folder, bundled, and what came out read back
// with the player's own zip reader; the players are small stand-ins with the files a real one
// has, and the SoundFont a small one built here.

#include "app/author/StoryBundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/Errors.h"
#include "platform/files/StoryArchive.h"
#include "platform/files/Utf8Path.h"
#include "platform/midi/SoundFontSubset.h"
#include "tests/fixtures/PictureFixtures.h"
#include "tests/fixtures/Sf2Writer.h"
#include "tests/fixtures/SmfWriter.h"

namespace {

namespace fs = std::filesystem;

// Copies each char as one byte with no change of encoding, so Shift-JIS and UTF-8 escapes in the
// test strings reach disk exactly as written.
std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Creates the missing parent folders and writes in binary mode, so the CRLF line ends of the story
// text are kept byte for byte.
void Put(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of a zip with its bytes, as the player's reader finds them.
std::map<std::string, std::vector<uint8_t>> ZipFiles(const fs::path& zip) {
  // The zip is read from memory with the player's own reader; "test.zip" is only the name the
  // reader is given for it.
  const auto archive = platform::TStoryArchive::FromBytes(Get(zip), "test.zip");
  std::map<std::string, std::vector<uint8_t>> files;
  // Held in a std::function because a lambda cannot call itself; starting from the root "", it
  // joins names with '/' and descends into each folder, so every file's key is its full path
  // inside the zip.
  const std::function<void(const std::string&)> walk = [&](const std::string& folder) {
    for (const std::string& entry : archive->Entries(folder)) {
      const std::string path = folder.empty() ? entry : folder + "/" + entry;
      if (archive->KindOf(path) == platform::TStoryArchive::TKind::Folder) {
        walk(path);
        continue;
      }
      auto member = archive->OpenMember(path);
      // Each member is read until the size the archive records for it is filled, in as many Read
      // calls as that takes.
      std::vector<uint8_t> bytes(archive->SizeOf(path));
      std::size_t got = 0;
      while (got < bytes.size()) got += member->Read(bytes.data() + got, bytes.size() - got);
      files[path] = bytes;
    }
  };
  walk("");
  return files;
}

// The names come out in map order, which compares bytes as unsigned: "tale/README.txt" ('R') sorts
// before "tale/dat/..." ('d'), and the UTF-8 name starting with 0xe6 sorts last, as the
// expectation in the zip test lists them.
std::vector<std::string> Names(const std::map<std::string, std::vector<uint8_t>>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

// Piano (0), organ (19), strings (49): three presets, a sample each.
std::vector<uint8_t> SoundFont() {
  // Each of the three samples is 50 values all equal to k, so the three presets differ in their
  // bytes; the preset programs 0, 19 and 49 are the ones the subset tests select.
  sf2::TFont font;
  for (int16_t k = 0; k < 3; ++k) {
    font.Samples.push_back({"s" + std::to_string(k), std::vector<int16_t>(50, k), 4, 40});
    font.Instruments.push_back({"i" + std::to_string(k), {{{}, k}}});
  }
  font.Presets = {
      {"Piano", 0, 0, {{{}, 0}}}, {"Organ", 19, 0, {{{}, 1}}}, {"Strings", 49, 0, {{{}, 2}}}};
  return sf2::Build(font);
}

// Builds the subset of Whole that keeps only Programs, reading from the in-memory bytes through
// the callback, which copies out.size() bytes from Offset. The result is what the page's
// soundfont.sf2 must equal byte for byte.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& whole, platform::TPrograms programs) {
  const platform::TReadAt readAt = [&whole](uint64_t offset, std::span<uint8_t> out) {
    std::copy_n(whole.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  };
  const platform::TSoundFontSubset subset(readAt, whole.size(), programs);
  std::vector<uint8_t> cut(subset.Size());
  subset.Read(0, cut, readAt);
  return cut;
}

class StoryBundleTest : public ::testing::Test {
 public:  // the table of refusals makes its cases through the fixture
  void SetUp() override {
    // Kept because Bundle moves the working folder into the story; TearDown returns there.
    previous_ = fs::current_path();
    // Named after the running test, so that no two tests share a scratch folder, and cleared first
    // in case an earlier run left one behind.
    top_ = fs::temp_directory_path() /
           ("morvi-bundle-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(top_);
    story_ = top_ / "tale";
    out_ = top_ / "out";
    fs::create_directories(out_);
    picture_ = fixtures::TrueColourBmp(4, 4, [](int, int) { return fixtures::TRgb{9, 8, 7}; });
  }
  void TearDown() override {
    // Leaves the scratch folder before removing it, so that the removal can succeed.
    fs::current_path(previous_);
    fs::remove_all(top_);
  }

  // A story that plays a picture named in other case than on disk, a picture with a Japanese
  // name, two pieces (organ, then strings), and one more picture on a line no reading reaches;
  // beside them a working file the story never names, and a read-me at the top.
  void WriteStory() {
    // The story names bg.bmp twice, once as BG.BMP, and names late.bmp only after #end, on a line
    // no click reaches; the contents test still expects dat/late.bmp to be listed.
    Put(story_ / "dat/story.txt",
        Bytes("#image BG.BMP\r\n#image \x8c\x8e.bmp\r\n#midi a.mid\r\none\r\n#midi b.mid\r\n"
              "two\r\n#image bg.bmp\r\n#end\r\n#image late.bmp\r\n// end\r\n"));
    Put(story_ / "dat/bg.bmp", picture_);
    Put(story_ / platform::PathFromUtf8("dat/\xe6\x9c\x88.bmp"), picture_);
    Put(story_ / "dat/late.bmp", picture_);
    // Program 19 for a.mid and program 49 for b.mid: together with 0 these are the programs the
    // page's SoundFont must keep.
    Put(story_ / "dat/a.mid", smf::Make(19, {{0, 480, 60, 100}}, 960));
    Put(story_ / "dat/b.mid", smf::Make(49, {{0, 480, 64, 100}}, 960));
    // Sits in dat/ but no line names it, so neither the contents nor the zip may hold it.
    Put(story_ / "dat/bg.xcf", Bytes("the picture's working file"));
    Put(story_ / "README.txt", Bytes("A tale."));
    Put(top_ / "font.sf2", SoundFont());
  }

  // A web player and a Windows player, with the files each has.
  TBundleRequest Request(bool players) {
    // Both players are left unset here, so the bundle reports the web page and the Windows zip as
    // not made.
    TBundleRequest request{"tale", out_, std::nullopt, std::nullopt, (top_ / "font.sf2").string()};
    if (!players) return request;
    const fs::path web = top_ / "site";
    // The body tag already has a class, so the test can check where the data-story attribute is
    // inserted.
    Put(web / "index.html", Bytes("<html><body class=\"x\">page</body></html>"));
    for (const char* file : {"morvi.js", "morvi.wasm", "morvi.data"}) Put(web / file, Bytes(file));
    Put(web / "licenses/SDL2.txt", Bytes("zlib"));
    const fs::path windows = top_ / "win";
    Put(windows / "morvi.exe", Bytes("MZ"));
    Put(windows / "fonts/ipag.ttf", Bytes("font"));
    Put(windows / "licenses/SDL2.txt", Bytes("zlib"));
    // The demo story and the player's own read-me are there to show what the Windows zip must
    // leave out or replace.
    Put(windows / "demo/dat/story.txt", Bytes("the demo stays home"));
    Put(windows / "README.txt", Bytes("the player's own read-me"));
    request.WebPlayer = web;
    request.WindowsPlayer = windows;
    return request;
  }

  // BundleStory works on the story in the working folder, so the call first moves there; both
  // streams are cleared so that each call's messages are read alone.
  int Bundle(const TBundleRequest& request) {
    fs::current_path(story_);
    out_text_.str("");
    err_text_.str("");
    return BundleStory(request, out_text_, err_text_);
  }

  fs::path previous_, top_, story_, out_;
  std::vector<uint8_t> picture_;
  std::ostringstream out_text_, err_text_;
};

TEST_F(StoryBundleTest, ContentsAreWhatTheStoryPlaysEachOnceAsTheDiskSpellsThem) {
  WriteStory();
  fs::current_path(story_);
  const TStoryContents contents = StoryContents();
  std::vector<std::pair<std::string, bool>> files;
  for (const TStoryFile& file : contents.Files) files.emplace_back(file.Name, file.Music);
  // Each file appears once, in the order the story first names it, with the spelling found on disk
  // (bg.bmp, not BG.BMP); the read-me comes last and bg.xcf is absent.
  EXPECT_EQ(files, (std::vector<std::pair<std::string, bool>>{{"dat/story.txt", false},
                                                              {"dat/bg.bmp", false},
                                                              {"dat/\xe6\x9c\x88.bmp", false},
                                                              {"dat/a.mid", true},
                                                              {"dat/b.mid", true},
                                                              {"dat/late.bmp", false},
                                                              {"README.txt", false}}));
  EXPECT_TRUE(contents.Problems.empty());
}

TEST_F(StoryBundleTest, AFileOutsideTheStoryFolderCannotTravel) {
  Put(story_ / "dat/story.txt", Bytes("#image ..\\..\\shared.bmp\r\none\r\n#end\r\n"));
  Put(top_ / "shared.bmp", picture_);
  fs::current_path(story_);
  const TStoryContents contents = StoryContents();
  ASSERT_EQ(contents.Problems.size(), 1u);
  // The backslashed name is shown relative to the story folder with slashes, and it is the only
  // problem reported.
  EXPECT_NE(contents.Problems[0].find("dat/../../shared.bmp lies outside"), std::string::npos)
      << contents.Problems[0];
  EXPECT_EQ(Bundle(Request(false)), 1);
  EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(StoryBundleTest, TheZipHoldsTheStoryUnderItsNameAndSaysWhatItCouldNotMake) {
  WriteStory();
  ASSERT_EQ(Bundle(Request(false)), 0) << err_text_.str();
  const auto files = ZipFiles(out_ / "tale.zip");
  EXPECT_EQ(Names(files),
            (std::vector<std::string>{"tale/README.txt", "tale/dat/a.mid", "tale/dat/b.mid",
                                      "tale/dat/bg.bmp", "tale/dat/late.bmp", "tale/dat/story.txt",
                                      "tale/dat/\xe6\x9c\x88.bmp"}));
  for (const auto& [name, bytes] : files) {
    // substr(5) drops the "tale/" prefix, which is five characters, to find the same file in the
    // story folder.
    EXPECT_EQ(bytes, Get(story_ / platform::PathFromUtf8(name.substr(5)))) << name;
  }
  // Nothing but the zip, and a line for each thing not made.
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);
  EXPECT_NE(out_text_.str().find("tale-web/: not made: no web player at hand (build it with "
                                 "scripts/build-web"),
            std::string::npos)
      << out_text_.str();
  EXPECT_NE(out_text_.str().find("tale-windows.zip: not made: no Windows player at hand"),
            std::string::npos);
}

TEST_F(StoryBundleTest, TheWebPageAndTheWindowsZipComeWithTheirPlayers) {
  WriteStory();
  ASSERT_EQ(Bundle(Request(true)), 0) << err_text_.str();
  const fs::path web = out_ / "tale-web";
  // The attribute naming the story zip goes straight after "<body", ahead of the attributes the
  // page already had.
  EXPECT_EQ(Get(web / "index.html"),
            Bytes("<html><body data-story=\"story.zip\" class=\"x\">page</body></html>"));
  EXPECT_EQ(Get(web / "morvi.wasm"), Bytes("morvi.wasm"));
  EXPECT_EQ(Get(web / "licenses/SDL2.txt"), Bytes("zlib"));
  EXPECT_EQ(Get(web / "story.zip"), Get(out_ / "tale.zip"));
  // The SoundFont holds the programs of both pieces and 0, where every channel starts: the
  // strings of the second piece as well as the organ of the first, no more.
  const std::vector<uint8_t> soundFont = Get(web / "soundfont.sf2");
  EXPECT_EQ(soundFont, Cut(SoundFont(), platform::TPrograms().set(0).set(19).set(49)));
  // A subset without 49 differs, so the strings of the second piece, which plays after a line of
  // text, are counted too.
  EXPECT_NE(soundFont, Cut(SoundFont(), platform::TPrograms().set(0).set(19)));

  const auto files = ZipFiles(out_ / "tale-windows.zip");
  for (const char* name : {"tale/morvi.exe", "tale/fonts/ipag.ttf", "tale/licenses/SDL2.txt",
                           "tale/README-morvi.txt", "tale/dat/story.txt", "tale/README.txt"}) {
    EXPECT_TRUE(files.contains(name)) << name;
  }
  EXPECT_EQ(files.at("tale/README.txt"), Bytes("A tale."))
      << "the story's read-me, not the player's";
  EXPECT_FALSE(files.contains("tale/demo/dat/story.txt"));
  EXPECT_EQ(files.at("tale/dat/b.mid"), Get(story_ / "dat/b.mid"));
}

TEST_F(StoryBundleTest, AStoryWithoutMusicGetsNoSoundFont) {
  Put(story_ / "dat/story.txt", Bytes("one\r\n#end\r\n"));
  ASSERT_EQ(Bundle(Request(true)), 0) << err_text_.str();
  EXPECT_FALSE(fs::exists(out_ / "tale-web/soundfont.sf2"));
  EXPECT_TRUE(fs::exists(out_ / "tale-web/story.zip"));
}

// A SoundFont that cannot be found is not a refusal: the bundle still returns 0, warns on stderr
// and mentions the silence in its summary on stdout.
TEST_F(StoryBundleTest, WithoutASoundFontThePagePlaysInSilence) {
  WriteStory();
  TBundleRequest request = Request(true);
  request.SoundFont = (top_ / "gone.sf2").string();
  ASSERT_EQ(Bundle(request), 0) << err_text_.str();
  EXPECT_FALSE(fs::exists(out_ / "tale-web/soundfont.sf2"));
  EXPECT_TRUE(fs::exists(out_ / "tale-web/story.zip"));
  EXPECT_NE(err_text_.str().find("morvi: the page gets no SoundFont, so its music is silent: "),
            std::string::npos)
      << err_text_.str();
  EXPECT_NE(out_text_.str().find("no SoundFont (its music is silent)"), std::string::npos);
}

// Refusals write nothing, and say why in a line.
TEST_F(StoryBundleTest, RefusalsLeaveNothingBehind) {
  // What labels a failing case, Make prepares the folders and may change the request, and Said
  // must appear in what is written on stderr.
  struct TCase {
    const char* what;
    std::function<void(StoryBundleTest&, TBundleRequest&)> make;
    std::string said;
  };
  const TCase cases[] = {
      {"no story", [](StoryBundleTest& t, TBundleRequest&) { fs::create_directories(t.story_); },
       "no story here"},
      {"an error in the story",
       [](StoryBundleTest& t, TBundleRequest&) {
         Put(t.story_ / "dat/story.txt", Bytes("#image gone.bmp\r\none\r\n#end\r\n"));
       },
       "nothing was bundled"},
      {"the web folder exists",
       [](StoryBundleTest& t, TBundleRequest&) {
         t.WriteStory();
         fs::create_directories(t.out_ / "tale-web");
       },
       "tale-web exists already"},
      {"the zip exists",
       [](StoryBundleTest& t, TBundleRequest&) {
         t.WriteStory();
         Put(t.out_ / "tale.zip", Bytes("mine"));
       },
       "tale.zip exists already"},
      {"no folder to write in",
       [](StoryBundleTest& t, TBundleRequest& request) {
         t.WriteStory();
         request.Out = t.out_ / "missing";
       },
       "does not exist"},
  };
  // Each case starts from an empty out folder; Before counts what the case put there itself
  // (tale.zip in one case), so any entry the bundle adds is caught.
  for (const TCase& c : cases) {
    fs::current_path(previous_);  // Windows removes no folder a program works in
    fs::remove_all(top_);
    fs::create_directories(out_);
    TBundleRequest request = Request(true);
    c.make(*this, request);
    const auto before = std::distance(fs::directory_iterator(out_), fs::directory_iterator());
    EXPECT_EQ(Bundle(request), 1) << c.what;
    EXPECT_NE(err_text_.str().find(c.said), std::string::npos) << c.what << ": " << err_text_.str();
    EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), before)
        << c.what;
    // A tale.zip that was already there keeps its own bytes: a refusal does not overwrite it.
    if (fs::exists(out_ / "tale.zip")) {
      EXPECT_EQ(Get(out_ / "tale.zip"), Bytes("mine")) << c.what;
    }
  }
}

}  // namespace
