#include "platform/files/FileWatchKernel.h"

namespace platform {

// The page's file system is in memory and changes only as the page itself writes it: there is
// no way of the system's own to be told of changes, and the files are polled.
std::unique_ptr<TFileWatchKernel> MakeFileWatchKernel() {
  return nullptr;
}

}  // namespace platform
