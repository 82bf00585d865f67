/*
 * Draws the reader's screens over the story (menu, backlog, keys, hidden text) and short notes,
 * and takes input before the story gets it. Opening a screen darkens a copy of the frame into
 * still_ and takes the shared FramePaintBox, into which image_ is presented until the overlay
 * gives it back. Tick, called each frame, times notes, saves volume settings after a rest, and
 * redraws either every frame (hidden text, a note over the story) or only when dirty_ is set.
 * Input methods return true when they consumed the event; notes go to the Active overlay, or wait
 * in WaitingNote until Start.
 */
#include "app/reader/ReaderOverlay.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/reader/ReaderMenu.h"
#include "graphics/UnitBmp.h"
#include "music/ZelkMidi.h"
#include "platform/canvas/Text.h"
#include "platform/common/Utf8.h"
#include "platform/components/Application.h"
#include "platform/components/Input.h"

namespace {

// Set by the constructor; the destructor clears it only if it still points at that overlay.
TReaderOverlay* Active = nullptr;
std::string WaitingNote;  // given before there was an overlay

// How long the volume note stays, in milliseconds, counted from the first frame that shows it.
constexpr uint64_t kVolumeNoteMs = 1500;
// A volume changed is written once the keys have rested this long (or at the end).
constexpr uint64_t kSettingsRestMs = 1000;

// The backlog: a title row, then its lines.
constexpr int kBacklogTop = 28;
constexpr int kBacklogRowHeight = 16;
// A frame 280 pixels high gives (280 − 28 − 4) / 16 = 15 rows, the remainder dropped.
constexpr int kBacklogRows = (kFrameHeight - kBacklogTop - 4) / kBacklogRowHeight;
constexpr int kHelpTop = 34;
constexpr int kHelpRowHeight = 17;
constexpr int kHelpWhatX = 148;
constexpr int kNoteLineHeight = 15;
// A note longer than this many wrapped lines is cut, its last line ending in an ellipsis.
constexpr int kNoteLines = 4;

constexpr platform::TColor kWhite = 0xFFFFFF;
constexpr platform::TColor kGrey = 0xB0B0B0;
constexpr platform::TColor kDimGrey = 0x808080;

// A clear brush: text is drawn with no box behind it, over the tinted picture.
const platform::TBrush kClear{platform::TBrushStyle::bsClear, 0};

// Shift, Ctrl and Alt pressed alone do not close the help or hidden-text screens.
bool Modifier(uint16_t key) {
  return key == platform::VK_SHIFT || key == platform::VK_CONTROL || key == platform::VK_MENU;
}

// Blends Colour over the pixels of a rectangle of Image, Alpha of 256.
void Tint(platform::TBitmap& image, int left, int top, int right, int bottom,
          platform::TColor colour, int alpha) {
  // The rectangle is clipped to the image first, so callers may pass edges outside it.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, image.Width());
  bottom = std::min(bottom, image.Height());
  const int channel[3] = {static_cast<int>((colour >> 16) & 0xFF),
                          static_cast<int>((colour >> 8) & 0xFF), static_cast<int>(colour & 0xFF)};
  for (int y = top; y < bottom; ++y) {
    // Three bytes a pixel, starting at the clipped left edge of the row.
    uint8_t* pixel = image.ScanLine(y) + static_cast<std::ptrdiff_t>(left) * 3;
    for (int x = left; x < right; ++x) {
      // Each channel becomes (pixel · (256 − Alpha) + colour · Alpha) >> 8: Alpha 256 writes the
      // colour itself; a channel of 100 under white at Alpha 48 gives (20800 + 12240) >> 8 = 129.
      for (int c = 0; c < 3; ++c, ++pixel) {
        *pixel = static_cast<uint8_t>((*pixel * (256 - alpha) + channel[c] * alpha) >> 8);
      }
    }
  }
}

void CopyWhole(const platform::TBitmap& from, platform::TBitmap& to) {
  // Sizing first makes To exactly one frame, whatever it held before.
  to.SetSize(kFrameWidth, kFrameHeight);
  to.Canvas().CopyFrom(0, 0, kFrameWidth, kFrameHeight, from.Canvas(), 0, 0);
}

// The fonts of the overlay: the story's own (14 pixels, italic) for what the reader reads, a
// plain smaller one for keys and notes. Opened once a process, when first drawn.
platform::TTextFont& StoryFont() {
  static platform::TTextFont font(14, platform::fsItalic);
  return font;
}
platform::TTextFont& SmallFont() {
  static platform::TTextFont font(12, 0);
  return font;
}

int Width(platform::TTextFont& font, const std::string& utf8) {
  return static_cast<int>(font.TextWidth(utf8));
}

// Text cut into lines no wider than Width, at blanks where it can, else between characters.
std::vector<std::string> Wrapped(platform::TTextFont& font, const std::string& utf8, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t lastBlank = std::string::npos;
  // Walks the text one UTF-8 character at a time, by the byte length Utf8At reports.
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = platform::Utf8At(utf8, at).Length;
    const std::string piece = utf8.substr(at, length);
    at += length;
    if (piece == "\n") {
      lines.push_back(line);
      line.clear();
      lastBlank = std::string::npos;
      continue;
    }
    // The blank's byte offset is noted before it is appended, so a break there drops exactly that
    // blank.
    if (piece == " ") lastBlank = line.size();
    line += piece;
    // Only a line grown too wide is broken. Example: if "abc de" fits but "abc def" does not, the
    // f finds the blank at offset 3, "abc" is pushed and "def" carries on.
    if (Width(font, line) <= width) continue;
    // A blank at offset 0 would leave an empty line, so it is no break point; without one the
    // character that overflowed starts the next line.
    if (lastBlank != std::string::npos && lastBlank > 0) {
      lines.push_back(line.substr(0, lastBlank));
      line.erase(0, lastBlank + 1);
    } else {
      line.resize(line.size() - piece.size());
      lines.push_back(line);
      line = piece;
    }
    // The mark was the last blank seen, so the carried text holds none before it and the mark
    // starts afresh.
    lastBlank = std::string::npos;
  }
  // Text ending in a newline gives no extra empty line.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

// Without a started overlay the note waits; only the latest waits, each replacing the one before.
void NoteForReader(const std::string& utf8Text) {
  if (Active != nullptr && Active->Started()) {
    Active->ShowNote(utf8Text);
  } else {
    WaitingNote = utf8Text;
  }
}

TReaderOverlay::TReaderOverlay(TReaderControls& reader, bool keepSettings)
    : reader_(reader), keepSettings_(keepSettings) {
  // Settings are read only when they are to be kept; otherwise the defaults of settings_ stand,
  // and the volume is applied either way.
  if (keepSettings_) settings_ = LoadSettings();
  ApplyVolume();
  Active = this;
}

void TReaderOverlay::Start() {
  // The exchange empties WaitingNote, so a waiting note is shown once.
  started_ = true;
  if (!WaitingNote.empty()) ShowNote(std::exchange(WaitingNote, std::string()));
}

TReaderOverlay::~TReaderOverlay() {
  // Close gives the paint box back and writes any pending settings first.
  Close();
  if (Active == this) Active = nullptr;
}

// ---- screens

void TReaderOverlay::Freeze() {
  if (FrameBitmap == nullptr) return;
  // With no frame yet still_ keeps what it held; otherwise the copy is darkened at Alpha 215,
  // leaving 41/256 of each channel: white becomes 255 · 41 >> 8 = 40.
  CopyWhole(*FrameBitmap, still_);
  // Dark enough that the story's own line below reads as no line of the screen on top.
  Tint(still_, 0, 0, kFrameWidth, kFrameHeight, 0, 215);
}

void TReaderOverlay::Open(TOverlayScreen screen) {
  // Only a screen opened over the story takes a new still; moving between menu, backlog and help
  // keeps the one taken when the first of them opened.
  if (screen_ == TOverlayScreen::None || screen_ == TOverlayScreen::Hidden) Freeze();
  screen_ = screen;
  // The backlog view and the menu choice live only on their screens; OpenBacklog and OpenMenu set
  // them before calling Open.
  if (screen != TOverlayScreen::Backlog) backlog_.reset();
  if (screen != TOverlayScreen::Menu) menuChoice_.reset();
  Take();
  reader_.NeedFrames();
  Draw();
}

void TReaderOverlay::OpenMenu() {
  // The menu always opens on its first row.
  menuChoice_ = 0;
  Open(TOverlayScreen::Menu);
}

void TReaderOverlay::OpenBacklog() {
  // The view is built from the history's size and cursor at this moment.
  backlog_.emplace(reader_.HistorySize(), reader_.HistoryCursor(), kBacklogRows);
  Open(TOverlayScreen::Backlog);
}

void TReaderOverlay::OpenHelp() {
  Open(TOverlayScreen::Help);
}

void TReaderOverlay::HideText() {
  // Hidden text takes no still: Draw copies the live scene each frame instead.
  screen_ = TOverlayScreen::Hidden;
  backlog_.reset();
  menuChoice_.reset();
  Take();
  reader_.NeedFrames();
  Draw();
}

void TReaderOverlay::CloseScreen() {
  // With no note, the Draw that follows gives the paint box back.
  screen_ = TOverlayScreen::None;
  backlog_.reset();
  menuChoice_.reset();
  Draw();
}

void TReaderOverlay::ShowNote(const std::string& utf8Text, uint64_t ms) {
  note_ = utf8Text;
  // Wrapped to the frame less 10 pixels a side, as note lines are drawn from x = 10.
  noteLines_ = Wrapped(SmallFont(), note_, kFrameWidth - 20);
  if (noteLines_.size() > static_cast<std::size_t>(kNoteLines)) {
    noteLines_.resize(kNoteLines);
    noteLines_.back() += "\u2026";
  }
  // The dark band covers the lines and 8 pixels more: two lines give 2 · 15 + 8 = 38, and clicks
  // above that row drop the note.
  noteBottom_ = static_cast<int>(noteLines_.size()) * kNoteLineHeight + 8;
  // Until the first Tick noteEnds_ holds a duration; that Tick adds its time to make it a
  // deadline.
  noteTimed_ = false;
  noteEnds_ = ms;  // from the first frame that shows it
  Take();
  reader_.NeedFrames();
  // Over the story the next frame shows it (the frame on hand may not be drawn yet); over a
  // screen, at once.
  if (screen_ == TOverlayScreen::None) {
    // dirty_ makes the next Tick draw.
    dirty_ = true;
  } else {
    Draw();
  }
}

// ---- the paint box

void TReaderOverlay::Take() {
  // Taking twice, or with no paint box offered, does nothing; while held, FramePaintBox is null.
  if (box_ != nullptr || FramePaintBox == nullptr) return;
  box_ = FramePaintBox;
  FramePaintBox = nullptr;
}

void TReaderOverlay::GiveBack() {
  if (box_ == nullptr) return;
  FramePaintBox = box_;
  box_ = nullptr;
}

void TReaderOverlay::Present() {
  if (box_ != nullptr) {
    // Without the box only dirty_ is cleared and nothing is shown.
    box_->Canvas().CopyFrom(0, 0, kFrameWidth, kFrameHeight, image_.Canvas(), 0, 0);
  }
  dirty_ = false;
}

void TReaderOverlay::Draw() {
  switch (screen_) {
    case TOverlayScreen::None:
      // Over the story with no note there is nothing to draw, so the box goes back to
      // FramePaintBox.
      if (note_.empty() || FrameBitmap == nullptr) {
        GiveBack();
        dirty_ = false;
        return;
      }
      // A note over the story is drawn on a fresh copy of the frame on hand each Tick, so the
      // story moves under it.
      CopyWhole(*FrameBitmap, image_);
      break;
    case TOverlayScreen::Hidden:
      // With no scene yet nothing is presented and dirty_ stays as it was.
      if (SceneBitmap == nullptr) return;
      CopyWhole(*SceneBitmap, image_);
      break;
    case TOverlayScreen::Menu:
      // The menu, backlog and help draw on the darkened still, never on the live frame.
      CopyWhole(still_, image_);
      DrawMenu();
      break;
    case TOverlayScreen::Backlog:
      CopyWhole(still_, image_);
      DrawBacklog();
      break;
    case TOverlayScreen::Help:
      CopyWhole(still_, image_);
      DrawHelp();
      break;
  }
  // A note lies on top of whatever screen is drawn.
  DrawNote();
  Present();
}

namespace {

// The menu's values come partly from the reader (auto, pause, skipping, full screen) and partly
// from the overlay's own settings (volume, mute).
TMenuState MenuStateOf(const TReaderControls& reader, const TReaderSettings& settings) {
  TMenuState state;
  state.Auto = reader.AutoOn();
  state.AutoPauseMs = reader.AutoPause();
  state.SkipUnread = reader.SkipUnread();
  state.Volume = settings.Volume;
  state.Muted = settings.Muted;
  state.FullScreen = reader.FullScreen();
  return state;
}

}  // namespace

void TReaderOverlay::DrawMenu() {
  StoryFont().Draw(image_, kMenuLeft, 10, "morvi", kWhite, kClear);
  const std::vector<TMenuRow> rows = MenuRows(MenuStateOf(reader_, settings_));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TMenuRow& row = rows[i];
    const int top = kMenuTop + static_cast<int>(i) * kMenuRowHeight;
    // The chosen row is lightened at Alpha 48 before its text goes over it.
    if (menuChoice_ == i)
      Tint(image_, kMenuLeft, top, kMenuRight, top + kMenuRowHeight, kWhite, 48);
    // (22 − 15) / 2 = 3 pixels down centres a 15-pixel text line in its row.
    const int textTop = top + (kMenuRowHeight - 15) / 2;
    StoryFont().Draw(image_, kMenuLeft + 8, textTop, row.Label, kWhite, kClear);
    if (row.Adjustable) {
      // Values are centred on (150 + 236) / 2 = 193, where MenuPartAt also splits clicks.
      const int middle = (kMenuValueX + kMenuValueRight) / 2;
      StoryFont().Draw(image_, kMenuValueX, textTop, "<", kGrey, kClear);
      StoryFont().Draw(image_, middle - Width(StoryFont(), row.Value) / 2, textTop, row.Value,
                       kWhite, kClear);
      StoryFont().Draw(image_, kMenuValueRight - Width(StoryFont(), ">"), textTop, ">", kGrey,
                       kClear);
    } else if (!row.Value.empty()) {
      StoryFont().Draw(image_, kMenuValueX + 8, textTop, row.Value, kWhite, kClear);
    }
    if (!row.Keys.empty()) {
      // Keys are right-aligned 6 pixels inside kMenuRight, 2 pixels lower for the smaller font.
      SmallFont().Draw(image_, kMenuRight - 6 - Width(SmallFont(), row.Keys), textTop + 2, row.Keys,
                       kDimGrey, kClear);
    }
  }
}

void TReaderOverlay::DrawBacklog() {
  StoryFont().Draw(image_, 10, 6, "Backlog", kWhite, kClear);
  const std::string hint = "click a line to go back to it";
  SmallFont().Draw(image_, kFrameWidth - 10 - Width(SmallFont(), hint), 8, hint, kDimGrey, kClear);
  // Valid only while the backlog is open: OpenBacklog fills backlog_ before Open draws.
  const TBacklogView& view = *backlog_;
  platform::TCanvas& canvas = image_.Canvas();
  canvas.Font = platform::TFont{14, platform::fsItalic, kWhite};
  canvas.Brush = kClear;
  const std::size_t current = reader_.HistoryCursor();
  for (int row = 0; row < view.Rows(); ++row) {
    const std::optional<std::size_t> entry = view.EntryAt(row);
    // Rows end at the first one without an entry, so a short history leaves the rest empty.
    if (!entry) break;
    const int top = kBacklogTop + row * kBacklogRowHeight;
    if (*entry == view.Chosen()) {
      Tint(image_, 4, top, kFrameWidth - 4, top + kBacklogRowHeight, kWhite, 48);
    }
    // The line on display has a mark at its left.
    if (*entry == current) Tint(image_, 5, top + 3, 8, top + kBacklogRowHeight - 3, kWhite, 256);
    // The story's text as it holds it: drawn as the frame draws its line.
    canvas.TextOut(12, top + 1, reader_.HistoryText(*entry));
  }
  if (view.Count() == 0)
    StoryFont().Draw(image_, 12, kBacklogTop, "(nothing read yet)", kGrey, kClear);
}

void TReaderOverlay::DrawHelp() {
  StoryFont().Draw(image_, 10, 8, "Keys", kWhite, kClear);
  const std::string hint = "any key or click closes";
  SmallFont().Draw(image_, kFrameWidth - 10 - Width(SmallFont(), hint), 10, hint, kDimGrey, kClear);
  int top = kHelpTop;
  for (const THelpRow& row : HelpRows()) {
    SmallFont().Draw(image_, 10, top, row.Keys, kGrey, kClear);
    SmallFont().Draw(image_, kHelpWhatX, top, row.What, kWhite, kClear);
    top += kHelpRowHeight;
  }
}

void TReaderOverlay::DrawNote() {
  if (note_.empty()) return;
  // The band is darkened at Alpha 200, then its last pixel row is painted solid grey as a border.
  Tint(image_, 0, 0, kFrameWidth, noteBottom_, 0, 200);
  Tint(image_, 0, noteBottom_ - 1, kFrameWidth, noteBottom_, kGrey, 256);
  int top = 4;
  for (const std::string& line : noteLines_) {
    SmallFont().Draw(image_, 10, top, line, kWhite, kClear);
    top += kNoteLineHeight;
  }
}

void TReaderOverlay::DropNote() {
  note_.clear();
  noteLines_.clear();
  // A zero bottom makes Click's test on the note band fail.
  noteBottom_ = 0;
}

// ---- the frame

void TReaderOverlay::Tick(uint64_t now) {
  // now_ is the time StepVolume and ToggleMute stamp on a change.
  now_ = now;
  // Settings are written one second after the last change, so a run of + presses saves once.
  if (settingsChanged_ && now - settingsChangedAt_ >= kSettingsRestMs) {
    settingsChanged_ = false;
    if (keepSettings_) SaveSettings(settings_);
  }
  if (!note_.empty()) {
    // The first Tick after ShowNote turns the duration into a deadline: 1500 ms first shown at
    // 20000 ends at 21500.
    if (!noteTimed_) {
      noteTimed_ = true;
      noteEnds_ += now;
    } else if (now >= noteEnds_) {
      DropNote();
      dirty_ = true;
    }
  }
  // The live pictures are drawn again every frame; a screen only when it changed.
  const bool live =
      screen_ == TOverlayScreen::Hidden || (screen_ == TOverlayScreen::None && !note_.empty());
  if (live || dirty_) Draw();
}

void TReaderOverlay::Close() {
  screen_ = TOverlayScreen::None;
  DropNote();
  GiveBack();
  // A change still waiting for its rest is written here, if settings are kept.
  if (settingsChanged_ && keepSettings_) SaveSettings(settings_);
  settingsChanged_ = false;
}

// ---- volume

void TReaderOverlay::ApplyVolume() {
  // Muting sends 0 but keeps Volume, so unmuting restores the level.
  TZelkMidi::SetVolume(settings_.Muted ? 0 : settings_.Volume);
}

void TReaderOverlay::StepVolume(int direction) {
  settings_.Volume = NextVolume(settings_.Volume, direction);
  // A volume step always unmutes.
  settings_.Muted = false;
  ApplyVolume();
  settingsChanged_ = true;
  // Stamped with the last Tick's time, as no clock is read here.
  settingsChangedAt_ = now_;
  reader_.NeedFrames();
}

void TReaderOverlay::ShowVolume() {
  ShowNote(settings_.Muted ? "music: muted (M again: " + std::to_string(settings_.Volume) + " %)"
                           : "music: " + std::to_string(settings_.Volume) + " %",
           kVolumeNoteMs);
}

void TReaderOverlay::ToggleMute() {
  settings_.Muted = !settings_.Muted;
  ApplyVolume();
  settingsChanged_ = true;
  settingsChangedAt_ = now_;
  reader_.NeedFrames();
}

// ---- input

bool TReaderOverlay::MouseDown(platform::TMouseButton button, int x, int y) {
  switch (button) {
    case platform::TMouseButton::mbLeft:
      pressX_ = x;
      pressY_ = y;
      return false;  // the click that follows decides
    case platform::TMouseButton::mbRight:
      // Right button: the menu over the story, otherwise back to the story from any screen.
      if (screen_ == TOverlayScreen::None) {
        OpenMenu();
      } else {
        CloseScreen();
      }
      return true;
    case platform::TMouseButton::mbMiddle:
      // Middle button toggles hidden text; over the menu, backlog or help it is swallowed.
      if (screen_ == TOverlayScreen::None) {
        HideText();
      } else if (screen_ == TOverlayScreen::Hidden) {
        CloseScreen();
      }
      return true;
  }
  return false;
}

bool TReaderOverlay::Click() {
  // The press this click began with; a click of Space or Enter had none.
  const int pressX = std::exchange(pressX_, -1);
  const int pressY = std::exchange(pressY_, -1);
  switch (screen_) {
    case TOverlayScreen::None:
      // A click on the note's band drops it and goes no further; a keyboard click, with press −1,
      // never lands there.
      if (!note_.empty() && pressY >= 0 && pressY < noteBottom_) {
        DropNote();
        Draw();
        return true;
      }
      return false;
    case TOverlayScreen::Hidden:
    case TOverlayScreen::Help:
      CloseScreen();
      return true;
    case TOverlayScreen::Menu: {
      // The rows' order and count do not depend on the settings, so a default state serves for hit
      // tests.
      const std::size_t count = MenuRows(TMenuState{}).size();
      // A press at (−1, −1) lies left of kMenuLeft, so a keyboard click picks nothing.
      if (const std::optional<std::size_t> row = MenuRowAt(pressX, pressY, count)) {
        menuChoice_ = row;
        Choose(*row, static_cast<int>(MenuPartAt(pressX)));
      }
      return true;
    }
    case TOverlayScreen::Backlog: {
      if (pressY >= kBacklogTop) {
        // Rows are (y − 28) / 16 from the press: y 60 is row 2; only a row with an entry is
        // followed.
        if (backlog_->EntryAt((pressY - kBacklogTop) / kBacklogRowHeight)) {
          backlog_->ChooseRow((pressY - kBacklogTop) / kBacklogRowHeight);
          GoToChosen();
        }
      }
      return true;
    }
  }
  return false;
}

void TReaderOverlay::Choose(std::size_t row, int part) {
  const TMenuPart side = static_cast<TMenuPart>(part);
  // Toggle counts as +1, so Return on Auto pause lengthens the pause.
  const int direction = side == TMenuPart::Less ? -1 : 1;
  switch (MenuRows(TMenuState{})[row].Item) {
    case TMenuItem::Continue:
      CloseScreen();
      return;
    case TMenuItem::Backlog:
      OpenBacklog();
      return;
    // The screen closes before the story restarts.
    case TMenuItem::StartOver:
      CloseScreen();
      reader_.StartOver();
      return;
    case TMenuItem::Auto:
      reader_.ToggleAuto();
      // Setting changes break to the Draw below, which shows their new values; screen changes
      // return, having drawn already.
      break;
    case TMenuItem::AutoPause:
      reader_.SetAutoPause(NextAutoPause(reader_.AutoPause(), direction));
      break;
    case TMenuItem::SkipUnread:
      reader_.SetSkipUnread(!reader_.SkipUnread());
      break;
    case TMenuItem::Volume:
      if (side == TMenuPart::Toggle) {
        ToggleMute();
      } else {
        StepVolume(direction);
      }
      break;
    case TMenuItem::FullScreen:
      reader_.SetFullScreen(!reader_.FullScreen());
      break;
    case TMenuItem::Help:
      OpenHelp();
      return;
    case TMenuItem::Quit:
      platform::Application.Terminate();
      return;
  }
  Draw();
}

void TReaderOverlay::GoToChosen() {
  // The entry is read before CloseScreen, which resets backlog_.
  const std::size_t entry = backlog_->Chosen();
  CloseScreen();
  reader_.GoToHistory(entry);
}

bool TReaderOverlay::MenuKey(uint16_t key) {
  using namespace platform;
  const std::size_t count = MenuRows(TMenuState{}).size();
  // With no choice yet, keys act on the first row.
  const std::size_t chosen = menuChoice_.value_or(0);
  switch (key) {
    case VK_UP:
      // Adding count before subtracting keeps the unsigned value from wrapping: Up from row 0 of
      // 10 goes to 9.
      menuChoice_ = (chosen + count - 1) % count;
      break;
    case VK_DOWN:
      menuChoice_ = (chosen + 1) % count;
      break;
    case VK_HOME:
      menuChoice_ = 0;
      break;
    case VK_END:
      menuChoice_ = count - 1;
      break;
    case VK_LEFT:
    case VK_RIGHT: {
      const TMenuRow row = MenuRows(TMenuState{})[chosen];
      if (row.Adjustable) {
        Choose(chosen, static_cast<int>(key == VK_LEFT ? TMenuPart::Less : TMenuPart::More));
        return true;
      }
      // Left and Right are swallowed on rows without arrows.
      return true;
    }
    case VK_RETURN:
    case VK_SPACE:
      // On Volume this toggles mute; on a plain action it carries it out.
      Choose(chosen, static_cast<int>(TMenuPart::Toggle));
      return true;
    case VK_ESCAPE:
      CloseScreen();
      return true;
    case VK_F1:
      OpenHelp();
      return true;
    case 'L':
      OpenBacklog();
      return true;
    case 'A':
      reader_.ToggleAuto();
      break;
    case 'M':
      ToggleMute();
      break;
    case VK_F11:
      reader_.SetFullScreen(!reader_.FullScreen());
      break;
    default:
      return true;  // the story waits: no other key reaches it
  }
  Draw();
  return true;
}

bool TReaderOverlay::BacklogKey(uint16_t key) {
  using namespace platform;
  TBacklogView& view = *backlog_;
  switch (key) {
    case VK_UP:
      view.Choose(-1);
      break;
    case VK_DOWN:
      view.Choose(1);
      break;
    case VK_PRIOR:
      // PgUp and PgDn move a whole page of Rows rows.
      view.Choose(-view.Rows());
      break;
    case VK_NEXT:
      view.Choose(view.Rows());
      break;
    case VK_HOME:
      view.ChooseFirst();
      break;
    case VK_END:
      view.ChooseLast();
      break;
    case VK_RETURN:
    case VK_SPACE:
      // Only with entries: an empty backlog has none to go to.
      if (view.Count() > 0) GoToChosen();
      return true;
    case VK_ESCAPE:
    case VK_BACK:
    case 'L':
      CloseScreen();
      return true;
    default:
      return true;
  }
  Draw();
  return true;
}

bool TReaderOverlay::KeyDown(uint16_t key) {
  using namespace platform;
  switch (screen_) {
    case TOverlayScreen::Menu:
      return MenuKey(key);
    case TOverlayScreen::Backlog:
      return BacklogKey(key);
    case TOverlayScreen::Help:
    case TOverlayScreen::Hidden:
      // Help and hidden text swallow every key, closing on any but a lone modifier.
      if (!Modifier(key)) CloseScreen();
      return true;
    case TOverlayScreen::None:
      break;
  }
  switch (key) {
    case VK_ESCAPE:
      // Escape leaves full screen and stops skipping as it always did; otherwise the menu.
      if (reader_.Skipping() || reader_.FullScreen()) return false;
      OpenMenu();
      return true;
    case VK_F1:
      OpenHelp();
      return true;
    case 'H':
      HideText();
      return true;
    case 'L':
      OpenBacklog();
      return true;
    case 'M':
      // Repeats of a held M are ignored, so mute flips once a press.
      if (!Application.KeyRepeating()) {
        ToggleMute();
        ShowVolume();
      }
      return true;
    default:
      // Other keys return false and go on to the story.
      return false;
  }
}

bool TReaderOverlay::KeyPress(char key) {
  switch (key) {
    case '?':
      // '?' is swallowed on every screen but opens help only over the story.
      if (screen_ == TOverlayScreen::None) OpenHelp();
      return true;
    case '+':
    case '=':
    case '-':
      // Volume keys work over the story or the menu; other screens swallow them.
      if (screen_ != TOverlayScreen::None && screen_ != TOverlayScreen::Menu) return true;
      StepVolume(key == '-' ? -1 : 1);
      // In the menu the Volume row shows the new value; over the story a note does.
      if (screen_ == TOverlayScreen::Menu) {
        Draw();
      } else {
        ShowVolume();
      }
      return true;
    default:
      return false;
  }
}

bool TReaderOverlay::Wheel(int delta) {
  // A delta smaller than one WHEEL_DELTA still counts as one notch.
  const int notches = std::max(1, std::abs(delta) / platform::WHEEL_DELTA);
  switch (screen_) {
    case TOverlayScreen::None:
      return false;
    case TOverlayScreen::Hidden:
      CloseScreen();
      return true;
    case TOverlayScreen::Menu:
    case TOverlayScreen::Help:
      return true;
    case TOverlayScreen::Backlog:
      if (delta < 0 && backlog_->AtBottom()) {
        // Scrolled past the newest line: back to the story, as the wheel reads on there.
        CloseScreen();
        return true;
      }
      // Wheel up, a positive delta, scrolls toward older lines.
      backlog_->Scroll(delta > 0 ? -notches : notches);
      Draw();
      return true;
  }
  return false;
}

void TReaderOverlay::PointerMoved(int x, int y) {
  if (screen_ == TOverlayScreen::Menu) {
    const std::optional<std::size_t> row = MenuRowAt(x, y, MenuRows(TMenuState{}).size());
    // Redrawn only when the hovered row differs from the choice; a pointer off the rows keeps the
    // choice.
    if (row && row != menuChoice_) {
      menuChoice_ = row;
      Draw();
    }
  } else if (screen_ == TOverlayScreen::Backlog && y >= kBacklogTop) {
    const std::size_t before = backlog_->Chosen();
    backlog_->ChooseRow((y - kBacklogTop) / kBacklogRowHeight);
    // Redrawn only when hovering moved the choice.
    if (backlog_->Chosen() != before) Draw();
  }
}
