#pragma once
// Walks a piece in step with the audio output: which events are due at each point of the output,
// and where a looping piece starts again. It runs on the audio thread, inside the render
// callback, and does a bounded amount of work per call: at most kEventsPerBlock events at the
// start of each block of kFramesPerBlock frames, the pace ReadSmf checked the piece against.

#include <cstdint>
#include <memory>

#include "platform/midi/SmfPiece.h"

namespace platform {

// Where the events go.
class TSmfSink {
 public:
  virtual ~TSmfSink() = default;
  virtual void Send(const TSmfEvent& event, const TSmfPiece& piece) = 0;
  // A looping piece starts its next round: the synthesizer returns to the state a piece starts in.
  virtual void Restart() = 0;
};

class TSmfSequencer {
 public:
  // Loop: start again at the end. A piece that lasts no time plays once, since looping it would
  // start it again at the same instant without end.
  TSmfSequencer(std::shared_ptr<const TSmfPiece> piece, bool loop, int sampleRate);

  // Sends what is due at the current point and returns how many frames (1 to Limit) may be
  // rendered before anything else happens; the caller renders exactly that many.
  int Step(int limit, TSmfSink& sink);

  // The piece has played to its end and does not loop.
  bool Finished() const { return finished_; }

 private:
  double FrameOf(const TSmfEvent& event) const;

  std::shared_ptr<const TSmfPiece> piece_;
  bool loop_;
  double framesPerMicro_;
  uint64_t lengthFrames_;
  uint64_t position_ = 0;         // frames since the current round began
  std::size_t next_ = 0;          // the first event not yet sent in this round
  uint64_t sentAt_ = UINT64_MAX;  // the position whose block has had its events sent
  bool finished_ = false;
};

}  // namespace platform
