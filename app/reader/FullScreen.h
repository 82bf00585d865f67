#pragma once
// Full screen for the reader: the main window covers the display, and the pointer goes once it
// has rested a while over it, coming back as soon as it moves.

#include <cstdint>

#include "shell/ZelkForm.h"

class TFullScreen {
 public:
  explicit TFullScreen(TZelkForm& form) : form_(form) {}
  TFullScreen(const TFullScreen&) = delete;
  TFullScreen& operator=(const TFullScreen&) = delete;

  bool On() const { return form_.FullScreen(); }
  // Enters or leaves full screen; true when it entered (the pointer's rest is then timed).
  bool Set(bool on, uint64_t now);
  void PointerMoved(uint64_t now);
  // Called in the reader's frames: hides the pointer once it has rested long enough.
  void Tick(uint64_t now);
  // Brings the pointer back if it is hidden (when reading ends).
  void ShowPointer();

 private:
  // In full screen the pointer goes once it has rested this long.
  static constexpr uint64_t kPointerRestMs = 3000;

  TZelkForm& form_;
  uint64_t pointerMoved_ = 0;
  bool pointerHidden_ = false;
};
