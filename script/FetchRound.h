#pragma once
// The rule that keeps one fetch of the next line of text from going round for ever: within one
// fetch, reading a line again after a jump means the jumps go round in a circle that holds no
// line of text. The #goto that last moved the reading position closed the circle; it is
// reported and counts as used up, and reading goes on after it. The script engine applies it
// at each step, and the tools that follow a story click by click apply it the same way.

#include <cstdint>

class TFetchRound {
 public:
  // Round numbers one fetch; a line read in it carries that number as its mark.
  explicit TFetchRound(uint32_t round) : round_(round) {}

  // Before reading a line whose mark is Mark: true when this fetch has read it already, after a
  // jump (ClosedBy names the jump then). Marks the line as read in this fetch.
  bool ComesRound(uint32_t& mark) {
    const bool again = mark == round_ && lastJump_ >= 0;
    mark = round_;
    return again;
  }

  // The #goto at stored index GotoIndex sent reading to Target (its own next line when the jump
  // went nowhere, which moves nothing).
  void Jumped(int32_t gotoIndex, int32_t target) {
    if (target != gotoIndex + 1) lastJump_ = gotoIndex;
  }

  // The stored index of the #goto that closed the circle.
  int32_t ClosedBy() const { return lastJump_; }

 private:
  uint32_t round_;
  int32_t lastJump_ = -1;
};
