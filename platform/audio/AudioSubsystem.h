#pragma once
// SDL's audio subsystem, started and quit in pairs by the music outputs. The window layer starts
// video separately, and the beep starts audio too, perhaps while the music is being set up on a
// thread of its own: both hold SdlAudioSubsystemLock meanwhile.

#include <SDL.h>

#include <mutex>

namespace platform {

// Held while SDL's audio subsystem is started or quit: the music may be set up on a thread of
// its own while the window's thread starts audio for a beep.
std::mutex& SdlAudioSubsystemLock();

// Keeps the sound library below SDL from writing its own lines to stderr, where the player says
// in one line of its own why there is no sound: on Linux, ALSA writes some eight lines for each
// device it cannot open (on a machine without a sound card, say). Done once, before SDL starts
// audio; nothing on Windows.
void QuietSoundLibrary();

class TAudioSubsystem {
 public:
  TAudioSubsystem() {
    std::lock_guard<std::mutex> lock(SdlAudioSubsystemLock());
    QuietSoundLibrary();
    started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  ~TAudioSubsystem() {
    std::lock_guard<std::mutex> lock(SdlAudioSubsystemLock());
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  TAudioSubsystem(const TAudioSubsystem&) = delete;
  TAudioSubsystem& operator=(const TAudioSubsystem&) = delete;
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

}  // namespace platform
