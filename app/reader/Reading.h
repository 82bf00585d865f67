#pragma once
// What a reader of novels expects beyond clicking on: going back through the lines read and
// forward again, skipping, auto-reading, full screen, and a bookmark that keeps the place when
// the window is closed. None of it changes a thing until one of its keys or options is used.
//
// The story's units call in at one point each:
//   - the program entry: PrepareReading, with the command line, before the window is made;
//   - InitCommon: WatchStory with the story's own handlers, then registers the Watched ones in
//     their place; ResumeReading in place of the first step when it succeeds;
//   - FreeCommon: EndReading, before anything of the story is freed;
//   - the main window: clicks, keys, the wheel and the pointer's motion.
// Reading on by itself (skip, auto) and hiding the pointer in full screen are driven by an
// interval procedure registered beside RenderFrame the first time one of them is used.

#include <cstdint>
#include <string>
#include <vector>

#include "app/reader/ReadingPace.h"
#include "platform/components/Forms.h"
#include "script/ZelkScript.h"
#include "shell/ZelkForm.h"

struct TReadingOptions {
  bool FullScreen = false;  // start in full screen
  bool SkipUnread = false;  // every skip goes through unread lines too
  TAutoDelay AutoDelay;
  // Keep bookmarks and the record of read lines in the user's state folder. The program does;
  // in tests it is off unless a test turns it on.
  bool Bookmarks = false;
  bool Continue = false;  // resume at the bookmark
  // Keep the bookmark at every line shown and every step back or forward, not only when the
  // window closes: for a program that may be stopped without a word (platform::
  // StoppedWithoutNotice, the web page).
  bool KeepEveryLine = false;
  // Resume as a reader starting from the desktop does (--resume, or no story named): at the
  // bookmark, found again by its line's text in a story edited since, with a note saying so;
  // at the beginning, saying why, when it cannot be found. No bookmark yet: the beginning.
  bool Resume = false;
  bool Clipboard = false;  // put every line shown on the clipboard (--clipboard)
  // --resume without --scale (the menu entry): the window opens at the scale the reader last
  // resized it to (WindowSettings.h), else as large as fits the screen.
  bool KeptScale = false;
};
extern TReadingOptions ReadingOptions;

// The program entry, after Application.Initialize: the options above, and the window's scale
// fitted to the screen (Scale may be kAutoScale; a scale too large is lowered, with one line on
// stderr). With KeptScale, the scale kept (or kAutoScale) stands for Scale.
void PrepareReading(const TReadingOptions& options, int scale);

// Start-up, once the script engine exists: Page, Midi and Image are the story's own handlers,
// which the Watched ones call before they take note.
void WatchStory(TZelkForm& form, TPageProc page, TCommandProc midi, TCommandProc image);
void WatchedPage(TStringDynArray Page);
void WatchedMidi(TStringDynArray Tokens);
void WatchedImage(TStringDynArray Tokens);
// Start-up, instead of the first step (and where --fullscreen takes effect): with --continue and
// a bookmark that fits the story, the place, line, pictures, music and history come back and the
// result is true. Otherwise false,
// after one line on stderr saying why when --continue was given (without it, the line may only
// mention that a bookmark exists).
bool ResumeReading();
// Start-up, after ResumeReading returned false: with Resume, the index of the line the bookmark
// was found at again in a story edited since it was made, where reading is to begin (with the
// pictures and music in effect there: the author's room knows them); -1 otherwise. Once.
int32_t ReadingPlaceFoundAgain();
// Teardown: keeps the place (or, once the story has ended, only the lines read) if reading moved
// on since the start, and the window's scale when the reader resized the window; lets go of
// everything. A bookmark or scale that cannot be written costs one line on stderr.
void EndReading();

// The author's loop (AuthorLoop.h), which begins a reading afresh somewhere in the story: at the
// place --from names, and where the story stood when --watch reloaded it.
//   - ReadingStoryReplaced, once StoryScript holds a new reading of the story file: the lines
//     shown so far are forgotten; the record of lines read keeps the lines that stayed as they
//     were, and a bookmark will belong to the story as it is now.
//   - ReadingBeginsAt, before the first step there: Pictures (#image names, the bottom one
//     first) become the scene on screen and Music (a #midi name; empty: none) the piece that
//     plays, as if the story had loaded and played them; no command runs. A piece that plays
//     under that name already plays on unless RestartMusic. A picture that cannot be shown is
//     left out, with one line on stderr.
//   - ReadingFilesChanged, when pictures or pieces changed on disk: pictures decoded for going
//     back are read again, the scene on display is drawn again when it shows one of them, and
//     the piece that plays starts again when it is one of them.
//   - ReadingShowsProblem: a few words (Shift-JIS) the window's title shows after its mode until
//     they are taken back with an empty text: why the story on screen is not the one on disk.
//   - ReadingLineOnDisplay: the line on display (an index of the line store), or -1.
void ReadingStoryReplaced(const TScriptUnit& before);
void ReadingBeginsAt(const std::vector<std::string>& pictures, const std::string& music,
                     bool restartMusic);
void ReadingFilesChanged(const std::vector<std::string>& names);
void ReadingShowsProblem(const std::string& problem);
int32_t ReadingLineOnDisplay();
// Whether one of Names (#image names) is a picture the screen lacks: its #image failed since
// the last picture that covers the frame, or it could not be shown when reading began there.
bool ReadingLacksPicture(const std::vector<std::string>& names);

// The main window's input. A click or key the reader uses returns true and goes no further.
// The menu, backlog, help and hidden text (ReaderOverlay.h) take their input here first.
bool ReadingTakesClick();
bool ReadingKeyDown(uint16_t key);
void ReadingKeyUp(uint16_t key);
void ReadingWheel(int wheelDelta);
void ReadingPointerMoved(int x, int y);
// Any button's press at (X, Y) of the frame (the right one opens the menu, the middle one hides
// the text), and the characters typed ('?' the keys, '+' and '-' the volume).
bool ReadingMouseDown(platform::TMouseButton button, int x, int y);
bool ReadingKeyPress(char key);
// What the reader's overlay shows: the menu, the backlog... or none (the story).
enum class TOverlayScreen;
TOverlayScreen ReadingScreen();
// The note shown at the top of the window (ReaderNote.h), in UTF-8; empty: none.
std::string ReadingNote();
