// The backlog's list: where it opens, scrolling, choosing with keys and the pointer, and the
// rows it shows, for lists shorter and longer than the screen.

#include "app/reader/Backlog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One scenario: a view over Count entries opened at Current, then Act, then the top row, chosen
// entry and bottom flag the view must end with.
struct TCase {
  const char* what;
  std::size_t count, current;
  std::function<void(TBacklogView&)> act;
  std::size_t top, chosen;
  bool atBottom;
};

TEST(BacklogTest, OpensScrollsAndChooses) {
  // Every view has 15 rows, so with 40 entries the lowest top is 25 (40 - 15). Opening at 20 puts
  // that line on the bottom row, so the top is 6 (20 - 14). Scrolling up 3 from top 25 gives top
  // 22 with rows 22 to 36, and 39 drops off, so the chosen line becomes 36.
  const std::vector<TCase> cases{
      {"opens with the line on display at the bottom", 40, 39, [](TBacklogView&) {}, 25, 39, true},
      {"back in the history: that line at the bottom", 40, 20, [](TBacklogView&) {}, 6, 20, false},
      {"near the start: as low as the list allows", 40, 3, [](TBacklogView&) {}, 0, 3, false},
      {"fewer lines than rows", 5, 4, [](TBacklogView&) {}, 0, 4, true},
      {"a cursor beyond the list is the newest line", 5, 9, [](TBacklogView&) {}, 0, 4, true},
      {"wheel up: the chosen line stays while on screen", 40, 39,
       [](TBacklogView& v) { v.Scroll(-3); }, 22, 36, false},
      {"wheel up past the top stops there", 40, 39, [](TBacklogView& v) { v.Scroll(-100); }, 0, 14,
       false},
      {"wheel down past the bottom stops there", 40, 10, [](TBacklogView& v) { v.Scroll(100); }, 25,
       25, true},
      {"Up moves the chosen line; the screen stays while it shows it", 40, 25,
       [](TBacklogView& v) { v.Choose(-1); }, 11, 24, false},
      {"Up from the top row scrolls", 40, 39,
       [](TBacklogView& v) {
         // Reaches the top row first (39 - 14 = 25, top still 25), so the next Up must scroll by
         // one line, to top 24.
         v.Choose(-14);
         v.Choose(-1);
       },
       24, 24, false},
      {"Page Down stops at the newest line", 40, 30, [](TBacklogView& v) { v.Choose(15); }, 25, 39,
       true},
      {"Home and End", 40, 30,
       [](TBacklogView& v) {
         v.ChooseFirst();
         EXPECT_EQ(v.Top(), 0u);
         v.ChooseLast();
       },
       25, 39, true},
      {"the pointer chooses the row it is over", 40, 39, [](TBacklogView& v) { v.ChooseRow(2); },
       25, 27, true},
      {"a row below the last line chooses nothing", 5, 4, [](TBacklogView& v) { v.ChooseRow(7); },
       0, 4, true},
  };
  for (const TCase& c : cases) {
    // 15 rows on screen, matching the numbers worked into the cases.
    TBacklogView view(c.count, c.current, 15);
    c.act(view);
    EXPECT_EQ(view.Top(), c.top) << c.what;
    EXPECT_EQ(view.Chosen(), c.chosen) << c.what;
    EXPECT_EQ(view.AtBottom(), c.atBottom) << c.what;
    // The chosen line is always one of the rows shown.
    EXPECT_GE(view.Chosen(), view.Top()) << c.what;
    EXPECT_LT(view.Chosen(), view.Top() + 15) << c.what;
  }
}

TEST(BacklogTest, RowsShowTheEntriesFromTheTopAndNothingBelowTheLast) {
  TBacklogView view(20, 19, 15);
  // 20 entries opened at the bottom of 15 rows give top 5, so row 0 shows entry 5 and row 14 shows
  // entry 19.
  EXPECT_EQ(view.EntryAt(0), 5u);
  EXPECT_EQ(view.EntryAt(14), 19u);
  EXPECT_EQ(view.EntryAt(15), std::nullopt);
  EXPECT_EQ(view.EntryAt(-1), std::nullopt);
  TBacklogView shorter(3, 2, 15);
  // With 3 entries the rows past the third show nothing.
  EXPECT_EQ(shorter.EntryAt(2), 2u);
  EXPECT_EQ(shorter.EntryAt(3), std::nullopt);
}

TEST(BacklogTest, AnEmptyListOpensAndIgnoresEveryMove) {
  // With no entries every move must leave the view as it is without failing, and it still counts
  // as at the bottom.
  TBacklogView view(0, 0, 15);
  view.Scroll(-3);
  view.Choose(5);
  view.ChooseFirst();
  view.ChooseLast();
  view.ChooseRow(0);
  EXPECT_EQ(view.EntryAt(0), std::nullopt);
  EXPECT_TRUE(view.AtBottom());
}

}  // namespace
