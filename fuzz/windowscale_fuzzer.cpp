// The window file's bytes -> the scale kept. A scale it accepts is in range and writes back to
// the very bytes it came from (the file has one way of being written); a refusal says why.
//
// Input: the file, as the store would read it (at most its size limit).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/reader/WindowScale.h"
#include "app/reader/WindowSettings.h"
#include "fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > kMaxWindowSettingsBytes) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto scale = ReadWindowScale(bytes, why);
  if (!scale) {
    FUZZ_CHECK(!why.empty());
    return 0;
  }
  FUZZ_CHECK(*scale >= MinScale && *scale <= MaxScale);
  FUZZ_CHECK(WriteWindowScale(*scale) == bytes);
  return 0;
}
