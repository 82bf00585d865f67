#include "app/reader/ReadingPace.h"

#include <algorithm>

namespace {

// A gap between frames longer than this is time no frame could be drawn (an error report open,
// the window being dragged); it counts only this much toward a pause.
constexpr int64_t kLongestFrame = 250;

}  // namespace

bool TReadingPace::Skipping() const {
  return !ended_ && (toggled_ || (held_ && !heldStopped_));
}

TPaceMode TReadingPace::Mode() const {
  if (Skipping()) return SkipsUnread() ? TPaceMode::SkipUnread : TPaceMode::Skip;
  return auto_ && !ended_ ? TPaceMode::Auto : TPaceMode::None;
}

void TReadingPace::Changed(bool wasSkipping) {
  if (!wasSkipping && Skipping()) passed_.assign(passed_.size(), false);
}

void TReadingPace::ToggleSkip(bool unreadToo) {
  const bool was = Skipping();
  if (toggled_) {
    toggled_ = false;
    // Letting go of a toggle also ends what Ctrl, still held, was doing.
    heldStopped_ = held_;
  } else {
    toggled_ = true;
    toggledUnread_ = unreadToo;
  }
  Changed(was);
}

void TReadingPace::HoldSkip(bool held) {
  const bool was = Skipping();
  if (held && !held_) heldStopped_ = false;
  held_ = held;
  Changed(was);
}

void TReadingPace::StopSkip() {
  toggled_ = false;
  heldStopped_ = held_;
}

void TReadingPace::ToggleAuto() {
  auto_ = !auto_;
  waited_ = 0;
}

void TReadingPace::LineShown(int32_t line, int32_t characters, bool stepped, bool readBefore) {
  waited_ = 0;
  pause_ = int64_t{delay_.BaseMs} + int64_t{delay_.PerCharacterMs} * std::max(characters, 0);
  if (!Skipping() || !stepped || line < 0) return;
  if (!readBefore && !SkipsUnread()) {
    StopSkip();
    return;
  }
  const auto index = static_cast<std::size_t>(line);
  if (index >= passed_.size()) passed_.resize(index + 1);
  if (passed_[index]) {
    // Round once: from here on the story only repeats what this run has shown.
    StopSkip();
    return;
  }
  passed_[index] = true;
}

void TReadingPace::Failed() {
  StopSkip();
  waited_ = 0;
}

void TReadingPace::Ended() {
  ended_ = true;
}

bool TReadingPace::Due(uint64_t now) {
  const int64_t gap = framed_ && now >= lastFrame_
                          ? std::min<int64_t>(int64_t(now - lastFrame_), kLongestFrame)
                          : 0;
  lastFrame_ = now;
  framed_ = true;
  if (ended_) return false;
  if (Skipping()) return true;
  if (!auto_) return false;
  waited_ += gap;
  if (waited_ < pause_) return false;
  // Waits afresh even when reading on shows no new line.
  waited_ = 0;
  return true;
}
