#include "app/UnitCommon.h"

#include "app/author/AuthorLoop.h"
#include "app/author/TextTrace.h"
#include "app/reader/Reading.h"
#include "app/reader/RunningStory.h"
#include "graphics/UnitBmp.h"
#include "platform/common/Random.h"
#include "script/StoryFiles.h"

TZelkMidi* StoryMidi = nullptr;
TZelkTimer* StoryTimer = nullptr;
TZelkScript* StoryScript = nullptr;
bool TraceText = false;

namespace {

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
  StoryTimer->AddTimer(RenderFrame, 50, "");
  // A bookmark asked for with --continue, or a place asked for with --from, takes the place of
  // the first step.
  if (!ResumeReading() && !StartAtPlace()) StoryScript->Step();
  StartWatching();
}

void WireStoryScript(TZelkScript& Script) {
  Script.SetLinesPerPage(1);
  Script.SetPageHandler(WatchedPage);
  Script.AddCommand("#midi", WatchedMidi);
  Script.AddCommand("#image", WatchedImage);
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
