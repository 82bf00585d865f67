#include "app/StoryFolder.h"

#include <system_error>

#include "platform/common/Errors.h"
#include "platform/files/FileNames.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Paths.h"
#include "platform/files/StoryArchive.h"
#include "platform/files/StoryArchiveFile.h"
#include "platform/files/Utf8Path.h"
#include "platform/files/WorkingFolder.h"
#include "platform/text/Cp932.h"
#include "script/StoryFiles.h"

namespace fs = std::filesystem;

std::optional<fs::path> StoryFileIn(const fs::path& folder) {
  // Names are looked up the way the engine opens them, relative to the working folder.
  try {
    platform::TWorkingFolder back;
    platform::TWorkingFolder::Enter(folder);
    const platform::TResolvedName story = platform::ResolveFileName(kStoryFile);
    if (story.Match == platform::TNameMatch::Missing) return std::nullopt;
    return platform::AbsolutePath(story.Path);
  } catch (const std::exception&) {
    return std::nullopt;  // a folder that cannot be entered holds no story the player could read
  }
}

std::optional<fs::path> StoryFolderOf(const fs::path& path) {
  const auto found = platform::AbsolutePath(path);
  if (!found) return std::nullopt;
  // "dat/" (as shell completion writes it) names what "dat" names.
  fs::path absolute = *found;
  while (!absolute.has_filename() && absolute.has_relative_path())
    absolute = absolute.parent_path();
  if (platform::KindOfPath(absolute) == platform::TPathKind::Folder) {
    if (StoryFileIn(absolute)) return absolute;
    // The dat folder of a story: its parent holds a story whose file lies in it.
    const fs::path parent = absolute.parent_path();
    const auto story = StoryFileIn(parent);
    if (story && platform::SameFile(story->parent_path(), absolute)) return parent;
    return std::nullopt;
  }
  // The story file itself, in its story's dat folder.
  const fs::path parent = absolute.parent_path().parent_path();
  const auto story = StoryFileIn(parent);
  if (story && platform::SameFile(*story, absolute)) return parent;
  return std::nullopt;
}

bool IsStoryArchive(const fs::path& path) {
  return platform::IsArchiveName(platform::Utf8FromPath(path)) &&
         platform::KindOfPath(path) != platform::TPathKind::Folder;
}

void EnterStoryArchive(const fs::path& path) {
  // Kept by its absolute path: the working folder of the file system may change meanwhile.
  const fs::path absolute = platform::AbsolutePath(path).value_or(path);
  auto archive = platform::OpenStoryArchive(platform::Utf8FromPath(absolute));
  platform::TWorkingFolder back;
  const auto holdsStory = [] {
    return platform::ResolveFileName(kStoryFile).Match != platform::TNameMatch::Missing;
  };
  platform::TWorkingFolder::EnterArchive(archive, "");
  if (!holdsStory()) {
    const std::vector<std::string> top = platform::FolderEntries("");
    if (top.size() == 1 && platform::ExistsAsWritten(top.front(), true)) {
      platform::TWorkingFolder::EnterArchive(archive, top.front());
    }
  }
  if (!holdsStory()) {
    throw platform::EInOutError(
        "the story's zip \"" + platform::Utf8ToCp932(platform::Utf8FromPath(absolute)) +
        "\" holds no story: a story's zip holds dat/story.txt at its top, or in the one folder "
        "at its top");
  }
  back.Keep();
}
