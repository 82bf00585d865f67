#pragma once
// The program's command line: what to do, where, and how.
//
//   morvi [--scale N|auto] [--fullscreen] [--continue|--resume] [--skip-unread]
//         [--clipboard] [--auto-delay MS[,MS]]
//         [--trace] [--from LINE|@LABEL] [--watch] [FOLDER]
//                                             play the story in FOLDER (default: here);
//                                             FOLDER may be the story's .zip
//   morvi --check [--from ...] [FOLDER]       report problems of the story, play nothing
//   morvi --walk [--steps N] [--from ...] [FOLDER]   play the story headless, print its flow
//   morvi --bundle [--out DIR] [FOLDER]       make the story's zip, web page and Windows zip
//   morvi --help | --version

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/author/AuthorLoop.h"
#include "app/author/StoryPlace.h"
#include "app/reader/Reading.h"
#include "app/reader/WindowScale.h"

enum class TRunMode { Play, Check, Walk, Bundle, Help, Version };

struct TCommandLine {
  TRunMode Mode = TRunMode::Play;
  std::string Folder;       // empty: the current folder
  int Scale = 1;            // each story pixel becomes Scale x Scale pixels on screen; kAutoScale
  bool ScaleGiven = false;  // --scale was given
  bool Trace = false;       // print each line of text as it is shown
  bool FullScreen = false;  // start in full screen
  bool Continue = false;    // resume at the bookmark
  bool Resume = false;      // --resume: as from the desktop (Reading.h, TReadingOptions)
  bool Clipboard = false;   // put every line shown on the clipboard
  bool SkipUnread = false;  // skipping goes through lines never read, too
  int32_t AutoDelayMs = 1500;       // auto-reading: the pause after a line...
  int32_t AutoPerCharacterMs = 80;  // ... and what each of its characters adds
  int64_t Steps = 100'000;
  std::optional<TFromPlace> From;  // --from: start reading there
  bool Watch = false;              // --watch: reload what changes on disk while playing
  std::string Out;                 // --out: where --bundle writes (empty: the current folder)
};

// A command line that makes no sense; the message says why, without the program's name.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program's name. Options may stand before or after the folder,
// and take their value as the next argument or after '=' (--scale=2); "--" ends the options.
// Raises EUsageError for an unknown option, a missing or bad value, a second folder, or options
// that do not go together.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints.
std::string UsageText();

// What the reader's and the author's rooms take of a command line.
TReadingOptions ReadingOptionsOf(const TCommandLine& options);
TAuthorOptions AuthorOptionsOf(const TCommandLine& options);
