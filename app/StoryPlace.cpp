#include "app/StoryPlace.h"

#include <algorithm>

#include "app/StoryFlow.h"
#include "platform/Cp932.h"
#include "platform/FileNames.h"

std::string PlaceName(const TFromPlace& place) {
  return "--from " + (place.Label.empty() ? std::to_string(place.Line) : place.Label);
}

int32_t IndexOfPlace(const TScriptUnit& unit, const TFromPlace& place) {
  // The last stored line repeats the file's last line; the file has Count - 1 lines.
  const int32_t lines = unit.Count - 1;
  if (place.Label.empty()) {
    if (place.Line <= lines) return place.Line - 1;
    throw EPlaceError(PlaceName(place) + ": dat/story.txt has " +
                      (lines == 0   ? std::string("no lines")
                       : lines == 1 ? std::string("only 1 line")
                                    : "only " + std::to_string(lines) + " lines"));
  }
  const std::string label = platform::Utf8ToCp932(place.Label);
  if (const auto found = unit.LabelLines.find(label); found != unit.LabelLines.end()) {
    return found->second.front();
  }
  std::string message =
      PlaceName(place) + ": no line of dat/story.txt holds the label " + place.Label;
  // Labels are matched byte for byte; a label in another case is the likely meaning.
  const std::string folded = platform::FoldFileNameCase(label);
  for (const auto& [other, where] : unit.LabelLines) {
    if (platform::FoldFileNameCase(other) == folded) {
      message += " (line " +
                 std::to_string(unit.SourceLines[static_cast<std::size_t>(where.front())]) +
                 " has " + platform::Cp932ToUtf8(other) + "; labels must match in case)";
      break;
    }
  }
  throw EPlaceError(message);
}

std::string PlaceProblem(const TFromPlace& place) {
  try {
    const TZelkScript script("dat\\story.txt", false, TStoryEncoding::Detected);
    if (const TScriptUnit* unit = script.CurrentUnit()) IndexOfPlace(*unit, place);
  } catch (const EPlaceError& error) {
    return error.what();
  } catch (const std::exception&) {
    // The story itself cannot be read: that is said where it is started.
  }
  return "";
}

std::string NameOnLine(const TScriptUnit& unit, int32_t index) {
  const TStringDynArray tokens = TZelkScript::TokensOf(unit.Lines[static_cast<std::size_t>(index)]);
  return tokens.size() > 1 ? tokens[1] : std::string();
}

TPlaceState StateAt(const TScriptUnit& unit, int32_t index) {
  TPlaceState state;
  const int32_t count = unit.Count;
  std::vector<bool> started(static_cast<std::size_t>(count) + 1, false);
  std::vector<uint32_t> fetchedIn(static_cast<std::size_t>(count), 0);
  std::vector<int32_t> drawn;
  int32_t music = -1;
  uint32_t click = 0;
  int32_t position = 0;
  TStringDynArray tokens;
  bool ended = false;
  while (!ended && !started[static_cast<std::size_t>(std::min(position, count))]) {
    started[static_cast<std::size_t>(std::min(position, count))] = true;
    ++click;
    int32_t lastJump = -1;
    int32_t loaded = -1;  // the last picture this click loads
    for (;;) {
      if (position >= count) {
        ended = true;
        break;
      }
      // A jump that comes back to a line this click fetched closes a loop without text: the
      // player reports it and the next click reads on after the #goto.
      uint32_t& mark = fetchedIn[static_cast<std::size_t>(position)];
      if (mark == click && lastJump >= 0) {
        position = lastJump + 1;
        break;
      }
      mark = click;
      if (position == index) {
        if (loaded >= 0) drawn.push_back(loaded);
        state.Reached = true;
        state.Pictures = std::move(drawn);
        state.Music = music;
        return state;
      }
      const int32_t at = position++;
      if (position >= count - 1) {
        ended = true;  // the file's last line: fetching it ends the story
        break;
      }
      const TLineKind kind = KindOfLine(unit.Lines[static_cast<std::size_t>(at)], tokens);
      if (kind == TLineKind::End) {
        ended = true;
        break;
      }
      // A command without its name is an error, which ends the click; the next reads on.
      if (kind == TLineKind::Goto) {
        if (tokens.size() < 2) break;
        const int32_t target = JumpTarget(unit, at, tokens[1]);
        if (target != position) lastJump = at;
        position = target;
        continue;
      }
      if (kind == TLineKind::Image) {
        if (tokens.size() < 2) break;
        loaded = at;
        continue;
      }
      if (kind == TLineKind::Midi) {
        music = tokens.size() < 2 ? -1 : at;
        continue;
      }
      if (kind == TLineKind::Text) break;
    }
    if (loaded >= 0) drawn.push_back(loaded);
  }

  // No reading from the start comes here: the last picture and music above it in the file.
  bool musicFound = false;
  for (int32_t at = std::min(index, count) - 1; at >= 0; --at) {
    const TLineKind kind = KindOfLine(unit.Lines[static_cast<std::size_t>(at)], tokens);
    if (kind == TLineKind::Image && tokens.size() >= 2 && state.Pictures.empty()) {
      state.Pictures.push_back(at);
    }
    if (kind == TLineKind::Midi && !musicFound) {
      musicFound = true;
      state.Music = tokens.size() < 2 ? -1 : at;
    }
  }
  return state;
}
