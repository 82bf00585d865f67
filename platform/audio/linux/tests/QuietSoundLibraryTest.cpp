// ALSA's own error lines: a device that cannot be opened leaves stderr to the player.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/audio/AudioSubsystem.h"

namespace {

TEST(QuietSoundLibrary, AnAlsaDeviceThatCannotBeOpenedWritesNothingToStderr) {
  // A card no machine has: ALSA fails to open its default device, and says so at length.
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("ALSA_CARD", "morvi-no-such-card", 1);
  testing::internal::CaptureStderr();
  SDL_AudioDeviceID device = 0;
  bool started = false;
  {
    platform::TAudioSubsystem audio;
    started = audio.Started();
    if (started) {
      SDL_AudioSpec wanted{};
      wanted.freq = 22050;
      wanted.format = AUDIO_S16SYS;
      wanted.channels = 1;
      wanted.samples = 512;
      device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
      if (device != 0) SDL_CloseAudioDevice(device);
    }
  }
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("ALSA_CARD");
  unsetenv("SDL_AUDIODRIVER");
  if (!started) GTEST_SKIP() << "SDL has no ALSA driver here";
  EXPECT_EQ(device, 0u) << "the card that does not exist was opened";
  EXPECT_EQ(err, "");
}

}  // namespace
