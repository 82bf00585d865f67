#include "platform/files/InputFile.h"

#include <algorithm>

namespace platform {

std::string BytesInWords(uint64_t bytes) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  std::string words = std::to_string(bytes) + " bytes";
  if (bytes >= kMiB && bytes % kMiB == 0) words += " (" + std::to_string(bytes / kMiB) + " MiB)";
  return words;
}

std::vector<uint8_t> TInputFile::ReadAll() {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size_ - std::min(read_, size_)));
  std::size_t have = 0;
  while (have < bytes.size()) {
    const std::size_t got = Read(bytes.data() + have, bytes.size() - have);
    if (got == 0) break;  // the file shrank since it was opened
    have += got;
  }
  bytes.resize(have);
  // Reading on shows a file that holds more than its size said; Read raises for it. A whole
  // block is asked for, since some system files refuse reads of odd lengths.
  uint8_t probe[4096];
  Read(probe, sizeof probe);
  return bytes;
}

}  // namespace platform
