#include "platform/files/LastingState.h"

namespace platform {

// The disk keeps what was written (WriteFileAtomically has flushed it).
void StateFilesChanged() {}

}  // namespace platform
