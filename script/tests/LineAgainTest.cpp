// Finding a line again in an edited story: a table of edits readers meet (a chapter added, lines
// put in or taken out above, the line rewritten, lines that repeat) with where the line is then.

#include "script/LineAgain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint64_t> Sums(const std::vector<std::string>& lines) {
  std::vector<uint64_t> sums;
  for (const std::string& line : lines) sums.push_back(LineSum(line));
  return sums;
}

TEST(LineAgainTest, TheLineIsFoundByItsTextAndItsNeighbours) {
  const std::vector<std::string> story = {"#image a.bmp", "one", "two",  "...",
                                          "three",        "...", "four", "#end"};
  struct TCase {
    const char* what;
    std::vector<std::string> now;
    int32_t at;        // in Story
    int32_t expected;  // in Now; -1: not found
  };
  const TCase cases[] = {
      {"unchanged", story, 4, 4},
      {"a chapter added at the end",
       {"#image a.bmp", "one", "two", "...", "three", "...", "four", "more", "#end"},
       4,
       4},
      {"lines put in above",
       {"#image a.bmp", "new", "lines", "one", "two", "...", "three", "...", "four", "#end"},
       4,
       6},
      {"lines taken out above", {"#image a.bmp", "...", "three", "...", "four", "#end"}, 4, 2},
      {"the line rewritten",
       {"#image a.bmp", "one", "two", "...", "THREE", "...", "four", "#end"},
       4,
       -1},
      {"the line taken out", {"#image a.bmp", "one", "two", "...", "...", "four", "#end"}, 4, -1},
      // "..." stands twice: the neighbours tell which one the reader was on.
      {"a repeated line, the second", story, 5, 5},
      {"a repeated line, the first, moved down",
       {"#image a.bmp", "x", "one", "two", "...", "three", "...", "four", "#end"},
       3,
       4},
      // The one text that stood there is now elsewhere with none of its neighbours: found, as the
      // only place it stands.
      {"moved away from its neighbours",
       {"three", "#image a.bmp", "one", "two", "...", "...", "four", "#end"},
       4,
       0},
      // A repeated text whose neighbours all changed is not guessed.
      {"a repeated line among new neighbours", {"a", "...", "b", "c", "...", "d"}, 3, -1},
      {"a story emptied", {}, 4, -1},
      {"a place past the end of the story it names", story, 8, -1},
      {"a place before it", story, -1, -1},
  };
  const std::vector<uint64_t> before = Sums(story);
  for (const TCase& c : cases) {
    const TLineFinder finder(Sums(c.now));
    EXPECT_EQ(finder.Find(before, c.at), c.expected) << c.what;
  }
}

TEST(LineAgainTest, OfEquallyGoodPlacesTheNearestWins) {
  // "a b c d" four times, then a line put in at the top: the second and the third copy of "b"
  // have all their neighbours; the second is the nearer to where the line stood.
  std::vector<std::string> was;
  for (int i = 0; i < 4; ++i) was.insert(was.end(), {"a", "b", "c", "d"});
  std::vector<std::string> now = was;
  now.insert(now.begin(), "x");
  const TLineFinder finder(Sums(now));
  EXPECT_EQ(finder.Find(Sums(was), 5), 6);
  EXPECT_EQ(finder.Find(Sums(was), 9), 10);
}

}  // namespace
