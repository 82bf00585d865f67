#include "app/UnitCommon.h"

#include <cstdio>

#include "app/author/AuthorLoop.h"
#include "app/author/TextTrace.h"
#include "app/reader/Reading.h"
#include "app/reader/RunningStory.h"
#include "graphics/UnitBmp.h"
#include "platform/common/Printable.h"
#include "platform/common/Random.h"
#include "platform/files/FileNames.h"
#include "platform/text/Cp932.h"
#include "script/StoryFiles.h"

TZelkMidi* StoryMidi = nullptr;
TZelkTimer* StoryTimer = nullptr;
TZelkScript* StoryScript = nullptr;
bool TraceText = false;

namespace {

// A #goto that finds no label reads on, as the story format says; the author hears of it once.
void SayUnknownLabel(const std::string& report) {
  std::fprintf(stderr, "morvi: %s\n", platform::Printable(platform::Cp932ToUtf8(report)).c_str());
  std::fflush(stderr);
}

void SayEndedUnshown(const std::string& file) {
  std::fprintf(stderr,
               "morvi: %s: the story ends before its first line of text, so nothing is shown\n",
               platform::Printable(platform::Cp932ToUtf8(platform::DisplayFileName(file))).c_str());
  std::fflush(stderr);
}

// What the reader's and the author's rooms see of the objects above.
const TRunningStory Running{StoryMidi, StoryTimer, StoryScript, WireStoryScript};

}  // namespace

void InitCommon(TZelkForm& Form) {
  SetRunningStory(Running);
  platform::Randomize();
  StoryMidi = new TZelkMidi;
  StoryTimer = new TZelkTimer(Form);
  StoryScript = new TZelkScript(kStoryFile, false, TStoryEncoding::Detected);
  // The reader's history and bookmarks see each page, piece and picture as the story's own
  // handlers show, play and load them.
  WatchStory(Form, TraceText ? OnTracedTextPage : OnTextPage, OnMidiCommand, OnImageCommand);
  WireStoryScript(*StoryScript);
  // The bitmaps exist before the first step, which may already load a picture into them.
  CreateBitmaps();
  // The first frame is composed at the loop's first pass, then one every 51 ms as ever.
  StoryTimer->AddTimerDueAtOnce(RenderFrame, 50, "");
  // A bookmark asked for with --continue, or a place asked for with --from, takes the place of
  // the first step.
  try {
    if (!ResumeReading() && !StartAtPlace()) {
      StoryScript->Step();
      // A story whose first step ends it shows no line: by the story rules the player ends at
      // once (exit 0), and says why rather than leave without a word.
      if (StoryScript->HasEnded() && StoryScript->CurrentUnit() != nullptr) {
        SayEndedUnshown(StoryScript->CurrentUnit()->FileName);
      }
    }
  } catch (const std::exception& error) {
    if (!WatchTakesStartUpError(error)) throw;
  }
  StartWatching();
}

void WireStoryScript(TZelkScript& Script) {
  Script.SetLinesPerPage(1);
  Script.SetPageHandler(WatchedPage);
  Script.AddCommand("#midi", WatchedMidi);
  Script.AddCommand("#image", WatchedImage);
  Script.SetUnknownLabelHandler(SayUnknownLabel);
}

void FreeCommon() {
  StopWatching();
  // The bookmark is taken while the story still exists.
  EndReading();
  // Reset as they go, so that a start-up that failed halfway frees exactly what it made.
  delete StoryMidi;
  StoryMidi = nullptr;
  delete StoryTimer;
  StoryTimer = nullptr;
  delete StoryScript;
  StoryScript = nullptr;
  if (FrameBitmap != nullptr) FreeBitmaps();
  FrameBitmap = SceneBitmap = ImageBitmap = nullptr;
}

void OnMidiCommand(TStringDynArray Tokens) {
  if (Tokens.size() > 1) {
    StoryMidi->Play(DatFile(Tokens[1]), true);
  } else {
    StoryMidi->Stop();
  }
}

void OnTracedTextPage(TStringDynArray Page) {
  // The empty line of the step that ends the story is no line of the story.
  if (!Page.empty() && !Page[0].empty()) WriteTraceLine(Page[0]);
  OnTextPage(std::move(Page));
}
