// Cutting a SoundFont down to the presets of some program numbers, on small SoundFonts built here:
// what is kept, that the samples come through unchanged, and the files that are refused (the
// player then loads them whole). That the cut-down file sounds as the whole one is checked with
// real FluidSynth and Debian's SoundFont in platform/linux/tests.

#include "platform/midi/SoundFontSubset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fixtures/Sf2Writer.h"

namespace {

using namespace platform;

// Each sample's points start at seed × 100 and count up, so two samples differ from their first
// point, and a sample moved to the wrong place in the data shows.
std::vector<int16_t> Points(int count, int16_t seed) {
  std::vector<int16_t> points;
  for (int i = 0; i < count; ++i) points.push_back(static_cast<int16_t>(seed * 100 + i));
  return points;
}

// Piano (0) in banks 0 and 8, a drum kit (128:0), a harp (46), stereo strings (49) with a global
// zone, and an organ (19) whose instrument and sample nothing else uses.
sf2::TFont Fixture() {
  // The fixture is built fresh for each test, so a refusal's changes reach no other test.
  sf2::TFont font;
  // After name and points come loop start and end, counted from the sample's start; the strings'
  // last two numbers are their sample types (4 left, 2 right) and the index each links to.
  font.Samples = {{"piano", Points(120, 1), 10, 100},
                  {"harp", Points(80, 2), 5, 70},
                  {"kick", Points(60, 3)},
                  {"strings L", Points(90, 4), 8, 80, 4, 4},
                  {"strings R", Points(90, 5), 8, 80, 2, 3},
                  {"organ", Points(70, 6), 4, 60}};
  // Each zone lists its generators and then the index of the sample it plays; Strings plays the
  // stereo pair, samples 3 and 4.
  font.Instruments = {{"Piano", {{{{43, 0x7F00}}, 0}}},
                      {"Harp", {{{}, 1}}},
                      {"Kit", {{{{57, 1}}, 2}}},
                      {"Strings", {{{{17, 0xFE0C}}, 3}, {{{17, 500}}, 4}}},
                      {"Organ", {{{}, 5}}}};
  // Each preset has its name, program, bank and zones; a zone with -1 names no instrument and so
  // is the strings' global zone.
  font.Presets = {{"Organ", 19, 0, {{{}, 4}}},
                  {"Piano", 0, 0, {{{}, 0}}},
                  {"Harp", 46, 0, {{{}, 1}}},
                  {"Strings", 49, 0, {{{{48, 30}}, -1}, {{}, 3}}},
                  {"Bright Piano", 0, 8, {{{{51, 2}}, 0}}},
                  {"Standard", 0, 128, {{{}, 2}}}};
  return font;
}

// Captures the vector by reference, so it must outlive the reader; checking offset before
// subtracting keeps bytes.size() - offset from wrapping, and any read past the end throws
// std::out_of_range.
TReadAt ReadFrom(const std::vector<uint8_t>& bytes) {
  return [&bytes](uint64_t offset, std::span<uint8_t> out) {
    if (offset > bytes.size() || out.size() > bytes.size() - offset) {
      throw std::out_of_range("read beyond the end of the test's file");
    }
    std::memcpy(out.data(), bytes.data() + offset, out.size());
  };
}

// One bit for each program number given.
TPrograms Programs(std::initializer_list<int> numbers) {
  TPrograms programs;
  for (int n : numbers) programs.set(static_cast<size_t>(n));
  return programs;
}

// The subset is built from the whole file, then Read fills the cut file from offset 0, taking its
// bytes from the whole file through a second reader.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, const TPrograms& programs) {
  const TSoundFontSubset subset(ReadFrom(bytes), bytes.size(), programs);
  std::vector<uint8_t> out(subset.Size());
  subset.Read(0, out, ReadFrom(bytes));
  return out;
}

// RIFF and SoundFont numbers are little-endian.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Where the body of the first chunk with Id begins.
size_t Body(const std::vector<uint8_t>& bytes, const char* id) {
  // Scans every byte offset for the four-character id and takes the first match; 8 skips the id
  // and its 32-bit size, so the size sits at the result minus 4.
  for (size_t at = 0; at + 8 <= bytes.size(); ++at) {
    if (std::memcmp(bytes.data() + at, id, 4) == 0) return at + 8;
  }
  // ADD_FAILURE marks the test failed but lets it go on, so 0 is returned.
  ADD_FAILURE() << "no " << id << " chunk";
  return 0;
}

// The names in a chunk of records of Size bytes, the terminal's left out.
std::vector<std::string> Names(const std::vector<uint8_t>& bytes, const char* id, size_t size) {
  const size_t body = Body(bytes, id);
  std::vector<std::string> names;
  // The chunk's size is read just before its body; stopping while a whole record still follows
  // leaves out the last record, the terminal one.
  for (size_t at = body; at + size < body + U32(bytes, body - 4); at += size) {
    // The name is read up to its terminating zero.
    names.emplace_back(reinterpret_cast<const char*>(bytes.data() + at));
  }
  return names;
}

// Each sample's points as its header places them in the sample data, by name.
std::map<std::string, std::vector<int16_t>> SamplePoints(const std::vector<uint8_t>& bytes) {
  // Sample data is 16 bits a point, so point p sits at smpl + 2p.
  const size_t smpl = Body(bytes, "smpl");
  const size_t shdr = Body(bytes, "shdr");
  std::map<std::string, std::vector<int16_t>> samples;
  // Sample headers are 46 bytes, with start and end points at offsets 20 and 24; as in Names, the
  // terminal record is left out.
  for (size_t at = shdr; at + 46 < shdr + U32(bytes, shdr - 4); at += 46) {
    std::vector<int16_t>& points = samples[reinterpret_cast<const char*>(bytes.data() + at)];
    for (uint32_t p = U32(bytes, at + 20); p < U32(bytes, at + 24); ++p) {
      points.push_back(static_cast<int16_t>(U16(bytes, smpl + 2 * p)));
    }
  }
  return samples;
}

// Programs 0 and 49 keep the preset of those numbers in every bank: banks 0, 8 and 128 for program
// 0, bank 0 for 49; Harp (46) and Organ (19) go, with the instruments and samples only they use.
TEST(SoundFontSubsetTest, KeepsThePresetsOfTheNumbersInEveryBankWithWhatTheyUse) {
  const std::vector<uint8_t> whole = sf2::Build(Fixture());
  const std::vector<uint8_t> cut = Cut(whole, Programs({0, 49}));
  EXPECT_EQ(Names(cut, "phdr", 38),
            (std::vector<std::string>{"Piano", "Strings", "Bright Piano", "Standard"}));
  // Kit comes after Strings here, unlike in the whole font.
  EXPECT_EQ(Names(cut, "inst", 22), (std::vector<std::string>{"Piano", "Strings", "Kit"}));
  const auto points = SamplePoints(cut);
  const auto original = SamplePoints(whole);
  // piano, kick, strings L and strings R; harp and organ are gone.
  EXPECT_EQ(points.size(), 4u);
  for (const char* name : {"piano", "kick", "strings L", "strings R"}) {
    ASSERT_TRUE(points.count(name)) << name;
    EXPECT_EQ(points.at(name), original.at(name)) << name;
  }
  EXPECT_LT(cut.size(), whole.size());

  // Zones, generators and the instrument and sample each names survive: the strings' global
  // zone, the stereo pair's links (now samples 2 and 3), the bank-8 piano's own generator.
  const size_t pgen = Body(cut, "pgen");
  std::vector<std::pair<uint16_t, uint16_t>> generators;
  // pgen records are 4 bytes: generator number and amount; the terminal record is left out.
  for (size_t at = pgen; at + 4 < pgen + U32(cut, pgen - 4); at += 4) {
    generators.emplace_back(U16(cut, at), U16(cut, at + 2));
  }
  // 41 is the SoundFont instrument generator, whose amount is the instrument's index in the cut
  // file: Piano 0, Strings 1, Kit 2.
  EXPECT_EQ(generators, (std::vector<std::pair<uint16_t, uint16_t>>{
                            {41, 0}, {48, 30}, {41, 1}, {51, 2}, {41, 0}, {41, 2}}));
  const size_t shdr = Body(cut, "shdr");
  // Offset 42 of a sample header is its link; with piano and kick before them, strings L and R are
  // now samples 2 and 3.
  EXPECT_EQ(U16(cut, shdr + 2 * 46 + 42), 3) << "strings L links to strings R";
  EXPECT_EQ(U16(cut, shdr + 3 * 46 + 42), 2) << "strings R links to strings L";
  // Loops keep their place in their sample.
  EXPECT_EQ(U32(cut, shdr + 28) - U32(cut, shdr + 20), 10u);
  EXPECT_EQ(U32(cut, shdr + 32) - U32(cut, shdr + 20), 100u);
}

// Cutting a cut file with the same programs must give every byte back unchanged.
TEST(SoundFontSubsetTest, CuttingAgainKeepsEveryByte) {
  const std::vector<uint8_t> whole = sf2::Build(Fixture());
  for (const TPrograms& programs :
       {Programs({0}), Programs({0, 46}), Programs({19, 49}), Programs({0, 19, 46, 49})}) {
    const std::vector<uint8_t> cut = Cut(whole, programs);
    EXPECT_EQ(Cut(cut, programs), cut) << programs;
  }
  // Every preset kept: the same presets, instruments and samples as the whole.
  const std::vector<uint8_t> all = Cut(whole, TPrograms().set());
  EXPECT_EQ(Names(all, "phdr", 38), Names(whole, "phdr", 38));
  EXPECT_EQ(SamplePoints(all), SamplePoints(whole));
}

// Reading the cut file in steps of 1, 7 and 64 bytes, across record and chunk edges, must give the
// same bytes as reading it in one go.
TEST(SoundFontSubsetTest, ReadsAnyStretchAsTheWholeHasIt) {
  const std::vector<uint8_t> whole = sf2::Build(Fixture());
  const TSoundFontSubset subset(ReadFrom(whole), whole.size(), Programs({0, 46}));
  const std::vector<uint8_t> all = Cut(whole, Programs({0, 46}));
  for (size_t step : {1u, 7u, 64u}) {
    std::vector<uint8_t> pieced;
    for (uint64_t at = 0; at < subset.Size(); at += step) {
      // The last step is shortened to what remains before Size.
      std::vector<uint8_t> part(std::min<uint64_t>(step, subset.Size() - at));
      subset.Read(at, part, ReadFrom(whole));
      pieced.insert(pieced.end(), part.begin(), part.end());
    }
    EXPECT_EQ(pieced, all) << "in steps of " << step;
  }
  std::vector<uint8_t> beyond(2);
  // Two bytes from the last byte run one past the end and must throw std::out_of_range, not return
  // a short read.
  EXPECT_THROW(subset.Read(subset.Size() - 1, beyond, ReadFrom(whole)), std::out_of_range);
}

TEST(SoundFontSubsetTest, ProgramsOfAPieceAreItsProgramChangesAndZero) {
  TSmfPiece piece;
  // 0xC3 and 0xCF are program changes to 5 and 127; the bank select, note-on and channel pressure
  // name no program though their data bytes are numbers.
  piece.Events = {{0, 0xC3, 5, 0, 0},
                  {0, 0x93, 60, 100, 0},
                  {10, 0xB0, 0, 8, 0},
                  {20, 0xCF, 127, 0, 0},
                  {30, 0xD0, 44, 0, 0}};
  EXPECT_EQ(ProgramsOf(piece), Programs({0, 5, 127}));
  // Program 0 is in the set even with no program change, as the empty piece shows.
  EXPECT_EQ(ProgramsOf(TSmfPiece{}), Programs({0}));
}

// Either change may be null; only the ones given are applied.
struct TRefusal {
  const char* name;
  std::function<void(sf2::TFont&)> font;             // changes to the fixture
  std::function<void(std::vector<uint8_t>&)> bytes;  // then to its bytes
};
void PrintTo(const TRefusal& r, std::ostream* out) {
  *out << r.name;
}

// Little-endian, as U16 reads it.
void Set16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Low half first, then high half, as U32 reads it.
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Set16(b, at, static_cast<uint16_t>(v));
  Set16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// Each entry breaks the fixture in one way that the subset's constructor must refuse with
// ESoundFontRefused.
const TRefusal Refusals[] = {
    {"NotRiff", nullptr, [](auto& b) { b[0] = 'X'; }},
    {"NotASoundFont", nullptr, [](auto& b) { b[8] = 'X'; }},
    {"SizeDoesNotMatchTheFile", nullptr, [](auto& b) { Set32(b, 4, U32(b, 4) + 2); }},
    {"SoundFont3", [](auto& f) { f.Major = 3; }, nullptr},
    {"SoundFont1", [](auto& f) { f.Major = 1; }, nullptr},
    {"TwentyFourBitSamples", [](auto& f) { f.Sm24 = true; }, nullptr},
    {"ListsOutOfOrder", nullptr,
     [](auto& b) { std::memcpy(b.data() + Body(b, "sdta") - 4, "pdta", 4); }},
    {"PresetChunksOutOfOrder", nullptr,
     [](auto& b) { std::memcpy(b.data() + Body(b, "pmod") - 8, "pgen", 4); }},
    {"RecordsOfTheWrongSize", nullptr, [](auto& b) { Set32(b, Body(b, "phdr") - 4, 37); }},
    {"PresetZonesOutOfOrder", nullptr, [](auto& b) { Set16(b, Body(b, "phdr") + 38 + 24, 5); }},
    {"ZoneCountDoesNotMatch", nullptr, [](auto& b) { Set16(b, Body(b, "phdr") + 6 * 38 + 24, 3); }},
    {"GeneratorsOutOfOrder", nullptr, [](auto& b) { Set16(b, Body(b, "ibag") + 4, 6); }},
    {"NoSuchInstrument", nullptr, [](auto& b) { Set16(b, Body(b, "pgen") + 2, 5); }},
    {"NoSuchSample", nullptr, [](auto& b) { Set16(b, Body(b, "igen") + 6, 6); }},
    {"RomSample", [](auto& f) { f.Samples[0].Type = 0x8001; }, nullptr},
    {"CompressedSample", [](auto& f) { f.Samples[0].Type = 0x11; }, nullptr},
    {"LoopOutsideItsSample", [](auto& f) { f.Samples[0].LoopEnd = 121; }, nullptr},
    // Some SoundFonts turn a loop off with loop points of 0: left to FluidSynth's own loader.
    {"LoopPointsOfZero", nullptr,
     [](auto& b) {
       // The loop start and end of the second sample header, offsets 28 and 32 of the record after
       // the first, are set to 0.
       Set32(b, Body(b, "shdr") + 46 + 28, 0);
       Set32(b, Body(b, "shdr") + 46 + 32, 0);
     }},
    {"SampleBeyondTheSampleData", nullptr, [](auto& b) { Set32(b, Body(b, "shdr") + 24, 100000); }},
    {"NoPresetOfTheNumbers",
     [](auto& f) {
       // Only Organ (19) and Strings (49) are left, so programs 0 and 46 find no preset to keep.
       f.Presets = {f.Presets[0], f.Presets[3]};
     },
     nullptr},
    {"MoreAfterThePresetData", nullptr,
     [](auto& b) {
       // Two bytes appended to the end of the file, with the RIFF size grown by 2 to match.
       b.insert(b.end(), {'x', 'x'});
       Set32(b, 4, U32(b, 4) + 2);
       const size_t pdta = Body(b, "pdta") - 12;
       Set32(b, pdta + 4, U32(b, pdta + 4) + 2);
     }},
};

class SoundFontRefusalTest : public testing::TestWithParam<TRefusal> {};

// The font change is made before Build and the byte change after, so byte changes see the built
// layout.
TEST_P(SoundFontRefusalTest, IsRefusedAndNothingIsReadBeyondTheFile) {
  sf2::TFont font = Fixture();
  if (GetParam().font) GetParam().font(font);
  std::vector<uint8_t> bytes = sf2::Build(font);
  if (GetParam().bytes) GetParam().bytes(bytes);
  EXPECT_THROW(TSoundFontSubset(ReadFrom(bytes), bytes.size(), Programs({0, 46})),
               ESoundFontRefused);
}

INSTANTIATE_TEST_SUITE_P(Files, SoundFontRefusalTest, testing::ValuesIn(Refusals),
                         [](const testing::TestParamInfo<TRefusal>& p) { return p.param.name; });

TEST(SoundFontSubsetTest, TruncatedFilesAreRefused) {
  const std::vector<uint8_t> whole = sf2::Build(Fixture());
  // Every shorter length from 0 up to one byte less than the whole is tried.
  for (size_t length = 0; length < whole.size(); ++length) {
    // The file's own size made to match, so that what is missing is found further in.
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
    // Bytes 4 to 7 are the RIFF size, which counts everything after the first 8 bytes; files of
    // under 8 bytes have no size to set.
    if (length >= 8) Set32(bytes, 4, static_cast<uint32_t>(length - 8));
    EXPECT_THROW(TSoundFontSubset(ReadFrom(bytes), bytes.size(), Programs({0})), ESoundFontRefused)
        << length << " bytes";
  }
}

}  // namespace
