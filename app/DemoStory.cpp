/*
 * Finds a demo story to play when morvi starts in a folder with none. FindDemoStory prefers the
 * copy in the program's data folder. It falls back to the demo in the sources only for the program
 * the build itself made. DemoInsteadOfNoStory supplies the program and the build's paths, and
 * reports the swap on Err.
 */
#include "app/DemoStory.h"

#include <system_error>

#include "app/StoryFolder.h"
#include "platform/common/Printable.h"
#include "platform/files/Paths.h"
#include "platform/files/ProgramFile.h"
#include "platform/files/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

bool HoldsStory(const fs::path& folder) {
  return StoryFileIn(folder).has_value();
}

}  // namespace

std::optional<fs::path> FindDemoStory(const fs::path& program, const fs::path& buildTree,
                                      const fs::path& sourceDemo) {
  // With no path for the program there is no folder to look beside.
  if (program.empty()) return std::nullopt;
  const fs::path folder = program.parent_path();
  const auto installed =
      platform::WeaklyCanonicalPath(platform::ProgramDataFolder(program) / "demo");
  if (installed && HoldsStory(*installed)) return *installed;
  // Only the program the build made: an installed copy never reaches back into the sources.
  if (!buildTree.empty() && platform::SameFile(folder, buildTree) && HoldsStory(sourceDemo)) {
    return sourceDemo;
  }
  return std::nullopt;
}

std::optional<fs::path> DemoInsteadOfNoStory(std::ostream& err) {
  const auto working = platform::WorkingFolderPath();
  // A story in the working folder, or a working folder that cannot be found, means no demo is
  // looked for.
  if (!working || HoldsStory(*working)) return std::nullopt;
  const fs::path& here = *working;
#if defined(MORVI_BUILD_TREE) && defined(MORVI_SOURCE_DEMO)
  // Without both build macros these paths stay empty, and only the installed demo can be found.
  const fs::path buildTree = MORVI_BUILD_TREE, sourceDemo = MORVI_SOURCE_DEMO;
#else
  const fs::path buildTree, sourceDemo;
#endif
  const auto demo = FindDemoStory(platform::ProgramFile(), buildTree, sourceDemo);
  if (demo) {
    err << "morvi: no story in " << platform::Printable(platform::Utf8FromPath(here))
        << " (it has no dat/story.txt); playing the demo story in "
        << platform::Printable(platform::Utf8FromPath(*demo)) << '\n';
  }
  return demo;
}
