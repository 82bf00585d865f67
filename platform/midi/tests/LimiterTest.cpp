// The output limiter on made-up signals, and the test of whether rendering keeps up.

#include "platform/midi/Limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/midi/RenderLoad.h"

namespace {

using platform::TLimiter;
using platform::TRenderLoad;

constexpr int kRate = 44100;

// Interleaved stereo: a 440 Hz sine of the given amplitude for the given seconds, appended.
void AppendSine(std::vector<float>& samples, float amplitude, double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  const std::size_t first = samples.size() / 2;
  for (std::size_t i = 0; i < frames; ++i) {
    const auto value =
        static_cast<float>(amplitude * std::sin(2 * M_PI * 440 * double(first + i) / kRate));
    samples.push_back(value);
    samples.push_back(-value);
  }
}

float Peak(const std::vector<float>& samples, double from, double to) {
  float peak = 0;
  for (auto i = static_cast<std::size_t>(from * kRate) * 2;
       i < static_cast<std::size_t>(to * kRate) * 2 && i < samples.size(); ++i) {
    peak = std::max(peak, std::fabs(samples[i]));
  }
  return peak;
}

TEST(Limiter, MusicBelowTheCeilingPassesUnchanged) {
  std::vector<float> samples;
  AppendSine(samples, 0.9f, 0.5);
  const std::vector<float> original = samples;
  TLimiter limiter(kRate);
  limiter.Process(samples.data(), static_cast<int>(samples.size() / 2));
  EXPECT_EQ(samples, original);
}

TEST(Limiter, DenseChordStaysBelowFullScaleAndTheLevelComesBack) {
  // Quiet music, then a chord at five times full scale, then quiet music again.
  std::vector<float> samples;
  AppendSine(samples, 0.3f, 0.5);
  AppendSine(samples, 5.0f, 0.5);
  AppendSine(samples, 0.3f, 2.0);
  TLimiter limiter(kRate);
  // In blocks of the audio callback's size, as the library calls it.
  for (std::size_t at = 0; at < samples.size() / 2; at += 1024) {
    const auto frames = static_cast<int>(std::min<std::size_t>(1024, samples.size() / 2 - at));
    limiter.Process(samples.data() + 2 * at, frames);
  }
  EXPECT_LE(Peak(samples, 0, 3), 0.98f + 1e-6f);
  EXPECT_GT(Peak(samples, 0.5, 1.0), 0.9f) << "the chord is still loud";
  EXPECT_NEAR(Peak(samples, 0, 0.5), 0.3f, 1e-4f) << "nothing changes before it";
  EXPECT_NEAR(Peak(samples, 2.5, 3.0), 0.3f, 0.01f) << "the level recovers after it";
}

TEST(RenderLoad, OnlyRenderingThatKeepsFallingBehindIsTooMuch) {
  const double block = 1024.0 / kRate;
  struct TCase {
    const char* name;
    double cpuShare;  // of each block's playing time
    int blocks;
    bool tooMuch;
  };
  const TCase cases[] = {
      {"ordinary music", 0.1, 100'000, false},
      {"just below the share allowed", 0.79, 100'000, false},
      {"twice as slow as real time, for half a second", 2.0, 20, false},
      {"twice as slow as real time, for two seconds", 2.0, 90, true},
      {"four times as slow, for half a second", 4.0, 20, true},
  };
  for (const TCase& c : cases) {
    TRenderLoad load;
    bool tooMuch = false;
    for (int i = 0; i < c.blocks && !tooMuch; ++i) tooMuch = load.Add(c.cpuShare * block, block);
    EXPECT_EQ(tooMuch, c.tooMuch) << c.name;
  }
  // A burst is forgotten once rendering is light again.
  TRenderLoad load;
  for (int i = 0; i < 20; ++i) load.Add(2.0 * block, block);
  for (int i = 0; i < 1000; ++i) load.Add(0.1 * block, block);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(load.Add(2.0 * block, block));
}

}  // namespace
