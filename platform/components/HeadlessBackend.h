#pragma once
// A backend without display or sound for tests: the clock moves only when the test (or a wait)
// moves it, messages arrive when the test scripts them, windows record what they were told and
// the last picture they presented, and beeps, quit requests and message boxes are counted.
// A test that sets modalBoxes answers the application's own boxes with scripted messages.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas/Bitmap.h"
#include "platform/components/Application.h"
#include "platform/components/DropFiles.h"

namespace platform {

// A window that exists only as a record.
class THeadlessWindow : public TNativeWindow {
 public:
  explicit THeadlessWindow(TFrameExtents initialFrame) : frame(initialFrame) {}

  void SetBounds(int left, int top, int clientWidth, int clientHeight) override;
  TFrameExtents Frame() const override { return frame; }
  void SetCaption(const std::string& text) override { caption = text; }
  void SetStyle(bool isBordered, bool isResizable) override;
  void SetIcon(const TBitmap& icon) override;
  void SetVisible(bool visible) override { shown = visible; }
  void Present(const TBitmap& image) override;
  // Copies only the area into the screen, so a test sees what a wrong area would leave behind.
  void PresentArea(const TBitmap& image, int areaLeft, int areaTop, int width, int height) override;
  void SetFullScreen(bool on) override { fullScreen = on; }
  int ResizedScale() const override { return resizedScale; }

  TFrameExtents frame;
  int left = 0;
  int top = 0;
  int clientWidth = 0;
  int clientHeight = 0;
  std::string caption;
  bool bordered = true;
  bool resizable = true;
  int iconWidth = 0;
  int iconHeight = 0;
  bool shown = false;
  bool fullScreen = false;
  int resizedScale = 0;  // what ResizedScale says: a test stands in for the user's resizing
  int presents = 0;      // whole pictures and areas
  int areaPresents = 0;  // of them, areas
  TBitmap screen;        // what the window shows: the pictures and areas presented so far
};

struct THeadlessMessageBox {
  std::string title;
  std::string text;
  TNativeWindow* parent = nullptr;
};

class THeadlessBackend : public TBackend {
 public:
  uint64_t Ticks() override;
  bool PeekMessage(TMessage& message) override;
  // Moves the fake clock forward to the next scheduled message or by timeoutMs, whichever
  // comes first; returns at once when a message is already pending. A wait without limit and
  // with nothing scheduled would never end, so it raises std::logic_error instead.
  void WaitMessage(uint64_t timeoutMs) override;
  void PostMessage(const TMessage& message) override;
  void Beep() override { ++beeps; }
  std::unique_ptr<TNativeWindow> CreateNativeWindow(TWindow& owner) override;
  int ScreenWidth() override { return screenWidth; }
  int ScreenHeight() override { return screenHeight; }
  int WorkAreaWidth() override { return workAreaWidth; }
  int WorkAreaHeight() override { return workAreaHeight; }
  void SetWindowScale(int scale) override { windowScale = scale; }
  bool SetClipboardText(const std::string& text) override {
    clipboard.push_back(text);
    return true;
  }
  void SetCursorVisible(bool visible) override {
    cursorVisible = visible;
    cursorChanges.emplace_back(now, visible);
  }
  // Records the report; true (no box is shown) unless modalBoxes is set.
  bool ShowMessageBox(const std::string& title, const std::string& text,
                      TNativeWindow* parent) override;

  // Moves the fake clock.
  void Advance(uint64_t ms) { now += ms; }
  // A message that arrives in the queue once the clock reaches At.
  void Schedule(uint64_t at, const TMessage& message);
  // A drop of Items onto Target's window that arrives once the clock reaches At.
  void ScheduleDrop(uint64_t at, TWindow* target, TDroppedItems items);

  uint64_t now = 0;
  int beeps = 0;
  int quitRequests = 0;                                  // WM_QUIT messages posted
  std::vector<uint64_t> waits;                           // the timeout of every WaitMessage call
  std::deque<TMessage> queue;                            // pending messages, oldest first
  std::vector<std::pair<uint64_t, TMessage>> scheduled;  // not yet arrived, by arrival time
  int screenWidth = 1024;
  int screenHeight = 768;
  int workAreaWidth = 1024;
  int workAreaHeight = 768;
  int windowScale = 1;        // as last set; windows here record their client size only
  bool cursorVisible = true;  // as last set
  std::vector<std::pair<uint64_t, bool>> cursorChanges;  // when it was shown (true) or hidden
  TFrameExtents frame;  // the frame that windows created from now on get
  std::vector<THeadlessMessageBox> messageBoxes;
  std::vector<std::string> clipboard;  // every text put on the clipboard, oldest first
  // False: reports are recorded and need no answer. True: the application shows its own box
  // and waits in its modal loop for the messages the test schedules.
  bool modalBoxes = false;
  // Called with the owner of every window created from now on, so that a test can address
  // messages to a window (a box) that does not exist yet when it schedules them.
  std::function<void(TWindow& owner, THeadlessWindow& window)> onWindowCreated;

 private:
  void Arrive();
};

// Installs a fresh headless backend in Application and returns it, for tests.
THeadlessBackend& UseHeadlessBackend();

}  // namespace platform
