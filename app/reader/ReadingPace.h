#pragma once
// Reading on without a click: skipping and auto-reading, decided once a frame on the clock.
//
// Skipping reads on every frame (20 lines a second) while Ctrl is held or after Tab switched it
// on, through lines read before, in this reading or an earlier one. It stops at the first line
// never read (unless unread lines are skipped too: Shift+Tab, or the option), at the story's
// end, at an error report, and once it comes round to a line it already passed in the same run,
// so a story that loops back over read lines cannot keep it going for ever. Tab, a click or
// Escape switch it off; letting go of Ctrl ends what Ctrl started.
//
// Auto-reading reads on after a pause that grows with the line on display: BaseMs plus
// PerCharacterMs for each character. Only time in which frames come counts toward the pause, so
// the time an error report is open (no frames are drawn then) does not.

#include <cstdint>
#include <vector>

struct TAutoDelay {
  int32_t BaseMs = 1500;
  int32_t PerCharacterMs = 80;
};

enum class TPaceMode { None, Skip, SkipUnread, Auto };

class TReadingPace {
 public:
  void SetAutoDelay(TAutoDelay delay) { delay_ = delay; }
  TAutoDelay AutoDelay() const { return delay_; }
  // Every skip goes through unread lines too (the option --skip-unread).
  void SetSkipUnread(bool all) { skipUnread_ = all; }
  bool SkipUnreadOption() const { return skipUnread_; }

  // Tab (UnreadToo false) and Shift+Tab (true): on, or off when skipping was on by a toggle.
  void ToggleSkip(bool unreadToo);
  // Ctrl pressed (Held true) or let go. A press that repeats one already held changes nothing.
  void HoldSkip(bool held);
  // A click, Escape or an error report: skipping stops; what Ctrl started stays stopped until
  // Ctrl is pressed again.
  void StopSkip();
  void ToggleAuto();

  bool Skipping() const;
  bool Auto() const { return auto_; }
  // What the window's title should say.
  TPaceMode Mode() const;

  // A line came on screen: Line (its index in the story), Characters long. Stepped: the story
  // stepped to it (false: the history showed it again). ReadBefore: it had been read before it
  // was shown now.
  void LineShown(int32_t line, int32_t characters, bool stepped, bool readBefore);
  // An error was reported: skipping stops and auto-reading waits afresh.
  void Failed();
  // The story has ended: nothing more to read on to.
  void Ended();

  // Called once a frame with the clock (ms): whether to read on now.
  bool Due(uint64_t now);

 private:
  bool SkipsUnread() const { return skipUnread_ || (toggled_ && toggledUnread_); }
  // Starts a new run of skipping when a change switched it on.
  void Changed(bool wasSkipping);

  TAutoDelay delay_;
  bool skipUnread_ = false;
  bool toggled_ = false;        // Tab or Shift+Tab switched skipping on
  bool toggledUnread_ = false;  // ... and it was Shift+Tab
  bool held_ = false;           // Ctrl is down
  bool heldStopped_ = false;    // ... but skipping was stopped since it went down
  bool auto_ = false;
  bool ended_ = false;
  std::vector<bool> passed_;  // lines passed in this run of skipping, by index

  uint64_t lastFrame_ = 0;
  bool framed_ = false;  // lastFrame_ holds a frame's time
  int64_t waited_ = 0;   // ms of frames since the line on display came
  int64_t pause_ = 0;    // ms to wait for the line on display
};
