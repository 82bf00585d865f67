// SoundFont bytes -> the cutting down of a SoundFont to the presets of some programs, without
// FluidSynth. The first 16 bytes are the programs (bit n of byte n / 8), the rest the file.
//
// Checked: a file is cut down or refused with ESoundFontRefused, never read beyond its end; the
// cut-down file is no larger than the whole, reads the same in one piece or in parts, and is
// itself cut down to the same programs byte for byte: what it holds is a SoundFont this reader
// takes, with every preset, instrument and sample it kept reachable.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "fuzz/FuzzCommon.h"
#include "platform/midi/SoundFontSubset.h"

namespace {

using namespace platform;

TReadAt ReadFrom(std::span<const uint8_t> bytes) {
  return [bytes](uint64_t offset, std::span<uint8_t> out) {
    FUZZ_CHECK(offset <= bytes.size() && out.size() <= bytes.size() - offset);
    std::memcpy(out.data(), bytes.data() + offset, out.size());
  };
}

std::vector<uint8_t> Whole(const TSoundFontSubset& subset, std::span<const uint8_t> file) {
  std::vector<uint8_t> bytes(subset.Size());
  subset.Read(0, bytes, ReadFrom(file));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  TPrograms programs;
  for (size_t n = 0; n < programs.size(); ++n) programs[n] = (data[n / 8] >> (n % 8)) & 1;
  const std::span<const uint8_t> file(data + 16, size - 16);

  std::optional<TSoundFontSubset> subset;
  try {
    subset.emplace(ReadFrom(file), file.size(), programs);
  } catch (const ESoundFontRefused&) {
    return 0;
  }
  FUZZ_CHECK(subset->Presets() > 0);
  FUZZ_CHECK(subset->Size() <= file.size());
  const std::vector<uint8_t> cut = Whole(*subset, file);

  std::vector<uint8_t> pieced;
  const uint64_t step = 1 + data[0] % 61;
  for (uint64_t at = 0; at < cut.size(); at += step) {
    std::vector<uint8_t> part(std::min<uint64_t>(step, cut.size() - at));
    subset->Read(at, part, ReadFrom(file));
    pieced.insert(pieced.end(), part.begin(), part.end());
  }
  FUZZ_CHECK(pieced == cut);

  // The cut-down file must itself be taken: a refusal here escapes and ends the run.
  std::optional<TSoundFontSubset> again;
  again.emplace(ReadFrom(cut), cut.size(), programs);
  FUZZ_CHECK(again->Presets() == subset->Presets());
  FUZZ_CHECK(Whole(*again, cut) == cut);
  return 0;
}
