#pragma once
// Keeps the music's peaks below full scale. A synthesizer adds its voices up, so a dense chord can
// reach several times full scale, which a sound card clips into harsh distortion. The limiter
// lowers the gain at once when a peak would pass its ceiling and lets it recover slowly, so
// ordinary music, which stays below the ceiling, passes unchanged.

namespace platform {

class TLimiter {
 public:
  // Ceiling: the largest magnitude let through. Release: seconds for the gain to recover most of
  // the way after a peak.
  TLimiter(int sampleRate, float ceiling = 0.98f, double releaseSeconds = 0.25);

  // Interleaved stereo, in place.
  void Process(float* samples, int frames);

  // Forgets past peaks, as at the start of a new piece.
  void Reset() { envelope_ = 0; }

 private:
  float ceiling_;
  float releaseFactor_;  // per frame
  float envelope_ = 0;   // the peak the gain follows, decaying towards the signal's own level
};

}  // namespace platform
