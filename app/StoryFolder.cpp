#include "app/StoryFolder.h"

#include <system_error>

#include "platform/files/FileNames.h"
#include "platform/files/WorkingFolder.h"

namespace fs = std::filesystem;

std::optional<fs::path> StoryFileIn(const fs::path& folder) {
  // Names are looked up the way the engine opens them, relative to the working folder.
  try {
    platform::TWorkingFolder back;
    platform::TWorkingFolder::Enter(folder);
    const platform::TResolvedName story = platform::ResolveFileName("dat\\story.txt");
    if (story.Match == platform::TNameMatch::Missing) return std::nullopt;
    return fs::absolute(story.Path);
  } catch (const std::exception&) {
    return std::nullopt;  // a folder that cannot be entered holds no story the player could read
  }
}

std::optional<fs::path> StoryFolderOf(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return std::nullopt;
  if (fs::is_directory(absolute, error)) {
    if (StoryFileIn(absolute)) return absolute;
    // The dat folder of a story: its parent holds a story whose file lies in it.
    const fs::path parent = absolute.parent_path();
    const auto story = StoryFileIn(parent);
    if (story && fs::equivalent(story->parent_path(), absolute, error)) return parent;
    return std::nullopt;
  }
  // The story file itself, in its story's dat folder.
  const fs::path parent = absolute.parent_path().parent_path();
  const auto story = StoryFileIn(parent);
  if (story && fs::equivalent(*story, absolute, error)) return parent;
  return std::nullopt;
}
