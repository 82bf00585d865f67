#include "app/author/StoryFlow.h"

#include "script/FetchRound.h"

#include <algorithm>
#include <vector>

#include "platform/files/FileNames.h"
#include "platform/text/Cp932.h"
#include "platform/text/ShiftJis.h"

TLineKind KindOfLine(const std::string& line, TStringDynArray& tokens) {
  tokens.clear();
  // The loader stores a label line as its label alone, so only labels begin with '@'.
  if (line.empty()) return TLineKind::Empty;
  if (line.front() == '@') return TLineKind::Label;
  tokens = TZelkScript::TokensOf(line);
  const std::string& word = tokens.front();
  if (TZelkScript::SameWord(word, "#end")) return TLineKind::End;
  if (TZelkScript::SameWord(word, "#goto")) return TLineKind::Goto;
  // The order in which the program registers its commands.
  if (TZelkScript::SameWord(word, "#midi")) return TLineKind::Midi;
  if (TZelkScript::SameWord(word, "#image")) return TLineKind::Image;
  return TLineKind::Text;
}

void FollowClicks(const TScriptUnit& unit, int32_t start, TClickVisitor& visitor) {
  const int32_t count = unit.Count;
  std::vector<bool> started(static_cast<std::size_t>(count) + 1, false);
  std::vector<uint32_t> fetchedIn(static_cast<std::size_t>(count), 0);  // FetchRound.h's marks
  uint32_t click = 0;
  int32_t position = start;
  TStringDynArray tokens;
  bool ended = false;
  while (!ended && !started[static_cast<std::size_t>(std::min(position, count))]) {
    started[static_cast<std::size_t>(std::min(position, count))] = true;
    TFetchRound round(++click);
    for (;;) {
      if (position >= count) {
        ended = true;
        break;
      }
      if (round.ComesRound(fetchedIn[static_cast<std::size_t>(position)])) {
        visitor.LoopClosed(round.ClosedBy());
        position = round.ClosedBy() + 1;
        break;
      }
      if (!visitor.Fetching(position)) return;
      const int32_t at = position++;
      if (position >= count - 1) {
        ended = true;  // the file's last line: fetching it ends the story
        break;
      }
      const TLineKind kind = KindOfLine(unit.Lines[static_cast<std::size_t>(at)], tokens);
      visitor.Met(at, kind, tokens);
      if (kind == TLineKind::End) {
        ended = true;
        break;
      }
      // A command without its name is an error, which ends the click; the next reads on.
      if ((kind == TLineKind::Goto || kind == TLineKind::Image) && tokens.size() < 2) break;
      if (kind == TLineKind::Goto) {
        position = TZelkScript::JumpTarget(unit, at, tokens[1]);
        round.Jumped(at, position);
        continue;
      }
      if (kind == TLineKind::Text) break;
    }
    visitor.ClickEnded();
  }
}

std::string ShownName(const std::string& name) {
  return platform::Cp932ToUtf8(platform::DisplayFileName(name));
}
