#include "platform/files/FileWatchKernel.h"

namespace platform {

// Windows' files are polled: for the handful of files a story names, comparing their times and
// sizes with the frame costs next to nothing, and it sees every way of changing them alike.
std::unique_ptr<TFileWatchKernel> MakeFileWatchKernel() {
  return nullptr;
}

}  // namespace platform
