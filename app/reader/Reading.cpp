#include "app/reader/Reading.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/reader/BookmarkStore.h"
#include "app/reader/FullScreen.h"
#include "app/reader/ReaderNote.h"
#include "app/reader/ReaderOverlay.h"
#include "app/reader/ReadingHistory.h"
#include "app/reader/RunningStory.h"
#include "app/reader/WindowScale.h"
#include "app/reader/WindowSettings.h"
#include "graphics/StoryPicture.h"
#include "graphics/UnitBmp.h"
#include "music/ZelkMidi.h"
#include "platform/canvas/PngFile.h"
#include "platform/common/Errors.h"
#include "platform/common/Printable.h"
#include "platform/components/Application.h"
#include "platform/components/Forms.h"
#include "platform/components/Input.h"
#include "platform/files/FileNames.h"
#include "platform/files/InputFile.h"
#include "platform/files/Paths.h"
#include "platform/files/TextFile.h"
#include "platform/files/UserFolders.h"
#include "platform/files/Utf8Path.h"
#include "platform/text/BeyondShiftJis.h"
#include "platform/text/Cp932.h"
#include "platform/text/ShiftJis.h"
#include "platform/text/TextEncoding.h"
#include "script/LineAgain.h"
#include "script/StoryFiles.h"
#include "shell/ZelkTimer.h"

TReadingOptions ReadingOptions;

namespace {

// Pictures kept decoded for going back: at most this many, and this many bytes of pixels.
constexpr std::size_t kCachedPictures = 16;
constexpr std::size_t kCachedBytes = 64u << 20;

// "morvi ― skip": 0x815C is the dash of code page 932 (U+2015).
constexpr const char* kTitleDash = " \x81\x5C ";

// The story's name as the title shows it: its folder's (the player runs in it), in Shift-JIS as
// captions are, with the characters Shift-JIS lacks kept as a story's lines keep them.
std::string StoryName() {
  const std::filesystem::path folder = platform::CanonicalWorkingFolder();
  const std::filesystem::path name = folder.has_filename() ? folder.filename() : folder;
  const std::string utf8 = platform::Printable(platform::Utf8FromPath(name));
  std::string shiftJis;
  platform::TLineConverter(platform::TTextEncoding::Utf8)
      .Convert(std::span(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()), shiftJis);
  return shiftJis;
}

// Lines quote the story's names, and so whatever control characters they hold.
void Say(const std::string& line) {
  std::fprintf(stderr, "morvi: %s\n", platform::Printable(line).c_str());
  std::fflush(stderr);
}

// A Shift-JIS name from the story as a message shows it.
std::string Shown(const std::string& name) {
  return platform::Cp932ToUtf8(platform::DisplayFileName(name));
}

int32_t Characters(const std::string& text) {
  int32_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    // A character beyond Shift-JIS counts once, as it shows.
    i += platform::BeyondShiftJisAt(text, i) != 0 ? platform::kBeyondShiftJisSize
                                                  : platform::CharLength(text, i);
  }
  return count;
}

// The size and checksum of the story file as it is now; none when it is no regular file or
// cannot be read (the files library opens it without waiting, so a named pipe never blocks).
std::optional<std::pair<uint64_t, uint64_t>> StorySum() {
  try {
    platform::TInputFile file(platform::ResolveFileName(kStoryFile).Path, {});
    uint64_t size = 0;
    uint64_t sum = kChecksumStart;
    std::vector<char> buffer(1 << 16);
    while (const std::size_t got = file.Read(buffer.data(), buffer.size())) {
      sum = Checksum(std::string_view(buffer.data(), got), sum);
      size += got;
    }
    return std::make_pair(size, sum);
  } catch (const platform::EInOutError&) {
    return std::nullopt;
  }
}

// What a picture drawn at the top-left covers of the frame: its width and height within it.
using TPictureArea = std::pair<int32_t, int32_t>;

TPictureArea AreaInFrame(int32_t width, int32_t height) {
  return {std::min(width, kFrameWidth), std::min(height, kFrameHeight)};
}

// Which pictures of a stack (bottom first) show: pictures are drawn from the top-left, so one
// that an opaque picture above it covers at least as far right and down shows nowhere. A
// picture that failed shows nothing and hides nothing, nor does one with see-through parts. Only
// the pictures that show are compared with, since whatever a hidden one covers, the picture
// hiding it covers too.
std::vector<bool> PicturesShown(const std::vector<TPictureArea>& areas,
                                const std::vector<bool>& failed,
                                const std::vector<bool>& seeThrough) {
  std::vector<bool> shown(areas.size(), false);
  std::vector<TPictureArea> above;
  for (std::size_t i = areas.size(); i-- > 0;) {
    if (failed[i]) continue;
    // Not a structured binding: lambdas of clang 14 (the web build's) cannot capture one.
    const auto width = areas[i].first, height = areas[i].second;
    shown[i] = std::none_of(above.begin(), above.end(), [&](const TPictureArea& upper) {
      return upper.first >= width && upper.second >= height;
    });
    if (shown[i] && !seeThrough[i]) above.push_back(areas[i]);
  }
  return shown;
}

void CopyPicture(const TZelkBitmap& from, TZelkBitmap& to) {
  to.SetSize(from.Width(), from.Height());
  to.Canvas().CopyFrom(0, 0, from.Width(), from.Height(), from.Canvas(), 0, 0);
  to.BuildPixelTable();
}

class TReader : public TReaderControls {
 public:
  TReader(TZelkForm& form, TPageProc page, TCommandProc midi, TCommandProc image);

  void Page(const TStringDynArray& page);
  void Midi(const TStringDynArray& tokens);
  void Image(const TStringDynArray& tokens);
  bool Resume();
  void End();
  void KeepBookmark();
  void KeepAsReadingGoes();

  void StoryReplaced(const TScriptUnit& before);
  void BeginAt(const std::vector<std::string>& pictures, const std::string& music, bool restart);
  void FilesChanged(const std::vector<std::string>& names);
  int32_t LineOnDisplay() const;
  bool LacksPicture(const std::vector<std::string>& names) const;
  void ShowProblem(const std::string& problem);
  int32_t TakePlaceFoundAgain() { return std::exchange(foundAgain_, -1); }

  bool TakeClick();
  bool KeyDown(uint16_t key);
  void KeyUp(uint16_t key);
  void Wheel(int delta);
  void PointerMoved(int x, int y);
  bool MouseDown(platform::TMouseButton button, int x, int y);
  bool KeyPress(char key);
  TOverlayScreen Screen() const { return overlay_.Screen(); }
  const std::string& Note() const { return overlay_.Note(); }
  void Tick();

  // What the overlay asks of the reader (ReaderOverlay.h).
  std::size_t HistorySize() const override { return history_.Size(); }
  std::size_t HistoryCursor() const override { return history_.Cursor(); }
  std::string HistoryText(std::size_t entry) const override;
  void GoToHistory(std::size_t entry) override;
  void StartOver() override;
  bool AutoOn() const override { return pace_.Auto(); }
  void ToggleAuto() override;
  int32_t AutoPause() const override { return pace_.AutoDelay().BaseMs; }
  void SetAutoPause(int32_t ms) override;
  bool SkipUnread() const override { return pace_.SkipUnreadOption(); }
  void SetSkipUnread(bool on) override { pace_.SetSkipUnread(on); }
  bool Skipping() const override { return pace_.Skipping(); }
  bool FullScreen() const override { return form_.FullScreen(); }
  void SetFullScreen(bool on) override;
  void NeedFrames() override { NeedTick(); }

 private:
  const TScriptUnit* Unit() const { return RunningStory().Script->CurrentUnit(); }
  void Back();
  bool Forward();
  // Shows the history's current entry as a move of the reader's own, or only shows it.
  void ShowEntry();
  void ShowHistoryEntry();
  void ShowScene(uint32_t scene);
  std::vector<TPictureArea> RecordedAreas(const std::vector<uint32_t>& stack) const;
  std::vector<bool> SeeThroughOf(const std::vector<uint32_t>& stack) const;
  void PlayMusic(const std::string& name);
  TZelkBitmap* Picture(uint32_t picture);
  void KeepLivePicture();
  void NeedTick();
  void ShowMode();
  void OpenBookmarks();
  std::optional<TBookmarkPlace> UsablePlace(std::string& why);
  bool ResumeKept(bool asNote);
  bool ResumeFromTheDesktop();
  void CopyLine();
  void ClipLineShown();
  void Screenshot();

  TZelkForm& form_;
  TPageProc showPage_;
  TCommandProc playMidi_;
  TCommandProc loadImage_;

  TReadingHistory history_{kFrameWidth, kFrameHeight};
  TReadingPace pace_;
  std::vector<bool> read_;  // per line of the story: read in this reading or an earlier one
  uint32_t sceneShown_ = 0;
  bool liveIsScene_ = true;        // ImageBitmap holds the top of the scene shown
  std::string musicPlaying_;       // as last started; empty: none
  std::set<std::string> lacking_;  // pictures the screen lacks: their #image failed since
  std::vector<std::pair<uint32_t, std::unique_ptr<TZelkBitmap>>> cache_;  // most recent first

  bool started_ = false;  // a line has been shown
  bool moved_ = false;    // reading moved on (or back) since the start
  bool ended_ = false;
  bool ticking_ = false;
  std::string caption_;
  TFullScreen fullScreen_;
  TPaceMode modeShown_ = TPaceMode::None;
  std::string problem_;  // said in the title after the mode; empty: none
  std::string problemShown_;
  std::size_t backShown_ = 0;  // lines back in the history, as the title says

  std::optional<TBookmarkStore> store_;
  std::string storeProblem_;  // why there is no store
  std::string folder_;
  uint64_t storySize_ = 0;
  uint64_t storySum_ = 0;
  std::optional<TBookmark> kept_;  // the bookmark found at the start, fitting this story
  std::string keptProblem_;        // why the one found does not

  // The menu, backlog, help, hidden text and notes; it calls back through TReaderControls.
  TReaderOverlay overlay_{*this, ReadingOptions.Bookmarks};
  bool noBookmark_ = false;  // none was kept for this story
  // With Resume: the bookmark found is of the story as it was before an edit (it has the lines'
  // checksums to find its place again by).
  bool keptEdited_ = false;
  int32_t foundAgain_ = -1;  // where its place was found again; -1: nowhere, or not looked
  // The history's entry on display when Ctrl went down, for Ctrl+C; none without history.
  std::optional<std::size_t> ctrlFrom_;
  bool ctrlHeld_ = false;
  std::vector<int32_t> readByCtrl_;  // lines first read while Ctrl was held
};

std::unique_ptr<TReader> Reader;

TReader::TReader(TZelkForm& form, TPageProc page, TCommandProc midi, TCommandProc image)
    : form_(form),
      showPage_(page),
      playMidi_(midi),
      loadImage_(image),
      // The program's name, as the form's caption begins (a story dropped onto the window finds
      // the old story's name after it).
      caption_(form.Caption().substr(0, form.Caption().find(kTitleDash)) + kTitleDash +
               StoryName()),
      fullScreen_(form) {
  // The window may be made larger, or maximized: the picture is fitted to it by whole numbers.
  // The form keeps its own border style; only the window on screen lets itself be resized.
  form_.NativeWindow().SetStyle(true, true);
  form_.SetCaption(caption_);
  pace_.SetAutoDelay(ReadingOptions.AutoDelay);
  pace_.SetSkipUnread(ReadingOptions.SkipUnread);
  if (const TScriptUnit* unit = Unit()) read_.assign(static_cast<std::size_t>(unit->Count), false);
  if (ReadingOptions.Bookmarks) OpenBookmarks();
}

void TReader::OpenBookmarks() {
  folder_ = platform::Utf8FromPath(platform::CanonicalWorkingFolder());
  try {
    store_.emplace(folder_);
  } catch (const platform::EInOutError& problem) {
    storeProblem_ = problem.what();
    Say((ReadingOptions.Continue ? "cannot continue: bookmarks cannot be kept: "
                                 : "bookmarks cannot be kept: ") +
        storeProblem_ + (ReadingOptions.Continue ? "; starting at the beginning" : ""));
    return;
  }
  const auto sum = StorySum();
  if (!sum) {
    // No story to read: nothing to keep either (start-up reports the story).
    store_.reset();
    storeProblem_ = "the story file cannot be read";
    return;
  }
  std::tie(storySize_, storySum_) = *sum;
  try {
    kept_ = store_->Load();
    if (!kept_) {
      noBookmark_ = true;
      keptProblem_ =
          "there is no bookmark of this story yet (" + platform::Utf8FromPath(store_->File()) + ")";
    } else if (kept_->StorySize != storySize_ || kept_->StoryChecksum != storySum_) {
      if (ReadingOptions.Resume && !kept_->LineSums.empty() && Unit() != nullptr) {
        keptEdited_ = true;
      } else {
        kept_.reset();
        keptProblem_ = "dat/story.txt has changed since the bookmark was made";
      }
    }
  } catch (const EBookmarkError& problem) {
    keptProblem_ = "the bookmark " + platform::Utf8FromPath(store_->File()) +
                   " cannot be used: " + problem.what();
  }
  if (!kept_) return;
  if (keptEdited_) {
    // The lines read, each found again where it stands now.
    const TLineFinder finder(LineSums(*Unit()));
    for (const int32_t line : kept_->ReadLines) {
      const int32_t now = finder.Find(kept_->LineSums, line);
      if (now >= 0 && static_cast<std::size_t>(now) < read_.size()) {
        read_[static_cast<std::size_t>(now)] = true;
      }
    }
    return;
  }
  for (const int32_t line : kept_->ReadLines) {
    if (static_cast<std::size_t>(line) < read_.size()) read_[static_cast<std::size_t>(line)] = true;
  }
}

// ---- the story, as it goes

void TReader::Page(const TStringDynArray& page) {
  showPage_(page);
  if (page.empty()) return;  // a step after the end
  if (page[0].empty()) {
    ended_ = true;
    pace_.Ended();
    ShowMode();
    return;
  }
  const TScriptUnit* unit = Unit();
  // The page's line is the one the step fetched last.
  const int32_t line = unit->Position - 1;
  if (line < 0 || line >= unit->Count) return;
  const bool readBefore = read_[static_cast<std::size_t>(line)];
  read_[static_cast<std::size_t>(line)] = true;
  if (ctrlHeld_ && !readBefore) readByCtrl_.push_back(line);
  history_.LineShown(line);
  sceneShown_ = history_.SceneNow();
  liveIsScene_ = true;
  moved_ = moved_ || started_;
  started_ = true;
  pace_.LineShown(line, Characters(page[0]), true, readBefore);
  ShowMode();
  ClipLineShown();
  KeepAsReadingGoes();
}

void TReader::Midi(const TStringDynArray& tokens) {
  playMidi_(tokens);
  musicPlaying_ = tokens.size() > 1 ? tokens[1] : std::string();
  history_.MusicChanged(musicPlaying_);
}

void TReader::Image(const TStringDynArray& tokens) {
  try {
    loadImage_(tokens);
  } catch (...) {
    if (tokens.size() > 1) lacking_.insert(tokens[1]);
    throw;
  }
  // A picture that covers the frame hides every one that failed before it.
  if (ImageBitmap->Width() >= kFrameWidth && ImageBitmap->Height() >= kFrameHeight &&
      !ImageBitmap->SeeThrough) {
    lacking_.clear();
  }
  lacking_.erase(tokens[1]);
  // Loaded (a failure has left on its way): the picture shows from the next line on.
  history_.PictureLoaded(tokens[1], ImageBitmap->Width(), ImageBitmap->Height(),
                         ImageBitmap->SeeThrough);
  liveIsScene_ = false;
  // A picture decoded for going back may be older than the file the story just read.
  const TPictureRecord record{tokens[1], ImageBitmap->Width(), ImageBitmap->Height(),
                              ImageBitmap->SeeThrough};
  std::erase_if(cache_, [&](const auto& kept) { return history_.Picture(kept.first) == record; });
}

// ---- going back and forward

void TReader::Back() {
  pace_.StopSkip();
  if (history_.Empty() || history_.Cursor() == 0) return;
  if (history_.AtNewest()) KeepLivePicture();
  history_.Back();
  ShowEntry();
}

bool TReader::Forward() {
  if (!history_.Forward()) return false;
  ShowEntry();
  return true;
}

void TReader::ShowEntry() {
  ShowHistoryEntry();
  moved_ = true;
  ShowMode();
  KeepAsReadingGoes();
}

void TReader::ShowHistoryEntry() {
  const THistoryEntry& entry = history_.Current();
  ShowScene(entry.Scene);
  PlayMusic(history_.MusicName(entry.Music));
  const std::string& text = Unit()->Lines[entry.Line];
  showPage_(TStringDynArray{text});
  pace_.LineShown(entry.Line, Characters(text), false, true);
  ClipLineShown();
}

// The scene comes back as the pictures of its stack, each drawn at the top-left, the top one as
// the current picture. Pixels no picture of the stack covers are black, and the shaded band of
// the pictures below the top one starts again from their own pixels and darkens over the next
// frames as it did the first time. Pictures that others above them hide are not decoded.
void TReader::ShowScene(uint32_t scene) {
  if (scene == sceneShown_ && liveIsScene_) return;
  const std::vector<uint32_t>& stack = history_.ScenePictures(scene);
  std::vector<TPictureArea> areas = RecordedAreas(stack);
  std::vector<bool> failed(stack.size(), false);
  std::vector<bool> seeThrough = SeeThroughOf(stack);
  TZelkBitmap* top = nullptr;
  // Drawn again from the start only when a picture does not decode, or decodes to another size
  // than it had (its file changed): what it hides is then not what was thought. Each time
  // settles one picture, unless its file keeps changing.
  bool again = true;
  for (std::size_t pass = 0; again && pass <= 2 * stack.size(); ++pass) {
    again = false;
    top = nullptr;
    SceneBitmap->Fill(PixelBlack);
    const std::vector<bool> shown = PicturesShown(areas, failed, seeThrough);
    for (std::size_t i = 0; i < stack.size() && !again; ++i) {
      if (!shown[i]) continue;
      TZelkBitmap* picture = Picture(stack[i]);
      if (picture == nullptr) {
        failed[i] = again = true;
      } else if (const TPictureArea area = AreaInFrame(picture->Width(), picture->Height());
                 area != areas[i]) {
        areas[i] = area;
        again = true;
      } else if (picture->SeeThrough != seeThrough[i]) {
        // A bookmark keeps no word of see-through parts: what it hides is not what was thought.
        history_.SetSeeThrough(stack[i], picture->SeeThrough);
        seeThrough[i] = picture->SeeThrough;
        again = true;
      } else if (i + 1 < stack.size()) {
        picture->DrawTo(*SceneBitmap, 0, 0);
      } else {
        top = picture;
      }
    }
  }
  if (top != nullptr) {
    CopyPicture(*top, *ImageBitmap);
    // A top picture with see-through parts shows the pictures under it, as when first shown.
    ImageBitmap->Alpha = top->Alpha;
    ImageBitmap->SeeThrough = top->SeeThrough;
    ImageBitmap->ComposeOver(*SceneBitmap);
  } else {
    ImageBitmap->SetSize(0, 0);
    ImageBitmap->BuildPixelTable();
  }
  sceneShown_ = scene;
  liveIsScene_ = true;
}

std::vector<bool> TReader::SeeThroughOf(const std::vector<uint32_t>& stack) const {
  std::vector<bool> seeThrough;
  for (const uint32_t picture : stack) seeThrough.push_back(history_.Picture(picture).SeeThrough);
  return seeThrough;
}

std::vector<TPictureArea> TReader::RecordedAreas(const std::vector<uint32_t>& stack) const {
  std::vector<TPictureArea> areas;
  for (const uint32_t picture : stack) {
    const TPictureRecord& record = history_.Picture(picture);
    areas.push_back(AreaInFrame(record.Width, record.Height));
  }
  return areas;
}

void TReader::PlayMusic(const std::string& name) {
  if (name == musicPlaying_) return;  // the piece plays on
  if (name.empty()) {
    RunningStory().Midi->Stop();
  } else {
    RunningStory().Midi->Play(DatFile(name), true);
  }
  musicPlaying_ = name;
}

TZelkBitmap* TReader::Picture(uint32_t picture) {
  const auto found = std::find_if(cache_.begin(), cache_.end(),
                                  [&](const auto& kept) { return kept.first == picture; });
  if (found != cache_.end()) {
    std::rotate(cache_.begin(), found, found + 1);
    return cache_.front().second.get();
  }
  auto bitmap = std::make_unique<TZelkBitmap>();
  const std::string& name = history_.Picture(picture).Name;
  try {
    LoadStoryPicture(*bitmap, DatFile(name));
  } catch (const std::exception& error) {
    // Going back runs no command and reports nothing in a box; the scene lacks this picture.
    Say("going back: dat/" + Shown(name) +
        " cannot be shown again: " + platform::Cp932ToUtf8(error.what()));
    return nullptr;
  }
  cache_.emplace(cache_.begin(), picture, std::move(bitmap));
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < cache_.size(); ++i) {
    const TZelkBitmap& kept = *cache_[i].second;
    bytes += static_cast<std::size_t>(kept.Pitch()) * static_cast<std::size_t>(kept.Height());
    if (i > 0 && (i >= kCachedPictures || bytes > kCachedBytes)) {
      cache_.resize(i);
      break;
    }
  }
  return cache_.front().second.get();
}

void TReader::KeepLivePicture() {
  // Coming back to the newest line then needs no decoding.
  const std::vector<uint32_t>& stack = history_.ScenePictures(sceneShown_);
  // A picture with see-through parts is on screen blended over those under it; the picture
  // itself, which other scenes may show over others, is decoded again.
  if (!liveIsScene_ || stack.empty() || ImageBitmap->SeeThrough) return;
  const uint32_t top = stack.back();
  if (std::any_of(cache_.begin(), cache_.end(), [&](const auto& k) { return k.first == top; })) {
    return;
  }
  auto copy = std::make_unique<TZelkBitmap>();
  CopyPicture(*ImageBitmap, *copy);
  cache_.emplace(cache_.begin(), top, std::move(copy));
  if (cache_.size() > kCachedPictures) cache_.pop_back();
}

// ---- the author's loop

void TReader::StoryReplaced(const TScriptUnit& before) {
  const TScriptUnit* unit = Unit();
  // A line read before is still read where it stands unchanged.
  std::vector<bool> read(static_cast<std::size_t>(unit->Count), false);
  for (std::size_t i = 0; i < read.size() && i < read_.size(); ++i) {
    read[i] = read_[i] && i < before.Lines.size() && before.Lines[i] == unit->Lines[i];
  }
  read_ = std::move(read);
  // The backlog shows the history, which begins afresh.
  if (overlay_.Screen() == TOverlayScreen::Backlog) overlay_.CloseScreen();
  history_ = TReadingHistory(kFrameWidth, kFrameHeight);
  cache_.clear();
  pace_.StopSkip();
  ShowMode();
  moved_ = true;
  if (!store_) return;
  // The bookmark kept at the end belongs to the story as it is now.
  if (const auto sum = StorySum()) std::tie(storySize_, storySum_) = *sum;
}

void TReader::BeginAt(const std::vector<std::string>& pictures, const std::string& music,
                      bool restart) {
  // From the top picture down, until one covers the frame: nothing below it shows.
  std::vector<std::pair<TPictureRecord, std::unique_ptr<TZelkBitmap>>> stack;
  std::set<std::string> lacking;
  for (auto name = pictures.rbegin(); name != pictures.rend(); ++name) {
    auto bitmap = std::make_unique<TZelkBitmap>();
    try {
      LoadStoryPicture(*bitmap, DatFile(*name));
    } catch (const std::exception& error) {
      Say("dat/" + Shown(*name) + " cannot be shown: " + platform::Cp932ToUtf8(error.what()));
      lacking.insert(*name);
      continue;
    }
    const bool covers =
        bitmap->Width() >= kFrameWidth && bitmap->Height() >= kFrameHeight && !bitmap->SeeThrough;
    TPictureRecord record{*name, bitmap->Width(), bitmap->Height(), bitmap->SeeThrough};
    stack.emplace(stack.begin(), std::move(record), std::move(bitmap));
    if (covers) break;
  }
  std::vector<TPictureRecord> records;
  for (const auto& [record, bitmap] : stack) records.push_back(record);
  history_.BeginAt(records, music);
  lacking_ = std::move(lacking);
  const std::vector<uint32_t>& numbers = history_.ScenePictures(history_.SceneNow());
  for (std::size_t i = 0; i < stack.size() && i < numbers.size(); ++i) {
    cache_.emplace(cache_.begin(), numbers[i], std::move(stack[i].second));
  }
  liveIsScene_ = false;
  ShowScene(history_.SceneNow());
  // The scene has been on screen: frames have drawn its top picture too, which a picture loaded
  // by the step to come draws over, around or not at all.
  ImageBitmap->DrawTo(*SceneBitmap, 0, 0);
  if (restart) musicPlaying_ = std::string(1, '\0');  // no name a story can give
  PlayMusic(music);
}

void TReader::FilesChanged(const std::vector<std::string>& names) {
  const auto named = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  std::erase_if(cache_, [&](const auto& kept) { return named(history_.Picture(kept.first).Name); });
  if (!history_.Empty()) {
    const std::vector<uint32_t>& stack = history_.ScenePictures(history_.Current().Scene);
    if (std::any_of(stack.begin(), stack.end(),
                    [&](uint32_t picture) { return named(history_.Picture(picture).Name); })) {
      liveIsScene_ = false;
      ShowScene(history_.Current().Scene);
    }
  }
  if (!musicPlaying_.empty() && named(musicPlaying_)) {
    const std::string piece = musicPlaying_;
    musicPlaying_.clear();
    PlayMusic(piece);
  }
}

bool TReader::LacksPicture(const std::vector<std::string>& names) const {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return lacking_.count(name) != 0; });
}

int32_t TReader::LineOnDisplay() const {
  if (!history_.Empty()) return history_.Current().Line;
  const TScriptUnit* unit = Unit();
  return unit == nullptr || unit->Position == 0 ? -1 : unit->Position - 1;
}

// ---- input

bool TReader::TakeClick() {
  if (overlay_.Click()) return true;
  if (pace_.Skipping()) {
    pace_.StopSkip();
    ShowMode();
    return true;
  }
  return Forward();
}

bool TReader::KeyDown(uint16_t key) {
  using namespace platform;
  const bool fresh = !Application.KeyRepeating();
  if (overlay_.KeyDown(key)) {
    ShowMode();
    return true;
  }
  switch (key) {
    case VK_PRIOR:
      // Shift+Page Up: the backlog, a page of lines at once.
      if (Application.KeyHeld(VK_SHIFT)) {
        if (fresh) overlay_.OpenBacklog();
        break;
      }
      Back();
      break;
    case VK_UP:
    case VK_BACK:
      Back();
      break;
    case VK_DOWN:
    case VK_NEXT:
      Forward();
      break;
    case VK_CONTROL:
      if (fresh) {
        ctrlFrom_ = history_.Empty() ? std::nullopt : std::optional(history_.Cursor());
        ctrlHeld_ = true;
        readByCtrl_.clear();
        NeedTick();
        pace_.HoldSkip(true);
      }
      break;
    case 'C':
      if (!Application.KeyHeld(VK_CONTROL)) return false;
      if (fresh) CopyLine();
      break;
    case 'S':
      if (Application.KeyHeld(VK_CONTROL) || Application.KeyWithAlt()) return false;
      if (fresh) Screenshot();
      break;
    case VK_SNAPSHOT:
      if (fresh) Screenshot();
      break;
    case VK_TAB:
      if (fresh) {
        NeedTick();
        pace_.ToggleSkip(Application.KeyHeld(VK_SHIFT));
      }
      break;
    case 'A':
      if (fresh) {
        NeedTick();
        pace_.ToggleAuto();
      }
      break;
    case VK_F11:
      if (fresh) SetFullScreen(!form_.FullScreen());
      break;
    case VK_RETURN:
      if (!Application.KeyWithAlt()) return false;  // Enter reads on
      if (fresh) SetFullScreen(!form_.FullScreen());
      break;
    case VK_ESCAPE:
      pace_.StopSkip();
      SetFullScreen(false);
      break;
    default:
      return false;
  }
  ShowMode();
  return true;
}

void TReader::KeyUp(uint16_t key) {
  if (key != platform::VK_CONTROL) return;
  ctrlHeld_ = false;
  pace_.HoldSkip(false);
  ShowMode();
}

void TReader::Wheel(int delta) {
  if (overlay_.Wheel(delta)) return;
  const int notches = std::max(1, std::abs(delta) / platform::WHEEL_DELTA);
  for (int i = 0; i < notches; ++i) {
    if (delta > 0) {
      // Shift and the wheel turned up: the backlog.
      if (platform::Application.KeyHeld(platform::VK_SHIFT)) {
        overlay_.OpenBacklog();
        break;
      }
      Back();
    } else if (!Forward()) {
      break;
    }
  }
}

void TReader::PointerMoved(int x, int y) {
  fullScreen_.PointerMoved(platform::timeGetTime());
  overlay_.PointerMoved(x, y);
}

bool TReader::MouseDown(platform::TMouseButton button, int x, int y) {
  const bool taken = overlay_.MouseDown(button, x, y);
  if (taken) ShowMode();
  return taken;
}

bool TReader::KeyPress(char key) {
  return overlay_.KeyPress(key);
}

// ---- what the overlay asks

std::string TReader::HistoryText(std::size_t entry) const {
  if (entry >= history_.Size()) return std::string();
  return Unit()->Lines[history_.Entry(entry).Line];
}

void TReader::GoToHistory(std::size_t entry) {
  pace_.StopSkip();
  if (history_.Empty() || entry >= history_.Size() || entry == history_.Cursor()) return;
  if (history_.AtNewest()) KeepLivePicture();
  while (history_.Cursor() > entry) history_.Back();
  while (history_.Cursor() < entry) history_.Forward();
  ShowEntry();
}

// Reading again from the first line, as a new reading of the same story: the scene goes black,
// the music stops, the history of lines begins afresh; the lines read stay read, and the
// bookmark kept at the end is the new place.
void TReader::StartOver() {
  pace_.StopSkip();
  history_ = TReadingHistory(kFrameWidth, kFrameHeight);
  cache_.clear();
  lacking_.clear();
  PlayMusic("");
  ImageBitmap->SetSize(0, 0);
  ImageBitmap->BuildPixelTable();
  SceneBitmap->Fill(PixelBlack);
  liveIsScene_ = true;
  sceneShown_ = 0;
  ended_ = false;
  moved_ = true;
  RunningStory().Script->SetPlace(TZelkScript::TPlace{});
  try {
    RunningStory().Script->Step();
  } catch (const std::exception& error) {
    platform::Application.ShowException(error);
  }
  ShowMode();
}

void TReader::ToggleAuto() {
  NeedTick();
  pace_.ToggleAuto();
  ShowMode();
}

void TReader::SetAutoPause(int32_t ms) {
  TAutoDelay delay = pace_.AutoDelay();
  delay.BaseMs = ms;
  pace_.SetAutoDelay(delay);
}

void TReader::SetFullScreen(bool on) {
  if (fullScreen_.Set(on, platform::timeGetTime())) NeedTick();
}

// ---- the line and the frame, for the reader's own use

// Ctrl+C copies the line that was on screen when Ctrl went down: holding Ctrl skips, and a
// frame or two pass before C comes, so lines skipped since are stepped back over (they stay in
// the history, and Down comes forward again), and a line never read that the skip stepped onto
// (at the newest line, Ctrl reads on one) counts as unread again: the reader has not read it.
void TReader::CopyLine() {
  pace_.StopSkip();
  if (ctrlFrom_) {
    while (!history_.Empty() && history_.Cursor() > *ctrlFrom_) Back();
  }
  ctrlFrom_.reset();
  for (const int32_t line : std::exchange(readByCtrl_, {})) {
    if (static_cast<std::size_t>(line) < read_.size())
      read_[static_cast<std::size_t>(line)] = false;
  }
  ShowMode();
  if (CurrentText.empty()) return;
  if (platform::Application.Backend().SetClipboardText(platform::Cp932ToUtf8(CurrentText))) {
    ShowReaderNote("the line is on the clipboard");
  } else {
    ShowReaderNote("the line cannot be put on the clipboard");
  }
}

// With --clipboard, each line that comes on screen, as a reader's clipboard tool (a dictionary,
// a translator) expects; not those a skip passes.
void TReader::ClipLineShown() {
  if (!ReadingOptions.Clipboard || pace_.Skipping() || CurrentText.empty()) return;
  platform::Application.Backend().SetClipboardText(platform::Cp932ToUtf8(CurrentText));
}

// The frame as the last pass drew it (the story's own 320 x 280, whatever the window's scale),
// as a PNG in the user's pictures folder, named by the time.
void TReader::Screenshot() {
  if (FrameBitmap == nullptr || FrameBitmap->Width() == 0) return;
  const std::time_t now = std::time(nullptr);
  char stamp[32] = "";
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", local);
  }
  try {
    const auto file = platform::FreeFileName(platform::UserPicturesFolder(),
                                             std::string("morvi-") + stamp, ".png");
    platform::SavePngFile(*FrameBitmap, platform::Utf8FromPath(file));
    ShowReaderNote("screenshot saved as " + platform::Utf8FromPath(file));
  } catch (const std::exception& error) {
    ShowReaderNote(std::string("no screenshot: ") + error.what());
  }
}

// ---- the frame

void ReadingTick() {
  if (Reader) Reader->Tick();
}

void TReader::NeedTick() {
  if (ticking_ || RunningStory().Timer == nullptr) return;
  ticking_ = true;
  // Due in the same passes as the frame; it comes after RenderFrame in the table, so what it
  // does shows in the next frame.
  RunningStory().Timer->AddTimerAlongside(ReadingTick, 50, "reading", RenderFrame);
}

void TReader::Tick() {
  const uint64_t now = platform::timeGetTime();
  fullScreen_.Tick(now);
  overlay_.Tick(now);
  // The story waits while the menu, the backlog, the help or the hidden text is up.
  if (overlay_.HoldsReading() || !pace_.Due(now)) return;
  try {
    if (!Forward()) RunningStory().Script->Step();
  } catch (const std::exception& error) {
    pace_.Failed();
    ShowMode();
    platform::Application.ShowException(error);
  }
  ShowMode();
}

void TReader::ShowMode() {
  const TPaceMode mode = pace_.Mode();
  const std::size_t back = history_.Empty() ? 0 : history_.Size() - 1 - history_.Cursor();
  if (mode == modeShown_ && problemShown_ == problem_ && back == backShown_) return;
  modeShown_ = mode;
  problemShown_ = problem_;
  backShown_ = back;
  std::string caption = caption_;
  // Back in the lines read: how far from the newest.
  if (back > 0) {
    caption +=
        kTitleDash + std::string("back ") + std::to_string(back) + (back == 1 ? " line" : " lines");
  }
  switch (mode) {
    case TPaceMode::None:
      break;
    case TPaceMode::Skip:
      caption += kTitleDash + std::string("skip");
      break;
    case TPaceMode::SkipUnread:
      caption += kTitleDash + std::string("skip all");
      break;
    case TPaceMode::Auto:
      caption += kTitleDash + std::string("auto");
      break;
  }
  if (!problem_.empty()) caption += kTitleDash + problem_;
  form_.SetCaption(caption);
}

void TReader::ShowProblem(const std::string& problem) {
  problem_ = problem;
  ShowMode();
}

// ---- bookmarks

std::optional<TBookmarkPlace> TReader::UsablePlace(std::string& why) {
  if (!kept_) {
    why = keptProblem_;
    return std::nullopt;
  }
  if (!kept_->Place) {
    why = "the story was read to its end, so no place is kept";
    return std::nullopt;
  }
  TBookmarkPlace place = *kept_->Place;
  const TScriptUnit* unit = Unit();
  for (const THistoryEntry& entry : place.History.Entries) {
    if (entry.Line >= unit->Count || unit->Lines[entry.Line].empty()) {
      why = "it names line " + std::to_string(entry.Line) + ", which is no line of text";
      return std::nullopt;
    }
  }
  for (const TPictureRecord& picture : place.History.Pictures) {
    if (!platform::FileExists(DatFile(picture.Name))) {
      why = "the picture dat/" + Shown(picture.Name) + " is gone";
      return std::nullopt;
    }
  }
  return place;
}

bool TReader::Resume() {
  // Here, not earlier: the frame's own procedure is registered by now, ahead of the reader's.
  if (ReadingOptions.FullScreen) SetFullScreen(true);
  overlay_.Start();
  if (Unit() == nullptr) return false;  // no story: the first step reports it
  if (ReadingOptions.Resume && !ReadingOptions.Continue) return ResumeFromTheDesktop();
  if (!ReadingOptions.Continue) {
    if (kept_ && kept_->Place) {
      const THistoryTables& history = kept_->Place->History;
      const int32_t line = history.Entries[history.Cursor].Line;
      const TScriptUnit* unit = Unit();
      if (line < unit->Count) {
        Say("this story has a bookmark at line " +
            std::to_string(unit->SourceLines[static_cast<std::size_t>(line)]) +
            " of dat/story.txt; 'morvi --continue' resumes there");
      }
    }
    return false;
  }
  return ResumeKept(false);
}

// The place of the bookmark, as --continue comes back to it. When it cannot be used, one line
// says why: on stderr, or as a note to the reader when AsNote.
bool TReader::ResumeKept(bool asNote) {
  if (!store_) return false;  // said at the start
  std::string why;
  std::optional<TBookmarkPlace> place = UsablePlace(why);
  TReadingHistory history(kFrameWidth, kFrameHeight);
  if (place) {
    try {
      history.Restore(place->History);
      RunningStory().Script->SetPlace(
          TZelkScript::TPlace{place->Position, place->LineCount, place->PageBreak});
    } catch (const std::exception& error) {
      why = std::string("it does not fit the story: ") + error.what();
      place.reset();
    }
  }
  if (place) {
    // The pictures on display must decode before anything changes; those that others above
    // them hide are never drawn, so they need not.
    history_ = std::move(history);
    const std::vector<uint32_t>& stack = history_.ScenePictures(history_.Current().Scene);
    const std::vector<bool> shown = PicturesShown(
        RecordedAreas(stack), std::vector<bool>(stack.size(), false), SeeThroughOf(stack));
    for (std::size_t i = 0; i < stack.size(); ++i) {
      if (shown[i] && Picture(stack[i]) == nullptr) {
        why = "the picture dat/" + Shown(history_.Picture(stack[i]).Name) + " cannot be shown";
        place.reset();
        break;
      }
    }
  }
  if (!place) {
    if (asNote) {
      ShowReaderNote("cannot continue: " + why + "; starting at the beginning");
    } else {
      Say("cannot continue: " + why + "; starting at the beginning");
    }
    history_ = TReadingHistory(kFrameWidth, kFrameHeight);
    cache_.clear();
    RunningStory().Script->SetPlace(TZelkScript::TPlace{});
    return false;
  }
  liveIsScene_ = false;  // nothing is on display yet
  ShowHistoryEntry();
  started_ = true;
  return true;
}

// Where a reader who starts from the desktop's menu left off: the place as --continue finds it,
// or, in a story edited since, its line found again by its text (script/LineAgain.h), where
// the author's room begins reading; the beginning when it cannot be found. A note says which.
bool TReader::ResumeFromTheDesktop() {
  if (!store_ || noBookmark_) return false;  // the first reading of the story
  const TScriptUnit* unit = Unit();
  const auto lineNumber = [&](int32_t index) {
    return std::to_string(unit->SourceLines[static_cast<std::size_t>(index)]);
  };
  const std::string skipHint = "; Ctrl or Tab skips through the lines read before";
  if (kept_ && !kept_->Place) {
    ShowReaderNote("this story was read to its end; starting at the beginning" + skipHint);
    return false;
  }
  if (keptEdited_) {
    const THistoryTables& history = kept_->Place->History;
    const int32_t was = history.Entries[history.Cursor].Line;
    foundAgain_ = TLineFinder(LineSums(*unit)).Find(kept_->LineSums, was);
    if (foundAgain_ >= 0) {
      ShowReaderNote("dat/story.txt has changed since you left off; continuing at your line, " +
                     std::string("now line ") + lineNumber(foundAgain_));
    } else {
      ShowReaderNote(
          "dat/story.txt has changed and the line you left off at is not in it any more; starting "
          "at the beginning" +
          skipHint);
    }
    return false;
  }
  if (!kept_) {
    ShowReaderNote("cannot continue: " + keptProblem_ + "; starting at the beginning");
    return false;
  }
  const bool resumed = ResumeKept(true);
  if (resumed) {
    const int32_t line = history_.Current().Line;
    ShowReaderNote("continuing where you left off, at line " + lineNumber(line) +
                   " of dat/story.txt");
  }
  return resumed;
}

void TReader::End() {
  overlay_.Close();
  fullScreen_.ShowPointer();
  KeepBookmark();
  if (const int scale = form_.NativeWindow().ResizedScale();
      scale > 0 && ReadingOptions.Bookmarks) {
    SaveWindowScale(scale);
  }
}

// Where the program is not told of its end (a web page left or reloaded), the place is kept at
// every line shown, as a close would keep it then.
void TReader::KeepAsReadingGoes() {
  if (ReadingOptions.KeepEveryLine) KeepBookmark();
}

// Touches nothing on screen: it also runs when the display is lost.
void TReader::KeepBookmark() {
  if (!store_ || !started_ || !(moved_ || ended_)) return;
  TBookmark bookmark;
  bookmark.Folder = folder_;
  bookmark.StorySize = storySize_;
  bookmark.StoryChecksum = storySum_;
  for (std::size_t line = 0; line < read_.size(); ++line) {
    if (read_[line]) bookmark.ReadLines.push_back(static_cast<int32_t>(line));
  }
  // So that a reading from the desktop finds its place again after the story is edited.
  if (const TScriptUnit* unit = Unit()) bookmark.LineSums = LineSums(*unit);
  if (!ended_) {
    const TZelkScript::TPlace place = RunningStory().Script->Place();
    bookmark.Place =
        TBookmarkPlace{place.Position, place.LineCount, place.PageBreak, history_.Tables()};
  }
  try {
    store_->Save(bookmark);
  } catch (const std::exception& error) {
    Say(std::string("cannot keep the bookmark: ") + error.what());
  }
}

}  // namespace

void PrepareReading(const TReadingOptions& options, int requested) {
  ReadingOptions = options;

  if (!platform::Application.StartedUp()) return;
  const int width = platform::Screen.WorkAreaWidth();
  const int height = platform::Screen.WorkAreaHeight();
  std::optional<int> kept;
  if (options.KeptScale) {
    kept = LoadWindowScale();
    requested = kept.value_or(kAutoScale);
  }
  const int scale = FitWindowScale(requested, MaxScale, kFrameWidth, kFrameHeight, width, height);
  // A scale kept on a larger screen is lowered without a word.
  if (!kept && requested != kAutoScale && scale != requested) {
    Say("--scale " + std::to_string(requested) + " makes a window of " +
        std::to_string(kFrameWidth * requested) + " x " + std::to_string(kFrameHeight * requested) +
        ", larger than the screen's " + std::to_string(width) + " x " + std::to_string(height) +
        "; using --scale " + std::to_string(scale));
  }
  platform::Application.Backend().SetWindowScale(scale);
}

void WatchStory(TZelkForm& form, TPageProc page, TCommandProc midi, TCommandProc image) {
  Reader = std::make_unique<TReader>(form, page, midi, image);
  // What stops nothing (a limit applied to a picture that shows) is said in the window too.
  platform::Application.OnNote = ShowReaderNote;
  // The program ends at once then: the place is kept as at a close.
  platform::Application.OnDisplayLost = [] {
    if (Reader) Reader->KeepBookmark();
  };
}

void WatchedPage(TStringDynArray Page) {
  Reader->Page(Page);
}

void WatchedMidi(TStringDynArray Tokens) {
  Reader->Midi(Tokens);
}

void WatchedImage(TStringDynArray Tokens) {
  Reader->Image(Tokens);
}

bool ResumeReading() {
  return Reader && Reader->Resume();
}

void EndReading() {
  platform::Application.OnDisplayLost = nullptr;
  platform::Application.OnNote = nullptr;
  if (!Reader) return;
  Reader->End();
  Reader.reset();
}

void ReadingStoryReplaced(const TScriptUnit& before) {
  if (Reader) Reader->StoryReplaced(before);
}

void ReadingBeginsAt(const std::vector<std::string>& pictures, const std::string& music,
                     bool restartMusic) {
  if (Reader) Reader->BeginAt(pictures, music, restartMusic);
}

void ReadingFilesChanged(const std::vector<std::string>& names) {
  if (Reader) Reader->FilesChanged(names);
}

void ReadingShowsProblem(const std::string& problem) {
  if (Reader) Reader->ShowProblem(problem);
}

int32_t ReadingPlaceFoundAgain() {
  return Reader ? Reader->TakePlaceFoundAgain() : -1;
}

bool ReadingLacksPicture(const std::vector<std::string>& names) {
  return Reader && Reader->LacksPicture(names);
}

int32_t ReadingLineOnDisplay() {
  return Reader ? Reader->LineOnDisplay() : -1;
}

bool ReadingTakesClick() {
  return Reader && Reader->TakeClick();
}

bool ReadingKeyDown(uint16_t key) {
  return Reader && Reader->KeyDown(key);
}

void ReadingKeyUp(uint16_t key) {
  if (Reader) Reader->KeyUp(key);
}

void ReadingWheel(int wheelDelta) {
  if (Reader) Reader->Wheel(wheelDelta);
}

void ReadingPointerMoved(int x, int y) {
  if (Reader) Reader->PointerMoved(x, y);
}

bool ReadingMouseDown(platform::TMouseButton button, int x, int y) {
  return Reader && Reader->MouseDown(button, x, y);
}

bool ReadingKeyPress(char key) {
  return Reader && Reader->KeyPress(key);
}

TOverlayScreen ReadingScreen() {
  return Reader ? Reader->Screen() : TOverlayScreen::None;
}

std::string ReadingNote() {
  return Reader ? Reader->Note() : std::string();
}
