#include "platform/midi/Limiter.h"

#include <algorithm>
#include <cmath>

namespace platform {

TLimiter::TLimiter(int sampleRate, float ceiling, double releaseSeconds)
    : ceiling_(ceiling),
      releaseFactor_(static_cast<float>(std::exp(-1.0 / (releaseSeconds * sampleRate)))) {}

void TLimiter::Process(float* samples, int frames) {
  for (int i = 0; i < frames; ++i) {
    float& left = samples[2 * i];
    float& right = samples[2 * i + 1];
    const float peak = std::max(std::fabs(left), std::fabs(right));
    envelope_ = std::max(peak, envelope_ * releaseFactor_);
    if (envelope_ > ceiling_) {
      // The envelope is never below this frame's peak, so the result stays within the ceiling.
      const float gain = ceiling_ / envelope_;
      left *= gain;
      right *= gain;
    }
  }
}

}  // namespace platform
