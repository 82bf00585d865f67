#pragma once
// What the reader draws over the story: the menu, the backlog, the help screen, the text hidden
// to look at the picture, and notes (ReaderNote.h). All of it is drawn by the player itself in
// the 320 x 280 frame; with none of it open, the frames are the story's own, untouched.
//
// While anything of it shows, the overlay holds the main window's paint box: RenderFrame goes on
// composing the story's frames (FramePaintBox is null meanwhile), and the overlay puts on the
// paint box what the reader sees: a still, darkened copy of the last frame under the menu, the
// backlog or the help; the live scene without its line while the text is hidden; the live frame
// under a note. Closing gives the paint box back and the next frame is the story's again.
//
// While the menu, the backlog, the help or the hidden text is up, the story does not step: clicks
// and keys go to the overlay, and auto-reading and skipping wait. A note stops nothing.
//
// The reader (Reading.cpp) owns one overlay and calls it at one point each: its input first,
// before the reader's own keys; its tick in the reader's frames; Close at teardown.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/reader/Backlog.h"
#include "app/reader/ReaderSettings.h"
#include "platform/canvas/Bitmap.h"
#include "platform/components/Forms.h"

// What the overlay asks of the reader.
class TReaderControls {
 public:
  virtual ~TReaderControls() = default;
  // The history of lines read: how many, the one on display, the text of one (as the story
  // holds it, for the canvas's text drawing), and going to one as going back and forward do.
  virtual std::size_t HistorySize() const = 0;
  virtual std::size_t HistoryCursor() const = 0;
  virtual std::string HistoryText(std::size_t entry) const = 0;
  virtual void GoToHistory(std::size_t entry) = 0;
  // Reading again from the story's first line.
  virtual void StartOver() = 0;
  virtual bool AutoOn() const = 0;
  virtual void ToggleAuto() = 0;
  virtual int32_t AutoPause() const = 0;
  virtual void SetAutoPause(int32_t ms) = 0;
  virtual bool SkipUnread() const = 0;
  virtual void SetSkipUnread(bool on) = 0;
  virtual bool Skipping() const = 0;
  virtual bool FullScreen() const = 0;
  virtual void SetFullScreen(bool on) = 0;
  // The reader's frames: the overlay's tick is called in them from now on.
  virtual void NeedFrames() = 0;
};

enum class TOverlayScreen { None, Menu, Backlog, Help, Hidden };

class TReaderOverlay {
 public:
  // KeepSettings: the volume is read from and kept in the user's settings file (the program;
  // tests unless they turn it on use the defaults and write nothing).
  TReaderOverlay(TReaderControls& reader, bool keepSettings);
  ~TReaderOverlay();
  TReaderOverlay(const TReaderOverlay&) = delete;
  TReaderOverlay& operator=(const TReaderOverlay&) = delete;

  // Once the story's frames are drawn (the frame loop's procedure is registered): notes given
  // before then show from here on.
  void Start();
  bool Started() const { return started_; }

  TOverlayScreen Screen() const { return screen_; }
  // The story waits: the menu, the backlog, the help or the hidden text is up.
  bool HoldsReading() const { return screen_ != TOverlayScreen::None; }
  const std::optional<TBacklogView>& Backlog() const { return backlog_; }
  std::optional<std::size_t> MenuChoice() const { return menuChoice_; }
  int Volume() const { return settings_.Volume; }
  bool Muted() const { return settings_.Muted; }
  // The note on display (UTF-8), or empty.
  const std::string& Note() const { return note_; }

  void OpenMenu();
  void OpenBacklog();
  void OpenHelp();
  void HideText();
  // Back to the story.
  void CloseScreen();
  // A note for Ms from the first frame that shows it (ReaderNote.h).
  void ShowNote(const std::string& utf8Text, uint64_t ms = 6000);

  // Input, in the reader's order; true: the overlay took it and it goes no further.
  bool MouseDown(platform::TMouseButton button, int x, int y);
  bool Click();
  bool KeyDown(uint16_t key);
  bool KeyPress(char key);
  bool Wheel(int delta);
  void PointerMoved(int x, int y);

  // The reader's frame, after RenderFrame: the live pictures, the note's time.
  void Tick(uint64_t now);
  // Teardown: the paint box goes back, a volume changed is kept.
  void Close();

  // The music's level: softer (-1), louder (+1), mute on or off.
  void StepVolume(int direction);
  void ToggleMute();

 private:
  void Open(TOverlayScreen screen);
  void Take();
  void GiveBack();
  void Draw();
  void DrawMenu();
  void DrawBacklog();
  void DrawHelp();
  void DrawNote();
  void DropNote();
  void Present();
  void Freeze();
  void ApplyVolume();
  void ShowVolume();
  void Choose(std::size_t row, int part);
  bool MenuKey(uint16_t key);
  bool BacklogKey(uint16_t key);
  void GoToChosen();

  TReaderControls& reader_;
  bool keepSettings_;
  bool started_ = false;
  TReaderSettings settings_;
  bool settingsChanged_ = false;
  uint64_t settingsChangedAt_ = 0;

  TOverlayScreen screen_ = TOverlayScreen::None;
  std::optional<TBacklogView> backlog_;
  std::optional<std::size_t> menuChoice_;
  int pressX_ = -1;
  int pressY_ = -1;

  std::string note_;
  std::vector<std::string> noteLines_;  // as drawn, within the frame's width
  bool noteTimed_ = false;              // its time runs from the first frame that shows it
  uint64_t noteEnds_ = 0;
  int noteBottom_ = 0;  // the rows the note covers, from the top

  platform::TPaintBox* box_ = nullptr;  // the paint box while the overlay holds it
  platform::TBitmap still_;             // the darkened last frame under a screen
  platform::TBitmap image_;             // what goes onto the paint box
  bool dirty_ = false;
  uint64_t now_ = 0;
};

// Notes given through ShowReaderNote reach the reader's overlay, or wait for one to be made.
void NoteForReader(const std::string& utf8Text);
