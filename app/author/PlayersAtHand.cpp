/*
 * Finds the players that --bundle copies. FindPlayers first looks in the data folder beside the
 * running program: its web subfolder, and the folder itself for the Windows player. Only a program
 * that runs from the build tree it was built in also looks in the source tree's web site and
 * Windows staging folders. Those fill only a player still missing. A folder counts as a player
 * only when every file Holds is given is there as a regular file. PlayersAtHand passes FindPlayers
 * the trees and version compiled in, or empty ones.
 */
#include "app/author/PlayersAtHand.h"

#include <string>

#include "platform/files/Paths.h"
#include "platform/files/ProgramFile.h"

namespace fs = std::filesystem;

namespace {

bool Holds(const fs::path& folder, std::initializer_list<const char*> files) {
  for (const char* file : files) {
    if (platform::KindOfPath(folder / file) != platform::TPathKind::File) return false;
  }
  return true;
}

bool IsWebPlayer(const fs::path& folder) {
  return Holds(folder, {"index.html", "morvi.js", "morvi.wasm", "morvi.data"});
}

bool IsWindowsPlayer(const fs::path& folder) {
  return Holds(folder, {"morvi.exe"});
}

}  // namespace

TPlayersAtHand FindPlayers(const fs::path& program, const fs::path& buildTree,
                           const fs::path& sourceTree, const std::string& version) {
  TPlayersAtHand players;
  if (program.empty()) return players;
  const fs::path named = platform::ProgramDataFolder(program);
  // A data folder whose real path cannot be worked out is used as named.
  const fs::path data = platform::WeaklyCanonicalPath(named).value_or(named);
  // Windows: the data folder is morvi.exe's own.
  if (IsWebPlayer(data / "web")) players.Web = data / "web";
  if (IsWindowsPlayer(data)) players.Windows = data;
  // An installed copy has no trees, or runs from elsewhere, so it stops here and never looks into
  // the sources.
  if (buildTree.empty() || sourceTree.empty() ||
      !platform::SameFile(program.parent_path(), buildTree)) {
    return players;
  }
  const fs::path site = sourceTree / "build-web" / "site";
  if (!players.Web && IsWebPlayer(site)) players.Web = site;
  const fs::path stage = sourceTree / "build-windows" / "zip" / ("morvi-" + version);
  if (!players.Windows && IsWindowsPlayer(stage)) players.Windows = stage;
  return players;
}

TPlayersAtHand PlayersAtHand() {
#if defined(MORVI_BUILD_TREE) && defined(MORVI_SOURCE_TREE)
  const fs::path buildTree = MORVI_BUILD_TREE, sourceTree = MORVI_SOURCE_TREE;
#else
  const fs::path buildTree, sourceTree;
#endif
#ifdef MORVI_VERSION
  const std::string version = MORVI_VERSION;
#else
  const std::string version;
#endif
  return FindPlayers(platform::ProgramFile(), buildTree, sourceTree, version);
}
