#pragma once
// The author's loop: starting the player at the line being written (--from), and seeing each
// change the moment it is saved (--watch). None of it does a thing without its option.
//
// The story's units call in at one point each:
//   - the program entry: PrepareAuthorLoop, with the command line, before the window is made;
//   - InitCommon: StartAtPlace in place of the first step (after a bookmark, which --from never
//     goes with), then StartWatching once the frame's procedure is registered;
//   - FreeCommon: StopWatching, before anything of the story is freed.
//
// --watch polls for changes with the frame (platform/files/FileWatch.h: on Linux a read that never
// waits). A change reloads once the files have been quiet for a moment, and at the latest
// within half a second of the first change, however often they keep changing:
//   - dat/story.txt changed: it is read again; reading goes on at the same line number when that
//     is still a line of text, else at the next line of text after it (or the last before it),
//     with the pictures and music in effect there (StoryPlace.h); music that is the same piece
//     plays on. A story that cannot be read is reported on stderr in the player's words, and
//     the window's title says the story on screen is not the one on disk, which stays on
//     screen until the file is mended;
//   - a picture or piece the story names changed: the scene on display is drawn again when it
//     shows it, the piece starts again when it plays it.
// The reader's history starts afresh with a reloaded story (its lines may have moved); the
// record of lines read keeps the lines that did not change, and the bookmark kept at the end is
// one of the story as it is then.

#include <cstdint>
#include <exception>
#include <optional>

#include "app/author/StoryPlace.h"

struct TAuthorOptions {
  std::optional<TFromPlace> From;  // --from: start reading there
  bool Watch = false;              // --watch: reload what changes on disk while playing
};

// The program entry: --from and --watch.
void PrepareAuthorLoop(const TAuthorOptions& options);

// Start-up, instead of the first step: with --from, reading begins at its line with the pictures
// and music in effect there, and the result is true (once: a story dropped later starts at its
// beginning). A line no reading from the start reaches gets those of the last #image and #midi
// above it, which one stderr line says. Without --from: where the reader's room found a
// bookmark's line again in a story edited since (ReadingPlaceFoundAgain), in the same way.
bool StartAtPlace();

// Start-up: with --watch, an error of the first step (a picture not drawn yet) does not end the
// player: it is said on stderr and in the title, and the start is tried again when the story or
// a file it names changes. True when --watch takes the error so; false: it ends the start-up.
bool WatchTakesStartUpError(const std::exception& error);

// Start-up and teardown of --watch.
void StartWatching();
void StopWatching();

// How long files must be quiet before a reload, and the longest a change waits for it (ms).
inline constexpr uint64_t kWatchQuietMs = 150;
inline constexpr uint64_t kWatchLatestMs = 400;
