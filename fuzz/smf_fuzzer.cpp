// MIDI bytes -> the reader of Standard MIDI Files and the walk the audio thread makes through the
// piece, without FluidSynth or an audio device, so that many inputs a second reach the parser.
//
// Checked: a piece comes out whole and ordered, or not at all with a reason; no event lies past
// the piece's end; system-exclusive indices hold; and the walk keeps the pace the reader checked
// against (never more than kEventsPerBlock events a block, every Step renders at least a frame),
// sends every event of a round before the next begins, and sends each event no later than
// kMaxLagSeconds after its time.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "fuzz/FuzzCommon.h"
#include "platform/midi/SmfPiece.h"
#include "platform/midi/SmfSequencer.h"

namespace {

using namespace platform;

constexpr int kRate = 44100;

class TCheckingSink : public TSmfSink {
 public:
  explicit TCheckingSink(const TSmfPiece& piece) : piece_(piece) {}

  void Send(const TSmfEvent& event, const TSmfPiece& piece) override {
    FUZZ_CHECK(&piece == &piece_);
    const auto index = static_cast<std::size_t>(&event - piece_.Events.data());
    FUZZ_CHECK(index == next_);  // in order, none skipped, none twice
    ++next_;
    // Blocks count from the start of the round.
    const uint64_t block = (frame_ - roundStart_) / kFramesPerBlock;
    if (block != block_) {
      block_ = block;
      inBlock_ = 0;
    }
    FUZZ_CHECK(++inBlock_ <= kEventsPerBlock);
    const double due = static_cast<double>(event.Micros) * kRate / 1e6;
    const double late = static_cast<double>(frame_ - roundStart_) - due;
    FUZZ_CHECK(late >= 0);
    FUZZ_CHECK(late <= kMaxLagSeconds * kRate + kFramesPerBlock);
  }

  void Restart() override {
    FUZZ_CHECK(next_ == piece_.Events.size());
    next_ = 0;
    roundStart_ = frame_;
    block_ = UINT64_MAX;
    ++restarts;
  }

  uint64_t frame_ = 0;
  int restarts = 0;

 private:
  const TSmfPiece& piece_;
  std::size_t next_ = 0;
  uint64_t roundStart_ = 0;
  uint64_t block_ = UINT64_MAX;
  int inBlock_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TSmfReading reading = ReadSmf(std::span<const uint8_t>(data, size), kRate);
  if (!reading.Problem.empty()) {
    FUZZ_CHECK(reading.Piece.Events.empty());
    return 0;
  }
  const TSmfPiece& piece = reading.Piece;
  FUZZ_CHECK(piece.Events.size() <= kMaxSmfEvents);
  FUZZ_CHECK(
      std::is_sorted(piece.Events.begin(), piece.Events.end(),
                     [](const TSmfEvent& a, const TSmfEvent& b) { return a.Micros < b.Micros; }));
  for (const TSmfEvent& event : piece.Events) {
    FUZZ_CHECK(event.Micros <= piece.LengthMicros);
    FUZZ_CHECK(event.Status >= 0x80 && event.Status <= 0xF0);
    FUZZ_CHECK(event.Data1 < 0x80 && event.Data2 < 0x80);
    if (event.Status == 0xF0) FUZZ_CHECK(event.Sysex < piece.SysexData.size());
  }

  // A few seconds of output, looped, in calls of the audio callback's size.
  auto shared = std::make_shared<const TSmfPiece>(piece);
  TSmfSequencer sequencer(shared, true, kRate);
  TCheckingSink sink(*shared);
  constexpr int kCall = 1024;
  for (int call = 0; call < 3 * kRate / kCall; ++call) {
    for (int done = 0; done < kCall;) {
      const int stretch = sequencer.Step(kCall - done, sink);
      FUZZ_CHECK(stretch >= 1 && stretch <= kCall - done);
      done += stretch;
      sink.frame_ += static_cast<uint64_t>(stretch);
    }
  }
  return 0;
}
