/*
 * Paces a finished piece against rendered frames. Each Step call sends the events due at a block
 * boundary, at most kEventsPerBlock of them. It then says how many frames may be rendered before
 * the next boundary with work or the round's end, where a looping sequencer restarts from frame
 * zero.
 */
#include "platform/midi/SmfSequencer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

TSmfSequencer::TSmfSequencer(std::shared_ptr<const TSmfPiece> piece, bool loop, int sampleRate)
    : piece_(std::move(piece)), framesPerMicro_(sampleRate / 1e6) {
  lengthFrames_ =
      static_cast<uint64_t>(std::ceil(static_cast<double>(piece_->LengthMicros) * framesPerMicro_));
  loop_ = loop && lengthFrames_ > 0;
}

double TSmfSequencer::FrameOf(const TSmfEvent& event) const {
  return static_cast<double>(event.Micros) * framesPerMicro_;
}

int TSmfSequencer::Step(int limit, TSmfSink& sink) {
  const auto& events = piece_->Events;
  for (;;) {
    if (finished_) return limit;
    // sentAt_ keeps one boundary from being served twice; resetting it to UINT64_MAX on restart
    // lets frame 0 be served again.
    if (position_ % kFramesPerBlock == 0 && sentAt_ != position_) {
      sentAt_ = position_;
      const auto now = static_cast<double>(position_);
      for (int sent = 0;
           sent < kEventsPerBlock && next_ < events.size() && FrameOf(events[next_]) <= now;
           ++sent) {
        sink.Send(events[next_++], *piece_);
      }
    }
    // A round ends once its time is up and every event has been sent; events held back by the
    // pace are sent first, so that a round always plays whole.
    if (next_ < events.size() || position_ < lengthFrames_) break;
    if (!loop_) {
      finished_ = true;
      return limit;
    }
    sink.Restart();
    position_ = 0;
    next_ = 0;
    sentAt_ = UINT64_MAX;
  }

  uint64_t until = lengthFrames_;
  if (next_ < events.size()) {
    // Events go out only on boundaries: at 64 frames a block, an event at frame 130 waits for
    // frame 192. One held back whose boundary has passed waits for the next (128 from position
    // 70), so each call advances.
    const auto due = static_cast<uint64_t>(std::ceil(FrameOf(events[next_]) / kFramesPerBlock));
    until =
        std::max(due * kFramesPerBlock, position_ - position_ % kFramesPerBlock + kFramesPerBlock);
  }
  const int frames =
      static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(limit), until - position_));
  position_ += static_cast<uint64_t>(frames);
  return frames;
}

}  // namespace platform
