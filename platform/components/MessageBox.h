#pragma once
// The error box: a small top-level window of our own drawing that holds a report until the user
// dismisses it, and the modal loop that serves it over the backend's message pump.
//
// While a box is open no other handler of the program runs (no frame pass, no story step), yet
// the program stays answerable: every window repaints what it last showed, and a quit request
// (SIGTERM and SIGINT arrive as one) or closing the main window ends the box and the program
// with it, through the program's normal teardown. The loop never blocks for longer than one
// bounded wait: Pump takes what is pending and returns, so a host that cannot wait (a frame
// callback) can drive it just as Run does.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/components/Application.h"
#include "platform/canvas/Bitmap.h"
#include "platform/components/Forms.h"

namespace platform {

enum class TBoxState {
  Open,
  Dismissed,  // Return, Escape, Space, a click on OK, or the box's window closed
  Quit,       // a quit request: the application has terminated
};

class TMessageBox : public TWindow {
 public:
  // Lays out and draws the box (Title as its caption, Text in Shift-JIS, wrapped) on a hidden
  // window of the application's backend, centred over Over when it is shown, else on the screen.
  TMessageBox(const std::string& title, const std::string& text, TForm* over);
  ~TMessageBox() override;

  void Show();
  // One pass of the modal loop: takes every pending message, repaints the windows that asked,
  // and returns the box's state; never waits. Once the box has ended it is hidden, and the
  // messages it held back for other windows are posted again in their order.
  TBoxState Pump();
  // Pumps until the box has ended, waiting for messages in between.
  TBoxState Run();
  TBoxState State() const { return state_; }

  void WndProc(TMessage& message) override;

  // The box as drawn, its OK button (client coordinates) and its text's lines, in UTF-8.
  const TBitmap& Image() const { return image_; }
  TRect Button() const { return button_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  TNativeWindow& NativeWindow() { return *native_; }

  // How long a wait of the loop may last: a signal that reaches another thread than the one
  // waiting does not wake it, so the loop looks again this often.
  static constexpr uint64_t kLongestWaitMs = 100;

 private:
  void Take(TMessage& message);
  void End(TBoxState state);
  void Draw();

  std::unique_ptr<TNativeWindow> native_;
  TBitmap image_;
  TRect button_;
  std::vector<std::string> lines_;
  std::vector<TMessage> heldBack_;  // for other windows, posted again when the box ends
  TBoxState state_ = TBoxState::Open;
  bool buttonPressed_ = false;
};

// Breaks UTF-8 Text into lines no wider than Width as Measure tells widths: at blanks where it
// can, between characters where a word alone is too wide (Japanese has no blanks). The blank
// a line breaks at is dropped; a line never ends up empty unless Text is.
std::vector<std::string> WrapText(const std::string& text, int64_t width,
                                  const std::function<int64_t(const std::string&)>& measure);

}  // namespace platform
