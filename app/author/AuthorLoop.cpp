#include "app/author/AuthorLoop.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/author/StoryFlow.h"
#include "app/author/StoryPlace.h"
#include "app/reader/Reading.h"
#include "app/reader/RunningStory.h"
#include "graphics/UnitBmp.h"
#include "music/ZelkMidi.h"
#include "platform/common/Printable.h"
#include "platform/components/Application.h"
#include "platform/files/FileNames.h"
#include "platform/files/FileWatch.h"
#include "platform/text/Cp932.h"
#include "script/StoryFiles.h"
#include "shell/ZelkTimer.h"

namespace {

std::optional<TFromPlace> From;
bool FromUsed = false;
bool Watching = false;
// With --watch, why the first step failed (Shift-JIS), until the watcher takes it; empty: it did
// not.
std::string StartUpProblem;

void Say(const std::string& line) {
  std::fprintf(stderr, "morvi: %s\n", platform::Printable(line).c_str());
  std::fflush(stderr);
}

std::vector<std::string> PictureNames(const TScriptUnit& unit, const TPlaceState& state) {
  std::vector<std::string> names;
  for (const int32_t line : state.Pictures) names.push_back(NameOnLine(unit, line));
  return names;
}

std::string MusicName(const TScriptUnit& unit, const TPlaceState& state) {
  return state.Music < 0 ? std::string() : NameOnLine(unit, state.Music);
}

int32_t LineOf(const TScriptUnit& unit, int32_t index) {
  return unit.SourceLines[static_cast<std::size_t>(index)];
}

// Where reading goes on in a story read again: the line of the number on display before when it
// is still a line of text, else the next line of text after it, else the last one before it;
// -1 when the story shows no line at all. The file's last line is never shown, so it never is.
int32_t PlaceAfterChange(const TScriptUnit& before, int32_t shown, const TScriptUnit& now) {
  const int32_t line = shown < 0 ? 1 : LineOf(before, shown);
  const int32_t last = now.Count - 3;
  TStringDynArray tokens;
  const auto text = [&](int32_t at) {
    return KindOfLine(now.Lines[static_cast<std::size_t>(at)], tokens) == TLineKind::Text;
  };
  for (int32_t at = std::max(line - 1, 0); at <= last; ++at) {
    if (text(at)) return at;
  }
  for (int32_t at = std::min(line - 2, last); at >= 0; --at) {
    if (text(at)) return at;
  }
  return -1;
}

// The file's last line ends inside a character: an editor's save, or a script's, caught before
// its end. Such a story is not reloaded; the rest of it arrives in a moment. (A Shift-JIS story
// is stored as it stands, so only stories read in another encoding can tell.)
bool LooksHalfWritten(const TScriptUnit& unit, std::string& problem) {
  if (unit.Count == 0 || unit.Marks.empty()) return false;
  const int32_t last = LineOf(unit, unit.Count - 1);
  const auto marks = unit.Marks.find(last);
  if (marks == unit.Marks.end() || !marks->second.CutAtTheEnd) return false;
  problem = platform::DisplayFileName(unit.FileName) + ":" + std::to_string(last) +
            ": the file ends inside a character, as one saved halfway does";
  return true;
}

// Watches the story file and every picture and piece the story names, and brings what changed
// onto the screen.
class TWatcher {
 public:
  TWatcher() {
    // A story whose start failed waits on screen, empty, for what it needs (the story mended, a
    // picture drawn), and starts once it is there.
    startFailed_ = !StartUpProblem.empty();
    if (startFailed_) Problem(std::exchange(StartUpProblem, std::string()));
    Arm();
  }

  void Poll() {
    const std::set<std::string> changed = watch_.Changed();
    const uint64_t now = platform::timeGetTime();
    if (!changed.empty()) {
      if (pending_.empty()) firstChange_ = now;
      pending_.insert(changed.begin(), changed.end());
      lastChange_ = now;
    }
    if (pending_.empty()) return;
    // An editor saves in a few writes, a script may write on and on: wait for quiet, but not
    // longer than the latest moment.
    if (now - lastChange_ < kWatchQuietMs && now - firstChange_ < kWatchLatestMs) return;
    const std::set<std::string> files = std::move(pending_);
    pending_.clear();
    Reload(files);
  }

 private:
  void Arm() {
    // Each folder is listed once for all the names: a story made on Windows names thousands of
    // pictures in other letter case, each of which would read the whole folder again.
    const platform::TFolderListingCache listings;
    storyFile_ = platform::ResolveFileName(kStoryFile).Path;
    std::vector<std::string> files{storyFile_};
    names_.clear();
    if (const TScriptUnit* unit =
            RunningStory().Script != nullptr ? RunningStory().Script->CurrentUnit() : nullptr) {
      TStringDynArray tokens;
      for (int32_t i = 0; i + 1 < unit->Count; ++i) {
        const TLineKind kind = KindOfLine(unit->Lines[static_cast<std::size_t>(i)], tokens);
        if ((kind != TLineKind::Image && kind != TLineKind::Midi) || tokens.size() < 2) continue;
        const std::string path = platform::ResolveFileName(DatFile(tokens[1])).Path;
        if (names_[path].empty()) files.push_back(path);
        names_[path].push_back(tokens[1]);
      }
    }
    watch_.Watch(files);
  }

  void Reload(const std::set<std::string>& files) {
    if (platform::Application.Terminated() || RunningStory().Script == nullptr ||
        (RunningStory().Script->CurrentUnit() == nullptr && !startFailed_)) {
      return;
    }
    std::vector<std::string> names;
    for (const std::string& file : files) {
      if (const auto found = names_.find(file); found != names_.end()) {
        names.insert(names.end(), found->second.begin(), found->second.end());
      }
    }
    const bool storyChanged = files.count(storyFile_) != 0;
    // A picture whose #image failed, there now: the story is read again at the same place, which
    // draws the scene with it.
    const bool missed = !names.empty() && ReadingLacksPicture(names);
    if ((storyChanged || startFailed_ || missed) && ReloadStory(names, !storyChanged)) {
      Arm();  // the story may name other files now
      return;
    }
    if (!names.empty()) ReadingFilesChanged(names);
  }

  // True when a changed story took the place of the one on screen. Unchanged (a picture came
  // instead), it does so only when Always.
  bool ReloadStory(const std::vector<std::string>& changedNames, bool always) {
    std::unique_ptr<TZelkScript> fresh;
    std::string halfWritten;
    try {
      fresh = std::make_unique<TZelkScript>(kStoryFile, false, TStoryEncoding::Detected);
      // Without a story, a step says why, in the words the player says it at start-up.
      if (fresh->CurrentUnit() == nullptr) fresh->Step();
    } catch (const std::exception& error) {
      Problem(error.what());
      return false;
    }
    const TScriptUnit& now = *fresh->CurrentUnit();
    if (LooksHalfWritten(now, halfWritten)) {
      Problem(halfWritten);
      return false;
    }
    if (startFailed_) return StartAgain(std::move(fresh));
    const TScriptUnit& before = *RunningStory().Script->CurrentUnit();
    if (now.Lines == before.Lines && !always) {  // saved unchanged
      Fixed();
      return false;
    }
    const int32_t target = PlaceAfterChange(before, ReadingLineOnDisplay(), now);
    if (target < 0) {
      Problem("dat/story.txt: the story holds no line of text to show");
      return false;
    }
    const TPlaceState state = StateAt(now, target);
    RunningStory().WireScript(*fresh);
    const std::unique_ptr<TZelkScript> old(RunningStory().Script);
    RunningStory().Script = fresh.release();
    ReadingStoryReplaced(*old->CurrentUnit());
    const std::string music = MusicName(now, state);
    const bool restart =
        std::find(changedNames.begin(), changedNames.end(), music) != changedNames.end();
    ReadingBeginsAt(PictureNames(now, state), music, restart);
    RunningStory().Script->SetPlace(TZelkScript::TPlace{target, 0, false});
    Fixed();
    try {
      RunningStory().Script->Step();
    } catch (const std::exception& error) {
      platform::Application.ShowException(error);
    }
    return true;
  }

  // The start that failed, tried again with the story as it is now: from the beginning, or at
  // the place --from names. Until it gets past its first step the problem stays on stderr and
  // in the title, and the window stays empty.
  bool StartAgain(std::unique_ptr<TZelkScript> fresh) {
    RunningStory().WireScript(*fresh);
    const std::unique_ptr<TZelkScript> old(RunningStory().Script);
    RunningStory().Script = fresh.release();
    if (old->CurrentUnit() != nullptr) ReadingStoryReplaced(*old->CurrentUnit());
    TZelkScript& script = *RunningStory().Script;
    try {
      if (From) {
        const TScriptUnit& unit = *script.CurrentUnit();
        const int32_t index = IndexOfPlace(unit, *From);
        const TPlaceState state = StateAt(unit, index);
        ReadingBeginsAt(PictureNames(unit, state), MusicName(unit, state), true);
        script.SetPlace(TZelkScript::TPlace{index, 0, false});
      } else {
        ReadingBeginsAt({}, "", true);
      }
      script.Step();
    } catch (const std::exception& error) {
      Problem(error.what());
      return true;
    }
    startFailed_ = false;
    Fixed();
    return true;
  }

  // A story that cannot be read is said in the words the player says it in, one line on stderr
  // for each new problem, and the window's title says that the story on screen is not the one
  // on disk until it is mended. No box: a box stops the frame loop, and with it the watching,
  // every time an editor saves a story halfway.
  void Problem(const std::string& text) {
    if (text == lastProblem_) return;
    lastProblem_ = text;
    std::fprintf(stderr, "morvi: %s\n", platform::Printable(platform::Cp932ToUtf8(text)).c_str());
    std::fflush(stderr);
    ReadingShowsProblem("not reloaded: dat/story.txt has a problem");
  }
  void Fixed() {
    if (lastProblem_.empty()) return;
    lastProblem_.clear();
    ReadingShowsProblem("");
  }

  platform::TFileWatch watch_;
  std::string storyFile_;
  std::map<std::string, std::vector<std::string>> names_;  // file -> the names the story gives it
  std::set<std::string> pending_;                          // changed, not reloaded yet
  uint64_t firstChange_ = 0;
  uint64_t lastChange_ = 0;
  std::string lastProblem_;   // said last; empty while the story reads
  bool startFailed_ = false;  // no step has got past the start yet
};

std::unique_ptr<TWatcher> Watcher;

void WatchTick() {
  if (Watcher) Watcher->Poll();
}

}  // namespace

void PrepareAuthorLoop(const TAuthorOptions& options) {
  From = options.From;
  FromUsed = false;
  Watching = options.Watch;
}

bool StartAtPlace() {
  if (!From || FromUsed) {
    // A bookmark found again in a story edited since it was made: reading begins at its line as
    // at a --from there, without a word (the reader's note says it).
    const int32_t found = ReadingPlaceFoundAgain();
    const TScriptUnit* unit = RunningStory().Script->CurrentUnit();
    if (found < 0 || unit == nullptr || found >= unit->Count) return false;
    const TPlaceState state = StateAt(*unit, found);
    ReadingBeginsAt(PictureNames(*unit, state), MusicName(*unit, state), true);
    RunningStory().Script->SetPlace(TZelkScript::TPlace{found, 0, false});
    RunningStory().Script->Step();
    return true;
  }
  FromUsed = true;
  const TScriptUnit* unit = RunningStory().Script->CurrentUnit();
  if (unit == nullptr) return false;  // the first step says why there is no story
  const int32_t index = IndexOfPlace(*unit, *From);
  const TPlaceState state = StateAt(*unit, index);
  if (!state.Reached) {
    const auto what = [&](const char* kind, int32_t line, const std::string& none) {
      return line < 0 ? none
                      : std::string(kind) + " of line " + std::to_string(LineOf(*unit, line)) +
                            " (dat/" + platform::Cp932ToUtf8(NameOnLine(*unit, line)) + ")";
    };
    Say(PlaceName(*From) + ": no reading from the start reaches line " +
        std::to_string(LineOf(*unit, index)) + "; it starts there with " +
        what("the picture", state.Pictures.empty() ? -1 : state.Pictures.back(), "no picture") +
        " and " + what("the music", state.Music, "no music") +
        ", the last #image and #midi above it");
  }
  ReadingBeginsAt(PictureNames(*unit, state), MusicName(*unit, state), true);
  RunningStory().Script->SetPlace(TZelkScript::TPlace{index, 0, false});
  RunningStory().Script->Step();
  return true;
}

bool WatchTakesStartUpError(const std::exception& error) {
  if (!Watching || RunningStory().Script == nullptr) return false;
  StartUpProblem = error.what();
  if (StartUpProblem.empty()) StartUpProblem = "the story cannot start";
  return true;
}

void StartWatching() {
  if (!Watching || RunningStory().Timer == nullptr) return;
  Watcher = std::make_unique<TWatcher>();
  RunningStory().Timer->AddTimer(WatchTick, 50, "watch");
  // Due in the same passes as the frame, so the loop wakes no more often than it does anyway.
  for (const TZelkThread& entry : Threads) {
    if (entry.Proc == RenderFrame) Threads.back().LastTick = entry.LastTick;
  }
}

void StopWatching() {
  Watcher.reset();
  StartUpProblem.clear();
}
