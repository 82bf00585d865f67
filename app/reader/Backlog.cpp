/*
 * Keeps a window of Rows entries over Count entries. Top is the first entry shown, and Chosen
 * stays on screen. Scroll moves the window and pulls the choice back into it. The Choose calls
 * move the choice, and the window follows it. Scroll never lets Top pass LastTop.
 */
#include "app/reader/Backlog.h"

#include <algorithm>

// Current is chosen and put in the bottom row. With 10 entries, current 9 and 4 rows, below is 3
// and Top is 6; with current 1, Top stays 0. An empty list leaves Top and Chosen at 0.
TBacklogView::TBacklogView(std::size_t count, std::size_t current, int rows)
    : count_(count), rows_(std::max(rows, 1)) {
  if (count_ == 0) return;
  chosen_ = std::min(current, count_ - 1);
  const std::size_t below = static_cast<std::size_t>(rows_) - 1;
  top_ = std::min(chosen_ > below ? chosen_ - below : 0, LastTop());
}

std::size_t TBacklogView::LastTop() const {
  const std::size_t rows = static_cast<std::size_t>(rows_);
  return count_ > rows ? count_ - rows : 0;
}

std::optional<std::size_t> TBacklogView::EntryAt(int row) const {
  if (row < 0 || row >= rows_) return std::nullopt;
  const std::size_t entry = top_ + static_cast<std::size_t>(row);
  if (entry >= count_) return std::nullopt;
  return entry;
}

void TBacklogView::Scroll(int rows) {
  if (count_ == 0) return;
  if (rows < 0) {
    // Negated through long long so that the most negative int does not overflow.
    const std::size_t up = static_cast<std::size_t>(-static_cast<long long>(rows));
    top_ = top_ > up ? top_ - up : 0;
  } else {
    top_ = std::min(top_ + static_cast<std::size_t>(rows), LastTop());
  }
  KeepChosenOnScreen();
}

void TBacklogView::Choose(int rows) {
  if (count_ == 0) return;
  if (rows < 0) {
    const std::size_t up = static_cast<std::size_t>(-static_cast<long long>(rows));
    chosen_ = chosen_ > up ? chosen_ - up : 0;
  } else {
    chosen_ = std::min(chosen_ + static_cast<std::size_t>(rows), count_ - 1);
  }
  KeepScreenOnChosen();
}

void TBacklogView::ChooseFirst() {
  if (count_ == 0) return;
  chosen_ = 0;
  KeepScreenOnChosen();
}

void TBacklogView::ChooseLast() {
  if (count_ == 0) return;
  chosen_ = count_ - 1;
  KeepScreenOnChosen();
}

void TBacklogView::ChooseRow(int row) {
  if (const std::optional<std::size_t> entry = EntryAt(row)) chosen_ = *entry;
}

void TBacklogView::KeepChosenOnScreen() {
  // The last entry on screen: 3 entries shown in 5 rows from Top 0 give 2. This is reached only
  // when Count is above 0, so the minus one cannot wrap.
  const std::size_t bottom = std::min(top_ + static_cast<std::size_t>(rows_), count_) - 1;
  chosen_ = std::clamp(chosen_, top_, bottom);
}

void TBacklogView::KeepScreenOnChosen() {
  const std::size_t rows = static_cast<std::size_t>(rows_);
  if (chosen_ < top_) top_ = chosen_;
  // With 4 rows, Chosen 9 and Top 3, Top becomes 6, which puts Chosen in the bottom row.
  if (chosen_ >= top_ + rows) top_ = chosen_ + 1 - rows;
}
