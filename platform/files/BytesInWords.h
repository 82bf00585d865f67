#pragma once
// Sizes as messages state them.

#include <cstdint>
#include <string>

namespace platform {

// "16777216 bytes (16 MiB)", or "100 bytes" for a size that is no whole number of MiB: a limit
// as messages state it.
inline std::string BytesInWords(uint64_t bytes) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  std::string words = std::to_string(bytes) + " bytes";
  if (bytes >= kMiB && bytes % kMiB == 0) words += " (" + std::to_string(bytes / kMiB) + " MiB)";
  return words;
}

}  // namespace platform
