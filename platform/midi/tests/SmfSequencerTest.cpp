// The audio thread's walk through a piece, with a sink that writes down what reaches it and at
// which frame of the output: the pace, the loop, and the work done in one call.

#include "platform/midi/SmfSequencer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace platform;

constexpr int kRate = 44100;

struct TSent {
  uint64_t frame;  // of the output, counted over every call
  uint8_t key;
  bool operator==(const TSent&) const = default;
};
void PrintTo(const TSent& s, std::ostream* out) {
  *out << "{frame " << s.frame << ", key " << int(s.key) << "}";
}

class TRecordingSink : public TSmfSink {
 public:
  void Send(const TSmfEvent& event, const TSmfPiece&) override {
    sent.push_back({now, event.Data1});
  }
  void Restart() override { restarts.push_back(now); }

  uint64_t now = 0;
  std::vector<TSent> sent;
  std::vector<uint64_t> restarts;
};

// A piece of note-ons, key k at the time given for it, lasting LengthMicros.
std::shared_ptr<const TSmfPiece> Piece(const std::vector<uint64_t>& micros, uint64_t lengthMicros) {
  auto piece = std::make_shared<TSmfPiece>();
  for (std::size_t k = 0; k < micros.size(); ++k) {
    piece->Events.push_back({micros[k], 0x90, static_cast<uint8_t>(k % 128), 100, 0});
  }
  piece->LengthMicros = lengthMicros;
  return piece;
}

// Runs the sequencer over Frames frames of output in calls of CallFrames, as the audio callback
// does, and checks that every call accounts for its frames exactly.
void Play(TSmfSequencer& sequencer, TRecordingSink& sink, uint64_t frames, int callFrames) {
  for (uint64_t played = 0; played < frames; played += static_cast<uint64_t>(callFrames)) {
    for (int done = 0; done < callFrames;) {
      const int stretch = sequencer.Step(callFrames - done, sink);
      ASSERT_GE(stretch, 1);
      ASSERT_LE(stretch, callFrames - done);
      done += stretch;
      sink.now += static_cast<uint64_t>(stretch);
    }
  }
}

TEST(SmfSequencer, SendsEachEventAtTheFirstBlockStartAtOrAfterItsTime) {
  // 1 ms is frame 44.1, sent at frame 64; 10 ms is frame 441, sent at 448; 0 at 0.
  TSmfSequencer sequencer(Piece({0, 1000, 10000}, 20000), false, kRate);
  TRecordingSink sink;
  Play(sequencer, sink, 2048, 1024);
  EXPECT_EQ(sink.sent, (std::vector<TSent>{{0, 0}, {64, 1}, {448, 2}}));
  EXPECT_TRUE(sequencer.Finished());
  EXPECT_TRUE(sink.restarts.empty());
}

TEST(SmfSequencer, CallsOfAnyLengthSendTheSameAtTheSameFrames) {
  const auto piece = Piece({0, 1000, 10000, 15000, 15001}, 20000);
  TSmfSequencer whole(piece, true, kRate);
  TRecordingSink wholeSink;
  // 441 calls of 1024 frames and 1024 calls of 441: the same ten seconds of output.
  Play(whole, wholeSink, 441 * 1024, 1024);
  TSmfSequencer odd(piece, true, kRate);
  TRecordingSink oddSink;
  Play(odd, oddSink, 441 * 1024, 441);
  EXPECT_EQ(oddSink.sent, wholeSink.sent);
  EXPECT_EQ(oddSink.restarts, wholeSink.restarts);
}

TEST(SmfSequencer, SendsAtMostSixtyFourEventsABlock) {
  // 200 events at the start go out in four blocks: 64, 64, 64 and 8.
  TSmfSequencer sequencer(Piece(std::vector<uint64_t>(200, 0), 100000), false, kRate);
  TRecordingSink sink;
  Play(sequencer, sink, 1024, 1024);
  ASSERT_EQ(sink.sent.size(), 200u);
  for (std::size_t i = 0; i < sink.sent.size(); ++i) {
    EXPECT_EQ(sink.sent[i].frame, 64 * (i / 64)) << "event " << i;
  }
}

TEST(SmfSequencer, LoopingPieceStartsAgainFromItsStartAtItsLength) {
  // 100 ms long: 4410 frames. The second round sends its events 4410 frames later than the first,
  // each at the first block start of its own round.
  TSmfSequencer sequencer(Piece({0, 50000}, 100000), true, kRate);
  TRecordingSink sink;
  Play(sequencer, sink, 9 * 1024, 1024);
  EXPECT_EQ(sink.restarts, (std::vector<uint64_t>{4410, 8820}));
  EXPECT_EQ(sink.sent, (std::vector<TSent>{{0, 0}, {2240, 1}, {4410, 0}, {6650, 1}, {8820, 0}}));
  EXPECT_FALSE(sequencer.Finished());
}

TEST(SmfSequencer, PieceThatLastsNoTimePlaysOnceEvenWhenLooped) {
  TSmfSequencer sequencer(Piece({0, 0, 0}, 0), true, kRate);
  TRecordingSink sink;
  Play(sequencer, sink, 4096, 1024);
  EXPECT_EQ(sink.sent.size(), 3u);
  EXPECT_TRUE(sink.restarts.empty());
  EXPECT_TRUE(sequencer.Finished());
}

TEST(SmfSequencer, RoundHeldBackByThePaceIsPlayedWholeBeforeTheNextBegins) {
  // 300 events at the last instant of a 1 ms piece need five blocks; the round ends after them.
  std::vector<uint64_t> micros(300, 1000);
  TSmfSequencer sequencer(Piece(micros, 1000), true, kRate);
  TRecordingSink sink;
  Play(sequencer, sink, 1024, 1024);
  ASSERT_GE(sink.sent.size(), 300u);
  EXPECT_EQ(sink.sent[299].frame, 64 + 4 * 64);
  ASSERT_FALSE(sink.restarts.empty());
  EXPECT_GE(sink.restarts.front(), sink.sent[299].frame);
}

TEST(SmfSequencer, EmptyPieceRendersSilenceToItsEndAndLoops) {
  TSmfSequencer sequencer(Piece({}, 10000), true, kRate);
  TRecordingSink sink;
  Play(sequencer, sink, 1024, 1024);
  EXPECT_TRUE(sink.sent.empty());
  EXPECT_EQ(sink.restarts, (std::vector<uint64_t>{441, 882}));
}

}  // namespace
