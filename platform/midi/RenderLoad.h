#pragma once
// Follows how much processor time the music takes on the audio thread. Rendering that keeps taking
// longer than the audio it makes cannot keep up on this machine: the sound breaks up, and the
// thread would use a whole core for nothing. The debt grows by what each callback takes beyond a
// share of its own playing time and shrinks when it takes less; past a second of debt, the piece
// is to be dropped. Short bursts (a piece starting, the machine busy for a moment) never add up
// to that.

namespace platform {

class TRenderLoad {
 public:
  static constexpr double kShare = 0.8;  // of the playing time, that rendering may take
  static constexpr double kMaxDebtSeconds = 1.0;

  // Counts one callback; true once the debt has passed the limit.
  bool Add(double cpuSeconds, double audioSeconds) {
    debt_ += cpuSeconds - kShare * audioSeconds;
    if (debt_ < 0) debt_ = 0;
    return debt_ > kMaxDebtSeconds;
  }

  void Reset() { debt_ = 0; }

 private:
  double debt_ = 0;
};

}  // namespace platform
