// Converting one story line of 1 to 4 MiB (the longest a line may be) to Shift-JIS: text that
// converts, and lines full of characters without a Shift-JIS form, each of which becomes a mark.
// The time should grow with the line and no faster: the "_BigO" rows give the time per byte of a
// straight line through the sizes, and the "_RMS" rows how far the sizes stray from it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/text/TextEncoding.h"

namespace {

using platform::TTextEncoding;

// Piece repeated to Bytes bytes (whole pieces).
std::string Line(const std::string& piece, int64_t bytes) {
  std::string line;
  while (static_cast<int64_t>(line.size() + piece.size()) <= bytes) line += piece;
  return line;
}

void Convert(benchmark::State& state, TTextEncoding encoding, const std::string& piece) {
  const std::string line = Line(piece, state.range(0));
  const std::span bytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
  platform::TLineConverter converter(encoding);
  std::string out;
  platform::TLineMarks marks;
  for (auto _ : state) {
    converter.Convert(bytes, out, &marks);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.counters["marks"] = static_cast<double>(marks.Count);
}

// Japanese, kana and kanji, with an ASCII letter: every character converts.
void BM_ConvertJapanese(benchmark::State& state) {
  Convert(state, TTextEncoding::Utf8, "月の浜辺、a");
}
// Emoji: none has a Shift-JIS form.
void BM_ConvertEmoji(benchmark::State& state) {
  Convert(state, TTextEncoding::Utf8, "😀");
}
// A character that converts and one that does not, by turns.
void BM_ConvertKanaAndEmoji(benchmark::State& state) {
  Convert(state, TTextEncoding::Utf8, "あ😀");
}
// UTF-16 Hangul syllables (little-endian 가): none has a Shift-JIS form.
void BM_ConvertUtf16Hangul(benchmark::State& state) {
  Convert(state, TTextEncoding::Utf16Le, std::string("\x00\xAC", 2));
}

#define LINE_SIZES RangeMultiplier(2)->Range(1 << 20, 4 << 20)
BENCHMARK(BM_ConvertJapanese)->LINE_SIZES->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ConvertEmoji)->LINE_SIZES->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ConvertKanaAndEmoji)
    ->LINE_SIZES->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ConvertUtf16Hangul)
    ->LINE_SIZES->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
