// Story lines to Shift-JIS, and the check for valid Shift-JIS, in the browser: by the tables
// made at build time from what glibc's CP932 gives (Cp932Table.h), as on Linux.

#include "platform/text/Cp932Table.h"
#include "platform/text/EncodingSteps.h"
#include "platform/text/TextEncoding.h"

namespace platform {

bool IsValidShiftJis(std::span<const uint8_t> text) {
  return IsValidShiftJisByTable(text);
}

TLineConverter::TLineConverter(TTextEncoding encoding)
    : encoding_(encoding), descriptor_(nullptr) {}

TLineConverter::~TLineConverter() = default;

void TLineConverter::Convert(std::span<const uint8_t> line, std::string& out, TLineMarks* marks) {
  ConvertLineByTable(encoding_, line, out, marks);
}

}  // namespace platform
