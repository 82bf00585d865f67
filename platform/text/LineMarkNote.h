#pragma once
// What the line converters of every system do with a character they cannot give in code page
// 932, and what they keep of those that became marks.

#include <cstddef>
#include <string_view>

#include "platform/common/Utf8.h"
#include "platform/text/BeyondShiftJis.h"
#include "platform/text/TextEncoding.h"

namespace platform {

// Counts the mark that Step, at At of Line, became, and keeps what the first mark of the line
// was; StepAt reads Line's characters (for the first mark's column).
template <typename TStepAt>
void NoteMark(TLineMarks* marks, const TStep& step, std::size_t at, std::string_view line,
              const TStepAt& stepAt) {
  if (marks == nullptr) return;
  if (step.CutShort && at + step.Length == line.size()) marks->CutAtTheEnd = true;
  if (marks->Count++ != 0) return;
  // The column counts the characters before it, as an editor counts them.
  std::size_t column = 1;
  for (std::size_t before = 0; before < at; before += stepAt(before).Length) ++column;
  marks->Column = column;
  marks->Character = step.Why == nullptr ? step.Character : 0;
  marks->Bytes.assign(line.substr(at, step.Length));
  marks->Why = step.Why == nullptr ? std::string_view() : std::string_view(step.Why);
}

// The character at At of Line, which the converter could not give in code page 932: kept in the
// six-byte form when it is a character of a story not in Shift-JIS (BeyondShiftJis.h), else one
// mark, noted in Marks. Returns how many bytes of Line it took.
template <typename TStepAt>
std::size_t AppendUnconverted(TTextEncoding encoding, std::size_t at, std::string_view line,
                              const TStepAt& stepAt, std::string& out, TLineMarks* marks) {
  const TStep step = stepAt(at);
  if (encoding != TTextEncoding::ShiftJis && step.Why == nullptr && step.Character >= 0x80) {
    AppendBeyondShiftJis(step.Character, out);
    return step.Length;
  }
  out.push_back(kNoShiftJisMark);
  NoteMark(marks, step, at, line, stepAt);
  return step.Length;
}

}  // namespace platform
