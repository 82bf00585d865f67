#include "app/author/StoryFlow.h"

#include <algorithm>
#include <vector>

#include "platform/files/FileNames.h"
#include "platform/text/Cp932.h"
#include "platform/text/ShiftJis.h"

namespace {

// Command words are ASCII, and the engine compares them with ASCII letters folded: a two-byte
// character never equals a one-byte one.
bool SameWord(const std::string& token, std::string_view word) {
  return std::equal(token.begin(), token.end(), word.begin(), word.end(), [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(a) == lower(b);
  });
}

}  // namespace

TLineKind KindOfLine(const std::string& line, TStringDynArray& tokens) {
  tokens.clear();
  // The loader stores a label line as its label alone, so only labels begin with '@'.
  if (line.empty()) return TLineKind::Empty;
  if (line.front() == '@') return TLineKind::Label;
  tokens = TZelkScript::TokensOf(line);
  const std::string& word = tokens.front();
  if (SameWord(word, "#end")) return TLineKind::End;
  if (SameWord(word, "#goto")) return TLineKind::Goto;
  // The order in which the program registers its commands.
  if (SameWord(word, "#midi")) return TLineKind::Midi;
  if (SameWord(word, "#image")) return TLineKind::Image;
  return TLineKind::Text;
}

int32_t JumpTarget(const TScriptUnit& unit, int32_t gotoIndex, const std::string& target) {
  const int32_t p = gotoIndex + 1;
  if (target.empty() || target.front() != '@') return p;
  const auto found = unit.LabelLines.find(target);
  if (found == unit.LabelLines.end()) return p;
  // First the labels below the line after the #goto, then those from the top; the line right
  // after the #goto is in neither search, and reading goes on there anyway.
  const std::vector<int32_t>& at = found->second;
  const auto below = std::upper_bound(at.begin(), at.end(), p);
  if (below != at.end()) return *below;
  return at.front() < p ? at.front() : p;
}

void FollowClicks(const TScriptUnit& unit, int32_t start, TClickVisitor& visitor) {
  const int32_t count = unit.Count;
  std::vector<bool> started(static_cast<std::size_t>(count) + 1, false);
  std::vector<uint32_t> fetchedIn(static_cast<std::size_t>(count), 0);
  uint32_t click = 0;
  int32_t position = start;
  TStringDynArray tokens;
  bool ended = false;
  while (!ended && !started[static_cast<std::size_t>(std::min(position, count))]) {
    started[static_cast<std::size_t>(std::min(position, count))] = true;
    ++click;
    int32_t lastJump = -1;
    for (;;) {
      if (position >= count) {
        ended = true;
        break;
      }
      // Within one click, fetching a line twice after a jump means a loop without text.
      uint32_t& mark = fetchedIn[static_cast<std::size_t>(position)];
      if (mark == click && lastJump >= 0) {
        visitor.LoopClosed(lastJump);
        position = lastJump + 1;
        break;
      }
      mark = click;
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
        const int32_t target = JumpTarget(unit, at, tokens[1]);
        if (target != position) lastJump = at;
        position = target;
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
