#pragma once
// Where --bundle finds the players it puts beside a story: the web player (index.html,
// morvi.js, morvi.wasm, morvi.data and its licences) and the Windows player (morvi.exe with
// its fonts, MIDI patches and licences).
//
// An installed copy keeps them with its data (Linux: /usr/share/morvi/web, which the Debian
// package holds when the web build was made before packaging); morvi.exe on Windows is the
// Windows player itself. The program the build made also looks in the source tree it was built
// from: build-web/site (scripts/build-web) and build-windows/zip/morvi-VERSION
// (scripts/build-windows). An installed copy never reaches back into the sources.

#include <filesystem>
#include <optional>

struct TPlayersAtHand {
  std::optional<std::filesystem::path> Web;
  std::optional<std::filesystem::path> Windows;
};

// Program: the running program's file; BuildTree and SourceTree: the build tree that made it
// and its sources (empty for an installed copy); Version: the program's own.
TPlayersAtHand FindPlayers(const std::filesystem::path& program,
                           const std::filesystem::path& buildTree,
                           const std::filesystem::path& sourceTree, const std::string& version);

// The players for the running program.
TPlayersAtHand PlayersAtHand();
