/*
 * Opens a story's zip from the file system: TInputFile reads it whole, a size over
 * Limits.ArchiveBytes is refused before any byte is read, and TStoryArchive::FromBytes checks the
 * bytes.
 */
#include "platform/files/StoryArchiveFile.h"

#include "platform/common/Errors.h"
#include "platform/files/InputFile.h"
#include "platform/text/Cp932.h"

namespace platform {

std::shared_ptr<const TStoryArchive> OpenStoryArchive(const std::string& nativePath,
                                                      const TArchiveLimits& limits) {
  const std::string shown = Utf8ToCp932(nativePath);
  TInputFile file(nativePath, {"cannot open the story's zip \"" + shown + "\": ",
                               "cannot read the story's zip \"" + shown + "\": "});
  if (file.Size() > limits.ArchiveBytes) {
    throw EInOutError("the story's zip \"" + shown + "\" is refused: it is " +
                      std::to_string(file.Size()) + " bytes; a story's zip may have at most " +
                      BytesInWords(limits.ArchiveBytes));
  }
  // FromBytes gets the UTF-8 path to name the zip, while the messages here show it in Shift-JIS.
  return TStoryArchive::FromBytes(file.ReadAll(), nativePath, limits);
}

}  // namespace platform
