// Conversion between code page 932 and UTF-8 in the browser, whose C library (musl, in
// Emscripten) has no CP932: by the tables made at build time from what glibc's CP932 gives
// (Cp932Table.h), so that text converts exactly as on Linux, NEC and IBM extensions included.

#include "platform/text/Cp932.h"

#include "platform/text/Cp932Table.h"

namespace platform {

TCp932Converter::TCp932Converter(TDirection direction)
    : descriptor_(nullptr), direction_(direction) {}

TCp932Converter::~TCp932Converter() = default;

std::string TCp932Converter::Convert(std::string_view text, TInvalid invalid) {
  const bool keep = invalid == TInvalid::Keep;
  return direction_ == TDirection::ToUtf8 ? Cp932ToUtf8ByTable(text, keep)
                                          : Utf8ToCp932ByTable(text, keep);
}

std::string Cp932ToUtf8(std::string_view text) {
  return Cp932ToUtf8ByTable(text, false);
}

std::string Utf8ToCp932(std::string_view text) {
  return Utf8ToCp932ByTable(text, false);
}

}  // namespace platform
