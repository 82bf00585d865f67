// The menu's rows for the reader's settings, where clicks land in the frame, and the steps of
// the volume and of auto-reading's pause.

#include "app/reader/ReaderMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Finds a row by its item, so that the checks rest only on the first and last rows' places; throws
// when the item is missing.
const TMenuRow& Row(const std::vector<TMenuRow>& rows, TMenuItem item) {
  for (const TMenuRow& row : rows) {
    if (row.Item == item) return row;
  }
  throw std::logic_error("no such row");
}

TEST(ReaderMenuTest, RowsSayTheSettingsNow) {
  TMenuState state;
  std::vector<TMenuRow> rows = MenuRows(state);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front().Item, TMenuItem::Continue);
  EXPECT_EQ(rows.back().Item, TMenuItem::Quit);
  EXPECT_EQ(Row(rows, TMenuItem::Auto).Value, "off");
  EXPECT_EQ(Row(rows, TMenuItem::AutoPause).Value, "1.5 s");
  EXPECT_EQ(Row(rows, TMenuItem::Volume).Value, "100 %");
  EXPECT_EQ(Row(rows, TMenuItem::FullScreen).Value, "off");
  // Every setting changed at once; a pause of 2000 shows as "2.0 s", as the default shows "1.5 s".
  state = TMenuState{true, 2000, true, 70, false, true};
  rows = MenuRows(state);
  EXPECT_EQ(Row(rows, TMenuItem::Auto).Value, "on");
  EXPECT_EQ(Row(rows, TMenuItem::AutoPause).Value, "2.0 s");
  EXPECT_EQ(Row(rows, TMenuItem::SkipUnread).Value, "on");
  EXPECT_EQ(Row(rows, TMenuItem::Volume).Value, "70 %");
  EXPECT_EQ(Row(rows, TMenuItem::FullScreen).Value, "on");
  state.Muted = true;
  // Muting shows "muted" in place of the percentage.
  EXPECT_EQ(Row(MenuRows(state), TMenuItem::Volume).Value, "muted");
}

TEST(ReaderMenuTest, ClicksLandOnTheRowUnderThemAndOnTheValuesArrows) {
  struct TCase {
    int x, y;
    std::optional<std::size_t> row;
  };
  // Rows are kMenuRowHeight tall from kMenuTop. kMenuTop + kMenuRowHeight is the first pixel of
  // row 1, and with 10 rows kMenuTop + 10 * kMenuRowHeight lies past the last. x must lie from
  // kMenuLeft up to but not including kMenuRight.
  const std::vector<TCase> cases{
      {100, kMenuTop, 0},
      {100, kMenuTop + kMenuRowHeight - 1, 0},
      {100, kMenuTop + kMenuRowHeight, 1},
      {100, kMenuTop + 9 * kMenuRowHeight + 5, 9},
      {100, kMenuTop + 10 * kMenuRowHeight, std::nullopt},
      {100, kMenuTop - 1, std::nullopt},
      {kMenuLeft - 1, kMenuTop + 5, std::nullopt},
      {kMenuRight, kMenuTop + 5, std::nullopt},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(MenuRowAt(c.x, c.y, 10), c.row) << c.x << "," << c.y;
  }
  // Within a row, the left part toggles, and the two ends of the value area step down and up.
  EXPECT_EQ(MenuPartAt(kMenuLeft + 10), TMenuPart::Toggle);
  EXPECT_EQ(MenuPartAt(kMenuValueX + 2), TMenuPart::Less);
  EXPECT_EQ(MenuPartAt(kMenuValueRight - 2), TMenuPart::More);
}

TEST(ReaderMenuTest, VolumeAndPauseMoveInStepsWithinTheirRange) {
  struct TCase {
    int from, direction, to;
  };
  // The volume moves in steps of 10 within 0 to 100. A value between steps goes to the next step
  // in the chosen direction: 85 up is 90, 85 down is 80, 5 down is 0.
  for (const TCase& c : std::vector<TCase>{{100, 1, 100},
                                           {100, -1, 90},
                                           {10, -1, 0},
                                           {0, -1, 0},
                                           {0, 1, 10},
                                           {85, 1, 90},
                                           {85, -1, 80},
                                           {5, -1, 0}}) {
    EXPECT_EQ(NextVolume(c.from, c.direction), c.to) << c.from << " " << c.direction;
  }
  // The pause moves in steps of 500 within 500 to 6000. A value off the steps goes to the next one
  // (1200 up is 1500, down is 1000), and one outside the range is brought into it (9000 down is
  // 6000, 100 up is 500).
  for (const TCase& c : std::vector<TCase>{{1500, 1, 2000},
                                           {1500, -1, 1000},
                                           {500, -1, 500},
                                           {6000, 1, 6000},
                                           {1200, 1, 1500},
                                           {1200, -1, 1000},
                                           {9000, -1, 6000},
                                           {100, 1, 500}}) {
    EXPECT_EQ(NextAutoPause(c.from, c.direction), c.to) << c.from << " " << c.direction;
  }
}

}  // namespace
