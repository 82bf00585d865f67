/*
 * Returns one process-wide mutex, created on first call, for SDL audio start and quit.
 */
#include "platform/audio/AudioSubsystem.h"

namespace platform {

std::mutex& SdlAudioSubsystemLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace platform
