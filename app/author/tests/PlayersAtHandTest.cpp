// Where --bundle finds its players: an installed copy's data folder, or, for the program the
// build made, the source tree's web and Windows builds; never the sources for an installed copy.

#include "app/author/PlayersAtHand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files/ProgramFile.h"

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

void MakeWebPlayer(const fs::path& folder) {
  for (const char* file : {"index.html", "morvi.js", "morvi.wasm", "morvi.data"}) {
    Touch(folder / file);
  }
}

TEST(PlayersAtHandTest, InstalledOrBuiltHereNeverTheSourcesOfAnInstalledCopy) {
  const fs::path top = fs::temp_directory_path() / "morvi-players-at-hand";
  fs::remove_all(top);
  const fs::path prefix = top / "usr", source = top / "src", build = source / "build";
  Touch(prefix / "bin/morvi");
  Touch(build / "morvi");
  MakeWebPlayer(source / "build-web/site");
  Touch(source / "build-windows/zip/morvi-1.2.3/morvi.exe");

  // The build tree's program takes the source tree's players.
  TPlayersAtHand built = FindPlayers(build / "morvi", build, source, "1.2.3");
  EXPECT_EQ(built.Web, source / "build-web/site");
  EXPECT_EQ(built.Windows, source / "build-windows/zip/morvi-1.2.3");
  // Another version's Windows build is not taken.
  EXPECT_FALSE(FindPlayers(build / "morvi", build, source, "1.2.4").Windows);

  // An installed copy does not reach into the sources, even when told of them.
  TPlayersAtHand installed = FindPlayers(prefix / "bin/morvi", build, source, "1.2.3");
  EXPECT_FALSE(installed.Web);
  EXPECT_FALSE(installed.Windows);
  // Its own web player (share/morvi/web; beside morvi.exe on Windows) is taken once it has all
  // of it.
  const fs::path web =
      fs::weakly_canonical(platform::ProgramDataFolder(prefix / "bin/morvi") / "web");
  Touch(web / "index.html");
  EXPECT_FALSE(FindPlayers(prefix / "bin/morvi", {}, {}, "1.2.3").Web) << "a page alone";
  MakeWebPlayer(web);
  EXPECT_EQ(FindPlayers(prefix / "bin/morvi", {}, {}, "1.2.3").Web, web);
  fs::remove_all(top);
}

}  // namespace
