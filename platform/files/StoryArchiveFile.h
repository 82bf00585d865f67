#pragma once
// A story's zip read from its file.

#include <memory>
#include <string>

#include "platform/files/StoryArchive.h"

namespace platform {

// Reads the zip at NativePath whole (UTF-8; as TInputFile opens it, so an absolute path while a
// story's zip is mounted) and checks it
// (TStoryArchive::FromBytes). Raises EInOutError naming it when it cannot be read, is larger
// than Limits.ArchiveBytes (told from its size, before reading) or is refused.
std::shared_ptr<const TStoryArchive> OpenStoryArchive(const std::string& nativePath,
                                                      const TArchiveLimits& limits = {});

}  // namespace platform
