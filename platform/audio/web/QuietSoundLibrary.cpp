// The browser's audio writes nothing to stderr of its own.

#include "platform/audio/AudioSubsystem.h"

namespace platform {

void QuietSoundLibrary() {}

}  // namespace platform
