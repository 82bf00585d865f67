/*
 * Implements the headless backend. Its windows store whatever they are told and copy each
 * presented picture into their screen bitmap, counting the presents. The backend keeps a fake
 * clock, a queue of arrived messages and a list of scheduled ones. Arrive moves every scheduled
 * message whose time has come into the queue, and both PeekMessage and WaitMessage call it first.
 */
#include "platform/components/HeadlessBackend.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace platform {

void THeadlessWindow::SetBounds(int newLeft, int newTop, int newClientWidth, int newClientHeight) {
  left = newLeft;
  top = newTop;
  clientWidth = newClientWidth;
  clientHeight = newClientHeight;
}

void THeadlessWindow::SetStyle(bool isBordered, bool isResizable) {
  bordered = isBordered;
  resizable = isResizable;
}

void THeadlessWindow::SetIcon(const TBitmap& icon) {
  iconWidth = icon.Width();
  iconHeight = icon.Height();
}

void THeadlessWindow::Present(const TBitmap& image) {
  ++presents;
  screen.SetSize(image.Width(), image.Height());
  screen.Canvas().CopyFrom(0, 0, image.Width(), image.Height(), image.Canvas(), 0, 0);
}

void THeadlessWindow::PresentArea(const TBitmap& image, int areaLeft, int areaTop, int width,
                                  int height) {
  // When the screen's size differs from the picture's, an area copy would leave them mismatched,
  // so the whole picture is presented and counted as a whole present, not an area.
  if (screen.Width() != image.Width() || screen.Height() != image.Height()) {
    Present(image);
    return;
  }
  ++presents;
  ++areaPresents;
  screen.Canvas().CopyFrom(areaLeft, areaTop, width, height, image.Canvas(), areaLeft, areaTop);
}

uint64_t THeadlessBackend::Ticks() {
  return now;
}

void THeadlessBackend::Arrive() {
  // Stable by arrival time, so messages scheduled for the same moment keep their order.
  std::stable_sort(scheduled.begin(), scheduled.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // After the sort the due messages form a prefix; they are queued in order and only that prefix
  // is erased.
  auto due = scheduled.begin();
  while (due != scheduled.end() && due->first <= now) queue.push_back((due++)->second);
  scheduled.erase(scheduled.begin(), due);
}

bool THeadlessBackend::PeekMessage(TMessage& message) {
  Arrive();
  if (queue.empty()) return false;
  message = queue.front();
  queue.pop_front();
  return true;
}

void THeadlessBackend::WaitMessage(uint64_t timeoutMs) {
  waits.push_back(timeoutMs);
  Arrive();
  if (!queue.empty()) return;
  if (timeoutMs == INFINITE && scheduled.empty()) {
    throw std::logic_error("headless wait without limit and with no message scheduled");
  }
  // Saturating, so that a long timeout cannot wrap the clock around.
  uint64_t until = timeoutMs > INFINITE - now ? INFINITE : now + timeoutMs;
  // The clock stops at the earliest scheduled arrival if it comes before the timeout: with now
  // 100, a timeout of 50 and a message due at 120, until becomes 120 and the final Arrive queues
  // it.
  for (const auto& s : scheduled) until = std::min(until, s.first);
  now = std::max(now, until);
  Arrive();
}

void THeadlessBackend::PostMessage(const TMessage& message) {
  // The quit is counted and still queued, so the message loop also sees it.
  if (message.Msg == WM_QUIT) ++quitRequests;
  queue.push_back(message);
}

std::unique_ptr<TNativeWindow> THeadlessBackend::CreateNativeWindow(TWindow& owner) {
  // Each window gets a copy of the current frame, so a later change to frame reaches only windows
  // created afterwards.
  auto window = std::make_unique<THeadlessWindow>(frame);
  if (onWindowCreated) onWindowCreated(owner, *window);
  return window;
}

bool THeadlessBackend::ShowMessageBox(const std::string& title, const std::string& text,
                                      TNativeWindow* parent) {
  messageBoxes.push_back(THeadlessMessageBox{title, text, parent});
  // True tells ShowException that the report was handled, so it returns without building its own
  // box.
  return !modalBoxes;
}

void THeadlessBackend::Schedule(uint64_t at, const TMessage& message) {
  scheduled.emplace_back(at, message);
}

void THeadlessBackend::ScheduleDrop(uint64_t at, TWindow* target, TDroppedItems items) {
  // The items are registered now and only their handle travels in WParam until the message
  // arrives.
  Schedule(at, TMessage{WM_DROPFILES, RegisterDroppedItems(std::move(items)), 0, target});
}

THeadlessBackend& UseHeadlessBackend() {
  auto backend = std::make_unique<THeadlessBackend>();
  // The reference is taken before the move, since the unique_ptr is empty afterwards and
  // Application owns the backend.
  THeadlessBackend& ref = *backend;
  Application.SetBackend(std::move(backend));
  return ref;
}

std::unique_ptr<TBackend> MakeStartingBackend() {
  return std::make_unique<THeadlessBackend>();
}

}  // namespace platform
