#pragma once
// Where a story's files are, relative to the story's folder, as the story's own lines name them:
// Shift-JIS, with '\' between folder and name (the files library finds them on any system).

#include <string>
#include <string_view>

// The story itself.
inline const std::string kStoryFile = "dat\\story.txt";

// A picture or piece a story line names ("#image umi.jpg" names "dat\umi.jpg").
inline std::string DatFile(std::string_view name) {
  return "dat\\" + std::string(name);
}
