// Build tool: draws the desktop icons from the window icon's own design.
//
//   morvi_make_icons FOLDER    writes FOLDER/hicolor/NxN/apps/morvi.png for the usual sizes
//                              and FOLDER/hicolor/scalable/apps/morvi.svg

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/AppIcon.h"
#include "platform/canvas/PngFile.h"

int main(int argc, char** argv) {
  // Wrong usage exits with 2, so a build script can tell it apart from a failed write, which exits
  // with 1.
  if (argc != 2) {
    std::cerr << "usage: morvi_make_icons FOLDER\n";
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path hicolor = fs::path(argv[1]) / "hicolor";
  try {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
      const std::string name = std::to_string(size) + "x" + std::to_string(size);
      // Makes any missing parent folders and does nothing if the folder already exists.
      fs::create_directories(hicolor / name / "apps");
      platform::SavePngFile(*MakeAppIcon(size), (hicolor / name / "apps" / "morvi.png").string());
    }
    fs::create_directories(hicolor / "scalable" / "apps");
    std::ofstream svg(hicolor / "scalable" / "apps" / "morvi.svg", std::ios::binary);
    svg << AppIconSvg();
    // The stream's failbit is set if the file could not be opened or written, so either case is
    // reported here.
    if (!svg.flush()) throw std::runtime_error("cannot write the scalable icon");
  } catch (const std::exception& error) {
    // Filesystem errors from create_directories also end up here.
    std::cerr << "morvi_make_icons: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
