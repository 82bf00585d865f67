#include "app/author/StoryPlace.h"

#include <algorithm>

#include "app/author/StoryFlow.h"
#include "platform/files/FileNames.h"
#include "platform/text/Cp932.h"
#include "script/StoryFiles.h"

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
    const TZelkScript script(kStoryFile, false, TStoryEncoding::Detected);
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
  // Follows the story from its start until it first fetches the line, taking note of what the
  // clicks before show and play.
  struct TStateFinder : TClickVisitor {
    int32_t index;
    TPlaceState state;
    std::vector<int32_t> drawn;
    int32_t music = -1;
    int32_t loaded = -1;  // the last picture this click loads

    bool Fetching(int32_t at) override {
      if (at != index) return true;
      if (loaded >= 0) drawn.push_back(loaded);
      state.Reached = true;
      state.Pictures = std::move(drawn);
      state.Music = music;
      return false;
    }
    void Met(int32_t at, TLineKind kind, const TStringDynArray& tokens) override {
      if (kind == TLineKind::Image && tokens.size() >= 2) loaded = at;
      if (kind == TLineKind::Midi) music = tokens.size() < 2 ? -1 : at;
    }
    void ClickEnded() override {
      if (loaded >= 0) drawn.push_back(loaded);
      loaded = -1;
    }
  } finder;
  finder.index = index;
  FollowClicks(unit, 0, finder);
  if (finder.state.Reached) return finder.state;

  TPlaceState state;
  const int32_t count = unit.Count;
  TStringDynArray tokens;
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
