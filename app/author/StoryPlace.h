#pragma once
// Places in a story for the author's loop: the line --from names, and what is in effect there
// (the pictures on screen and the music that plays), found without playing the story.
//
// What is in effect at a line is what a reading from the start has shown by the first time it
// reaches that line: the story is followed click by click with the engine's rules, as the story
// checker follows it. When no reading from the start ever reaches the line, the last #image and
// #midi above it in the file stand in.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/ZelkScript.h"

// Where --from starts reading: a line of dat/story.txt (1-based), or the line of a label.
struct TFromPlace {
  int32_t Line = 0;   // 0 when a label is given
  std::string Label;  // "@name" as given on the command line (UTF-8)
};

// A --from that names no line of the story; the message says why, naming the option.
class EPlaceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "--from 12", "--from @start": the option as messages name it (UTF-8).
std::string PlaceName(const TFromPlace& place);

// The index in Unit's line store of the line Place names: the line of that number, or the first
// line that holds the label. Raises EPlaceError for a line beyond the file's last or a label no
// line holds.
int32_t IndexOfPlace(const TScriptUnit& unit, const TFromPlace& place);

// Why the story in the working folder has no line Place names ("--from 500: dat/story.txt has
// only 57 lines"); empty when it has, and when the story cannot be read at all (which starting
// it reports in its own words).
std::string PlaceProblem(const TFromPlace& place);

struct TPlaceState {
  bool Reached = false;  // a reading from the start reaches the line
  // The #image lines whose pictures are on screen there, the oldest first: of the pictures one
  // click loads only the last reaches the screen. When not Reached, the last one above.
  std::vector<int32_t> Pictures;
  // The #midi line whose piece plays there; -1 for none (never started, or stopped by a bare
  // #midi).
  int32_t Music = -1;
};

// What is in effect when reading comes to the line at Index.
TPlaceState StateAt(const TScriptUnit& unit, int32_t index);

// The name an #image or #midi line gives (its second token, Shift-JIS).
std::string NameOnLine(const TScriptUnit& unit, int32_t index);
