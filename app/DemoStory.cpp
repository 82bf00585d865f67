#include "app/DemoStory.h"

#include <system_error>

#include "app/StoryFolder.h"
#include "platform/Printable.h"
#include "platform/ProgramFile.h"
#include "platform/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

bool HoldsStory(const fs::path& folder) {
  return StoryFileIn(folder).has_value();
}

}  // namespace

std::optional<fs::path> FindDemoStory(const fs::path& program, const fs::path& buildTree,
                                      const fs::path& sourceDemo) {
  if (program.empty()) return std::nullopt;
  std::error_code error;
  const fs::path folder = program.parent_path();
  const fs::path installed =
      fs::weakly_canonical(platform::ProgramDataFolder(program) / "demo", error);
  if (!error && HoldsStory(installed)) return installed;
  // Only the program the build made: an installed copy never reaches back into the sources.
  if (!buildTree.empty() && fs::equivalent(folder, buildTree, error) && HoldsStory(sourceDemo)) {
    return sourceDemo;
  }
  return std::nullopt;
}

std::optional<fs::path> DemoInsteadOfNoStory(std::ostream& err) {
  std::error_code error;
  const fs::path here = fs::current_path(error);
  if (error || HoldsStory(here)) return std::nullopt;
#if defined(MORVI_BUILD_TREE) && defined(MORVI_SOURCE_DEMO)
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
