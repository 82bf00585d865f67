/*
 * Makes the outputs of --bundle. BundleStory refuses a story that CheckStory finds errors in, or
 * whose files StoryContents cannot take along, and then checks every output name before it writes
 * anything. Each file StoryContents lists is read once, and those bytes go into the story zip and,
 * when its player is at hand, into the Windows zip. The web folder gets the player's files, the
 * story zip under the name the page asks for, and a SoundFont that SoundFontForStory cuts down to
 * the programs the story's pieces use. A read or write failure ends in one stderr line and status
 * 1.
 */
#include "app/author/StoryBundle.h"

#include <cstring>
#include <set>
#include <sstream>

#include "app/author/StoryCheck.h"
#include "app/author/StoryFlow.h"
#include "platform/common/AsciiCase.h"
#include "platform/common/Errors.h"
#include "platform/common/Printable.h"
#include "platform/files/BytesInWords.h"
#include "platform/files/FileNames.h"
#include "platform/files/FileSystem.h"
#include "platform/files/InputFile.h"
#include "platform/files/NewFiles.h"
#include "platform/files/Paths.h"
#include "platform/files/Utf8Path.h"
#include "platform/midi/MidiLibrary.h"
#include "platform/midi/SmfPiece.h"
#include "platform/midi/SoundFontSubset.h"
#include "platform/text/Cp932.h"
#include "script/StoryFiles.h"
#include "script/ZelkScript.h"

namespace fs = std::filesystem;

namespace {

// The web page finds the story and the SoundFont under these names (app/web/index.html).
constexpr const char* kWebStory = "story.zip";
constexpr const char* kWebSoundFont = "soundfont.sf2";

// Files at a story's top that travel with it: what tells a reader what it is and what they may
// do with it. Matched by the beginning of the name, in any case of letters.
constexpr const char* kTopFiles[] = {"readme", "licence", "license", "copying", "credits"};

std::vector<uint8_t> ReadWhole(const std::string& path) {
  // The name goes into the error texts in CP932; the catch sites turn that back into UTF-8 with
  // Cp932ToUtf8.
  const std::string shown = "\"" + platform::Utf8ToCp932(path) + "\"";
  platform::TInputFile file(path, {"cannot open " + shown + ": ", "cannot read " + shown + ": "});
  return file.ReadAll();
}

std::string Lower(std::string text) {
  for (char& c : text) c = platform::AsciiLower(c);
  return text;
}

// Name made plain: "dat/../x.bmp" is "x.bmp"; empty when it leads out of the story's folder.
std::string Plain(const std::string& name) {
  const fs::path plain = platform::PathFromUtf8(name).lexically_normal();
  // lexically_normal has already folded "." and ".." away, so a leading ".." means the name climbs
  // above the folder: "../x.bmp" stays as it is and gives "", as an absolute name does.
  if (plain.empty() || plain.is_absolute() || *plain.begin() == "..") return "";
  const std::u8string text = plain.generic_u8string();
  return std::string(text.begin(), text.end());
}

std::string Size(uint64_t bytes) {
  return platform::BytesInWords(bytes);
}

// The licence of a SoundFont Debian ships, where its package put it; empty when unknown.
fs::path SoundFontLicence(const std::string& soundFont) {
  // Links are followed first, so a SoundFont reached under another name is matched by the real
  // file's name. A path that cannot be resolved has no known licence.
  const auto real = platform::WeaklyCanonicalPath(platform::PathFromUtf8(soundFont));
  if (!real) return {};
  const std::string name = Lower(platform::Utf8FromPath(real->filename()));
  const struct {
    const char* File;
    const char* Package;
  } known[] = {{"timgm6mb.sf2", "timgm6mb-soundfont"},
               {"fluidr3_gm.sf2", "fluid-soundfont-gm"},
               {"fluidr3_gs.sf2", "fluid-soundfont-gs"},
               {"musescore_general.sf3", "musescore-general-soundfont"}};
  for (const auto& k : known) {
    const fs::path copyright = fs::path("/usr/share/doc") / k.Package / "copyright";
    if (name == k.File && platform::KindOfPath(copyright) == platform::TPathKind::File) {
      return copyright;
    }
  }
  return {};
}

// The player's page with the story named on its body (web-contract: data-story).
std::string PageForStory(std::string page) {
  const std::size_t body = page.find("<body");
  if (body == std::string::npos) {
    throw platform::EInOutError("the web player's index.html has no <body>");
  }
  const std::size_t end = page.find('>', body);
  const std::size_t old = page.find(" data-story=", body);
  // An attribute already on the tag is dropped, but only when it starts before the tag's '>', so
  // the page never names two stories.
  if (old != std::string::npos && old < end) {
    // old + 13 steps over the 12 characters of " data-story=" and the opening quote, so this finds
    // the closing quote, and the erase takes the whole attribute.
    const std::size_t quote = page.find('"', old + 13);
    page.erase(old, quote + 1 - old);
  }
  // The attribute goes just after the 5 characters of "<body": <body class="x"> becomes <body
  // data-story="story.zip" class="x">.
  page.insert(body + 5, std::string(" data-story=\"") + kWebStory + "\"");
  return page;
}

std::string Shown(const fs::path& path) {
  return platform::Printable(platform::Utf8FromPath(path));
}

}  // namespace

TStoryContents StoryContents() {
  TStoryContents contents;
  std::set<std::string> taken;
  const auto add = [&](const std::string& written, const platform::TResolvedName& found,
                       bool music) {
    if (found.Match == platform::TNameMatch::Missing || !platform::IsRegularFile(found.Path)) {
      return;  // --check has said so
    }
    const std::string name = Plain(found.Path);
    if (name.empty()) {
      contents.Problems.push_back(ShownName(written) +
                                  " lies outside the story's folder, so it cannot travel with "
                                  "the story: move it into dat/ and name it from there");
      return;
    }
    // Names are deduplicated by their lowered form, so dat/A.bmp and dat/a.bmp named on two lines
    // give one entry, spelled as first met.
    if (taken.insert(Lower(name)).second) contents.Files.push_back({name, music});
  };

  add(kStoryFile, platform::ResolveFileName(kStoryFile), false);
  TZelkScript script(kStoryFile, false, TStoryEncoding::Detected);
  if (const TScriptUnit* unit = script.CurrentUnit()) {
    TStringDynArray tokens;
    // The last slot repeats the file's last line.
    for (int32_t i = 0; i + 1 < unit->Count; ++i) {
      const TLineKind kind = KindOfLine(unit->Lines[static_cast<std::size_t>(i)], tokens);
      // A bare #midi has only one token, so it names no file.
      if ((kind == TLineKind::Image || kind == TLineKind::Midi) && tokens.size() >= 2) {
        const std::string path = DatFile(tokens[1]);
        add(path, platform::ResolveFileName(path), kind == TLineKind::Midi);
      }
    }
  }
  for (const std::string& entry : platform::FolderEntries("")) {
    const std::string lower = Lower(entry);
    for (const char* start : kTopFiles) {
      // A top entry goes along when its lowered name begins with one of kTopFiles: "LICENSE.txt"
      // lowers to "license.txt". The break and the taken set keep a file from being added twice.
      if (lower.starts_with(start) && platform::IsRegularFile(entry) &&
          taken.insert(lower).second) {
        contents.Files.push_back({entry, false});
        break;
      }
    }
  }
  return contents;
}

std::optional<std::vector<uint8_t>> SoundFontForStory(const std::vector<TStoryFile>& files,
                                                      const std::string& soundFont,
                                                      std::ostream& err) {
  // The rate only sets how densely a piece's events may come; any rate a player uses will do.
  constexpr int kRate = 44100;
  platform::TPrograms programs;
  bool plays = false;
  for (const TStoryFile& file : files) {
    if (!file.Music) continue;
    const std::vector<uint8_t> bytes = ReadWhole(file.Name);
    const platform::TSmfReading reading = platform::ReadSmf(bytes, kRate);
    // A piece ReadSmf reports a problem with is skipped. If every piece fails this way, the story
    // gets no SoundFont.
    if (!reading.Problem.empty()) continue;
    // The programs of all pieces are merged, so the cut keeps whatever any piece plays.
    programs |= platform::ProgramsOf(reading.Piece);
    plays = true;
  }
  if (!plays) return std::nullopt;
  const std::vector<uint8_t> whole = ReadWhole(soundFont);
  const platform::TReadAt readAt = [&whole](uint64_t offset, std::span<uint8_t> out) {
    // The check never adds offset and size, so it cannot wrap. With 100 bytes held, offset 90 and
    // 20 wanted: 20 > 100 - 90, so it throws.
    if (offset > whole.size() || out.size() > whole.size() - offset) {
      throw platform::EInOutError("the SoundFont is shorter than it says");
    }
    std::memcpy(out.data(), whole.data() + offset, out.size());
  };
  try {
    const platform::TSoundFontSubset subset(readAt, whole.size(), programs);
    // Not much larger than the whole at most, which is in memory already.
    std::vector<uint8_t> cut(static_cast<std::size_t>(subset.Size()));
    subset.Read(0, cut, readAt);
    return cut;
  } catch (const platform::ESoundFontRefused& refused) {
    err << "morvi: the SoundFont " << platform::Printable(soundFont) << " cannot be cut down ("
        << platform::Printable(refused.what()) << "); the page gets it whole\n";
    return whole;
  }
}

int BundleStory(const TBundleRequest& request, std::ostream& out, std::ostream& err) {
  // --check's rules first: a story with errors is not handed to anyone.
  std::ostringstream report;
  // The report is kept in a string so that a story with only notes prints nothing here.
  const TCheckResult check = CheckStory(report);
  if (check.Errors > 0) {
    err << report.str() << "morvi: the story has errors; nothing was bundled\n";
    return 1;
  }
  if (check.Warnings > 0) err << report.str();

  const TStoryContents contents = StoryContents();
  if (!contents.Problems.empty()) {
    for (const std::string& problem : contents.Problems) {
      err << "morvi: " << platform::Printable(problem) << '\n';
    }
    err << "morvi: nothing was bundled\n";
    return 1;
  }

  const fs::path zipPath = request.Out / platform::PathFromUtf8(request.Name + ".zip");
  const fs::path webPath = request.Out / platform::PathFromUtf8(request.Name + "-web");
  const fs::path windowsPath = request.Out / platform::PathFromUtf8(request.Name + "-windows.zip");
  const bool web = request.WebPlayer.has_value();
  const bool windows = request.WindowsPlayer.has_value();
  // Every name is asked before anything is written, so that a refusal leaves nothing behind.
  for (const auto& [path, made] :
       {std::pair{zipPath, true}, {webPath, web}, {windowsPath, windows}}) {
    // Anything at a name refuses, a folder as much as a file. Outputs that will not be made are
    // not asked about.
    if (made && platform::KindOfPath(path) != platform::TPathKind::Missing) {
      err << "morvi: " << Shown(path)
          << " exists already: remove it, or write elsewhere with --out\n";
      return 1;
    }
  }

  try {
    // The story's own files, read once: the zip and the Windows zip hold the same bytes.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    uint64_t bytes = 0;
    for (const TStoryFile& file : contents.Files) {
      // Every entry is under NAME/, so the zip unpacks into one story folder. bytes totals the
      // sizes for the report line.
      files.emplace_back(request.Name + "/" + file.Name, ReadWhole(file.Name));
      bytes += files.back().second.size();
    }
    {
      // The braces end the zip's object after Commit, before the web folder copies the finished
      // file as story.zip.
      platform::TNewZip zip(zipPath);
      for (const auto& [name, data] : files) zip.Add(name, data);
      zip.Commit();
    }
    out << Shown(zipPath) << ": the story, " << contents.Files.size() << " files (" << Size(bytes)
        << "); play it with: morvi " << Shown(zipPath) << '\n';

    if (web) {
      const fs::path& player = *request.WebPlayer;
      platform::TNewFolder folder(webPath);
      const std::vector<uint8_t> page = ReadWhole(platform::Utf8FromPath(player / "index.html"));
      // index.html is rewritten with the story's name on its body rather than copied as it is.
      const std::string made = PageForStory(std::string(page.begin(), page.end()));
      folder.Write("index.html",
                   std::span(reinterpret_cast<const uint8_t*>(made.data()), made.size()));
      for (const char* file : {"morvi.js", "morvi.wasm", "morvi.data"}) {
        folder.Copy(file, player / file);
      }
      if (platform::KindOfPath(player / "licenses") == platform::TPathKind::Folder) {
        folder.CopyFolder("licenses", player / "licenses");
      }
      folder.Copy(kWebStory, zipPath);
      std::string music = "no music, so no SoundFont";
      const std::string soundFontPath =
          request.SoundFont.empty() ? platform::SoundFontInUse() : request.SoundFont;
      // Without a SoundFont the page still plays the story, in silence.
      std::optional<std::vector<uint8_t>> soundFont;
      // Only EInOutError is caught, so a SoundFont that cannot be read leaves the page silent
      // while the bundle goes on.
      try {
        soundFont = SoundFontForStory(contents.Files, soundFontPath, err);
      } catch (const platform::EInOutError& error) {
        err << "morvi: the page gets no SoundFont, so its music is silent: "
            << platform::Printable(platform::Cp932ToUtf8(error.what()))
            << " (install timgm6mb-soundfont, or name one in SDL_SOUNDFONTS)\n";
        music = "no SoundFont (its music is silent)";
      }
      // The synthesizer scripts are copied only with a SoundFont. One the player lacks is reported
      // but does not stop the bundle.
      if (soundFont) {
        folder.Write(kWebSoundFont, *soundFont);
        // The page fetches the synthesizer only once the story plays music.
        for (const char* file : {"js-synthesizer.js", "libfluidsynth.js"}) {
          if (platform::KindOfPath(player / file) == platform::TPathKind::File) {
            folder.Copy(file, player / file);
          } else {
            err << "morvi: the web player has no " << file << ", so the page's music is silent\n";
          }
        }
        music = std::string(kWebSoundFont) + " (" + Size(soundFont->size()) + ", cut from " +
                platform::Printable(soundFontPath) + ")";
        if (const fs::path licence = SoundFontLicence(soundFontPath); !licence.empty()) {
          folder.Copy("licenses/soundfont.txt", licence);
        } else {
          err << "morvi: the SoundFont's licence was not found; add it to " << Shown(webPath)
              << "/licenses yourself\n";
        }
      }
      // The folder is committed only after every file is written into it.
      folder.Commit();
      out << Shown(webPath) << "/: the web page, with " << music
          << "; serve the folder as it is (python3 -m http.server -d " << Shown(webPath) << ")\n";
    } else {
      out << Shown(webPath)
          << "/: not made: no web player at hand (build it with scripts/build-web, or install "
             "a morvi package that has /usr/share/morvi/web)\n";
    }

    if (windows) {
      const fs::path& player = *request.WindowsPlayer;
      platform::TNewZip zip(windowsPath);
      zip.AddFile(request.Name + "/morvi.exe", player / "morvi.exe");
      // Every .dll at the top of the player's folder goes beside morvi.exe, matched in any letter
      // case.
      for (const std::string& entry : platform::FolderEntries(platform::Utf8FromPath(player))) {
        if (Lower(entry).ends_with(".dll")) zip.AddFile(request.Name + "/" + entry, player / entry);
      }
      // The fallback font, the patches for music where Windows has no synthesizer, licences.
      for (const char* folder : {"fonts", "freepats", "licenses"}) {
        if (platform::KindOfPath(player / folder) == platform::TPathKind::Folder) {
          zip.AddFolder(request.Name + "/" + folder, player / folder);
        }
      }
      // These are the same bytes, under the same names, that the story zip holds.
      for (const auto& [name, data] : files) zip.Add(name, data);
      // The read-me's lines end in CR LF, the Windows line end.
      const std::string readme =
          "Double-click morvi.exe to play " + request.Name +
          ".\r\nThe story is in the dat folder; morvi.exe plays the story in the folder it is "
          "started in.\r\nThe licences of the player's parts are in fonts, freepats and "
          "licenses.\r\n";
      zip.Add(request.Name + "/README-morvi.txt",
              std::vector<uint8_t>(readme.begin(), readme.end()));
      zip.Commit();
      out << Shown(windowsPath) << ": the story with morvi.exe; unpack it and double-click "
          << platform::Printable(request.Name) << "\\morvi.exe\n";
    } else {
      out << Shown(windowsPath)
          << ": not made: no Windows player at hand (build it with scripts/build-windows)\n";
    }
  } catch (const platform::EInOutError& error) {
    // The error text is CP932 and is turned into UTF-8 before it is escaped and printed.
    err << "morvi: " << platform::Printable(platform::Cp932ToUtf8(error.what())) << '\n';
    return 1;
  }
  // The result is 0 even when the web page or the Windows zip was not made; only the story's zip
  // decides it.
  return 0;
}
