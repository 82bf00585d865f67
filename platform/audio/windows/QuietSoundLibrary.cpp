// Windows' sound outputs write nothing to stderr of their own.

#include "platform/audio/AudioSubsystem.h"

namespace platform {

void QuietSoundLibrary() {}

}  // namespace platform
