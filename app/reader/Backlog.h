#pragma once
// The backlog: the lines read so far, as many as fit on the screen at once, scrolled with the
// wheel and the keys, one of them chosen (where the pointer or the arrow keys put it) to go back
// to. This is the list's arithmetic alone; ReaderOverlay draws it and carries out the choice
// through the history of lines read (ReadingHistory.h), whose entries the rows are.

#include <cstddef>
#include <optional>

class TBacklogView {
 public:
  // Count: the lines read (entries of the history); Current: the one on display, which is
  // chosen and shown at the bottom of the screen, or as low as the list allows. Rows: how many
  // lines the screen shows at once (at least 1).
  TBacklogView(std::size_t count, std::size_t current, int rows);

  std::size_t Count() const { return count_; }
  int Rows() const { return rows_; }
  // The entry in the top row, and the chosen one (always on screen). Only when Count > 0.
  std::size_t Top() const { return top_; }
  std::size_t Chosen() const { return chosen_; }
  // The entry shown in Row (0 at the top), or none below the last line.
  std::optional<std::size_t> EntryAt(int row) const;
  // Whether the newest line is on screen: scrolling further down closes the backlog.
  bool AtBottom() const { return count_ == 0 || top_ + static_cast<std::size_t>(rows_) >= count_; }

  // The wheel: Rows up (negative) or down; the chosen line stays where it was unless it leaves
  // the screen, then it is the nearest line on screen.
  void Scroll(int rows);
  // The arrow and page keys: the chosen line moves by Rows, the screen following it.
  void Choose(int rows);
  void ChooseFirst();
  void ChooseLast();
  // The pointer over Row chooses the line there.
  void ChooseRow(int row);

 private:
  void KeepChosenOnScreen();
  void KeepScreenOnChosen();
  std::size_t LastTop() const;

  std::size_t count_;
  int rows_;
  std::size_t top_ = 0;
  std::size_t chosen_ = 0;
};
