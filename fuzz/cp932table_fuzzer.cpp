// Any bytes -> code page 932 by the browser's tables (platform/text/Cp932Table.h) and by the
// Linux build's iconv, which must agree.
//
// Input: one byte choosing the conversion (its low three bits: CP932 to UTF-8, UTF-8 to
// CP932, or a story line in Shift-JIS, UTF-8, UTF-16LE or UTF-16BE to Shift-JIS), then the text.
// What counts as a finding, besides a crash: any difference between the two in the bytes made,
// in whether a text is valid Shift-JIS, or in what a line's marks tell.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCommon.h"
#include "platform/text/Cp932.h"
#include "platform/text/Cp932Table.h"
#include "platform/text/EncodingSteps.h"
#include "platform/text/TextEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  using platform::TCp932Converter;
  const unsigned choice = data[0] & 7u;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  if (choice < 2) {
    const auto direction =
        choice == 0 ? TCp932Converter::TDirection::ToUtf8 : TCp932Converter::TDirection::FromUtf8;
    TCp932Converter iconv(direction);
    for (const bool keep : {false, true}) {
      const std::string byTable = choice == 0 ? platform::Cp932ToUtf8ByTable(text, keep)
                                              : platform::Utf8ToCp932ByTable(text, keep);
      FUZZ_CHECK(byTable == iconv.Convert(text, keep ? TCp932Converter::TInvalid::Keep
                                                     : TCp932Converter::TInvalid::Mark));
    }
    FUZZ_CHECK(platform::IsValidShiftJisByTable(bytes) == platform::IsValidShiftJis(bytes));
    return 0;
  }
  const platform::TTextEncoding encodings[] = {
      platform::TTextEncoding::ShiftJis, platform::TTextEncoding::Utf8,
      platform::TTextEncoding::Utf16Le, platform::TTextEncoding::Utf16Be};
  const platform::TTextEncoding encoding = encodings[(choice - 2) % 4];
  platform::TLineConverter iconv(encoding);
  std::string expected;
  std::string got;
  platform::TLineMarks expectedMarks;
  platform::TLineMarks gotMarks;
  iconv.Convert(bytes, expected, &expectedMarks);
  platform::ConvertLineByTable(encoding, bytes, got, &gotMarks);
  FUZZ_CHECK(got == expected);
  FUZZ_CHECK(gotMarks.Count == expectedMarks.Count && gotMarks.Column == expectedMarks.Column &&
             gotMarks.Character == expectedMarks.Character &&
             gotMarks.Bytes == expectedMarks.Bytes && gotMarks.Why == expectedMarks.Why &&
             gotMarks.CutAtTheEnd == expectedMarks.CutAtTheEnd);
  return 0;
}
