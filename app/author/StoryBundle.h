#pragma once
// morvi --bundle: the story of the current folder made ready to hand to others, in OUT:
//
//   NAME.zip            the story as one zip, which morvi plays as it is (morvi NAME.zip)
//   NAME-web/           a page any static web server serves: the web player, the story's zip
//                       as story.zip, and soundfont.sf2 cut to the programs its music uses
//   NAME-windows.zip    the story folder with morvi.exe beside it, played by a double-click
//
// The zip holds what the story plays, not its whole dat folder: dat/story.txt, every file its
// #image and #midi lines name (whether a reading reaches the line or not: --from reaches any),
// and the read-me and licence files at the story's top. Whatever else an author keeps in dat/
// (the pictures' working files, drafts) stays at home. Every entry is under NAME/, so the zip
// unpacks into a story folder.
//
// The story is checked first with --check's rules: errors refuse it, warnings are shown. The
// web page and the Windows zip are made only when their player is at hand (PlayersAtHand.h);
// otherwise one line says what is missing and how to get it.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// A file of the story, as the zip has it.
struct TStoryFile {
  std::string Name;  // in the story folder, UTF-8, '/' between parts, as the disk spells it
  bool Music = false;
};

struct TStoryContents {
  std::vector<TStoryFile> Files;      // the story file first, then in the order lines name them
  std::vector<std::string> Problems;  // names that cannot travel with the story (UTF-8)
};

// The files the story in the current folder (or the mounted story zip) plays, each once.
TStoryContents StoryContents();

struct TBundleRequest {
  std::string Name;                                    // the outputs' names begin with it
  std::filesystem::path Out;                           // the folder they are written in (absolute)
  std::optional<std::filesystem::path> WebPlayer;      // index.html, morvi.js, .wasm, .data
  std::optional<std::filesystem::path> WindowsPlayer;  // morvi.exe, fonts, freepats, licenses
  std::string SoundFont;  // the SoundFont the page's music is cut from (empty: SoundFontInUse)
};

// What the story's music, played through SoundFont, needs of it: the SoundFont cut to the
// programs of every piece Files names. Nothing when no piece plays (none named, or none that
// can be played). Raises EInOutError when the SoundFont cannot be read.
std::optional<std::vector<uint8_t>> SoundFontForStory(const std::vector<TStoryFile>& files,
                                                      const std::string& soundFont,
                                                      std::ostream& err);

// Makes the outputs; reports on Out what was made, on Err what went wrong (UTF-8). Nothing is
// written when the story has errors or one of the outputs' names is taken. Returns the exit
// status: 0 when the story's zip was made, 1 otherwise.
int BundleStory(const TBundleRequest& request, std::ostream& out, std::ostream& err);
