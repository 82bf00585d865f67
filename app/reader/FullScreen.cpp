/*
 * Full screen is kept by the form; Set and PointerMoved stamp when the pointer last moved, Tick
 * hides the pointer once 3000 ms have passed, and ShowPointer brings it back only if hidden.
 */
#include "app/reader/FullScreen.h"

#include "platform/components/Forms.h"

bool TFullScreen::Set(bool on, uint64_t now) {
  // Asking for the state already held changes nothing and returns false.
  if (on == form_.FullScreen()) return false;
  form_.SetFullScreen(on);
  if (on) {
    pointerMoved_ = now;
  } else {
    ShowPointer();
  }
  return on;
}

void TFullScreen::PointerMoved(uint64_t now) {
  pointerMoved_ = now;
  ShowPointer();
}

void TFullScreen::Tick(uint64_t now) {
  // The system may have left full screen by itself (a browser's Escape).
  if (!form_.FullScreen()) {
    ShowPointer();
    return;
  }
  if (!pointerHidden_ && now - pointerMoved_ >= kPointerRestMs) {
    pointerHidden_ = true;
    platform::Screen.SetCursor(platform::TCursor::crNone);
  }
}

void TFullScreen::ShowPointer() {
  if (!pointerHidden_) return;
  pointerHidden_ = false;
  platform::Screen.SetCursor(platform::TCursor::crDefault);
}
