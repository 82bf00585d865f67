// Settings file bytes -> the reader of the user's settings. Whatever it reads must be within
// its ranges, written back to a file that reads as the same settings without a problem, and
// every problem it says must name a line of the file.
// What counts as a finding: a crash, a hang, a leak, an error raised, or a broken round trip.
//
// Input: the file, as the player would read it (at most its size limit).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/reader/ReaderSettings.h"
#include "fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > kMaxSettingsBytes) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> problems;
  const TReaderSettings settings = ParseSettings(bytes, problems);
  FUZZ_CHECK(settings.Volume >= 0 && settings.Volume <= 100);
  for (const std::string& problem : problems) FUZZ_CHECK(problem.starts_with("line "));
  // Lines of other names go back as read; one that holds a line end of its own cannot be one.
  for (const std::string& other : settings.Others) {
    FUZZ_CHECK(other.find('\n') == std::string::npos);
  }
  std::vector<std::string> again;
  const TReaderSettings read = ParseSettings(FormatSettings(settings), again);
  FUZZ_CHECK(again.empty());
  FUZZ_CHECK(read == settings);
  return 0;
}
