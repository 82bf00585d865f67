#include "app/reader/FullScreen.h"

#include "platform/components/Forms.h"

bool TFullScreen::Set(bool on, uint64_t now) {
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
  if (form_.FullScreen() && !pointerHidden_ && now - pointerMoved_ >= kPointerRestMs) {
    pointerHidden_ = true;
    platform::Screen.SetCursor(platform::TCursor::crNone);
  }
}

void TFullScreen::ShowPointer() {
  if (!pointerHidden_) return;
  pointerHidden_ = false;
  platform::Screen.SetCursor(platform::TCursor::crDefault);
}
