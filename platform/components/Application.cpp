/*
 * Holds the application's message loop together with its defaults. Each TWindow registers itself
 * in a set of live windows, so a queued message for a destroyed window is dropped when dispatched.
 * ProcessMessages drains the backend's queue through DispatchMessage, which first updates the key
 * table. Handlers therefore see KeyHeld, KeyRepeating and KeyWithAlt as of their own message.
 * Errors from handlers are reported and stop there. The free functions forward to the backend of
 * the global Application.
 */
#include "platform/components/Application.h"

#include <algorithm>
#include <unordered_set>

#include "platform/files/ProgramFile.h"

namespace platform {

namespace {

// Windows alive now. A function-level static, so that it outlives every window that uses it.
std::unordered_set<const TWindow*>& LiveWindows() {
  static std::unordered_set<const TWindow*> windows;
  return windows;
}

// The default native window accepts every call and shows nothing, for backends that have no
// display.
class TNullWindow : public TNativeWindow {
 public:
  void SetBounds(int, int, int, int) override {}
  TFrameExtents Frame() const override { return {}; }
  void SetCaption(const std::string&) override {}
  void SetStyle(bool, bool) override {}
  void SetIcon(const TBitmap&) override {}
  void SetVisible(bool) override {}
  void Present(const TBitmap&) override {}
};

}  // namespace

TWindow::TWindow() {
  LiveWindows().insert(this);
}

TWindow::~TWindow() {
  LiveWindows().erase(this);
}

std::unique_ptr<TNativeWindow> TBackend::CreateNativeWindow(TWindow&) {
  return std::make_unique<TNullWindow>();
}

bool TBackend::ShowMessageBox(const std::string&, const std::string&, TNativeWindow*) {
  return false;
}

TApplication Application;

void TApplication::Initialize(const std::function<std::unique_ptr<TBackend>()>& makeBackend) {
  try {
    SetBackend(makeBackend());
  } catch (const std::exception& error) {
    StartupFailed(error);
  }
}

void TApplication::SetBackend(std::unique_ptr<TBackend> backend) {
  backend_ = std::move(backend);
  // A new backend starts with no key held and no quit pending.
  std::fill(keysDown_.begin(), keysDown_.end(), false);
  keyRepeating_ = false;
  keyWithAlt_ = false;
  terminated_ = false;
  startupFailed_ = false;
}

void TApplication::StartupFailed(const std::exception& error) {
  startupFailed_ = true;
  ShowException(error);
}

void TApplication::ProcessMessages() {
  TMessage message;
  while (backend_->PeekMessage(message)) DispatchMessage(message);
  // Forms are repainted once, after the whole queue has been drained, rather than after each
  // message.
  UpdateForms();
}

void TApplication::WaitMessage(uint64_t timeoutMs) {
  // Repainting comes before waiting, so the screen is current for however long the wait lasts.
  UpdateForms();
  backend_->WaitMessage(timeoutMs);
}

void TApplication::TrackKey(const TMessage& message) {
  const bool down = message.Msg == WM_KEYDOWN || message.Msg == WM_SYSKEYDOWN;
  const bool up = message.Msg == WM_KEYUP || message.Msg == WM_SYSKEYUP;
  if (!down && !up) return;
  // Only the low byte of WParam is used, to index the 256-entry table.
  const std::size_t key = message.WParam & 0xFF;
  // This reads the old state before it is updated. For example, a second WM_KEYDOWN for a key
  // still down gives true, while the first gives false.
  keyRepeating_ = down && keysDown_[key];
  keyWithAlt_ = message.Msg == WM_SYSKEYDOWN || message.Msg == WM_SYSKEYUP;
  keysDown_[key] = down;
}

bool TApplication::KeyHeld(uint16_t virtualKey) const {
  return keysDown_[virtualKey & 0xFF];
}

void TApplication::DispatchMessage(TMessage& message) {
  // Key state is tracked before anything else, WM_QUIT included, so every message updates it.
  TrackKey(message);
  if (message.Msg == WM_QUIT) {
    terminated_ = true;
    return;
  }
  if (message.Target == nullptr || !LiveWindows().contains(message.Target)) return;
  try {
    message.Target->WndProc(message);
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    // Anything that is not a std::exception is reported as "unknown error".
    ShowException(std::runtime_error("unknown error"));
  }
}

void TApplication::Terminate() {
  // terminated_ becomes true only when this WM_QUIT is taken from the queue and dispatched.
  backend_->PostMessage(TMessage{WM_QUIT, 0, 0, nullptr});
}

uint64_t timeGetTime() {
  return Application.Backend().Ticks();
}

void Beep() {
  Application.Backend().Beep();
}

bool PostMessage(TWindow* window, uint32_t msg, uint64_t wParam, int64_t lParam) {
  Application.Backend().PostMessage(TMessage{msg, wParam, lParam, window});
  // Posting cannot fail here, so the result is always true.
  return true;
}

}  // namespace platform
