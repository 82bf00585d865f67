// The cut-down SoundFont through real FluidSynth and Debian's General MIDI SoundFont: a piece
// sounds the same, sample for sample, as through the whole SoundFont loaded as FluidSynth loads
// one by default (all its samples at once).
//
// (Loaded the other way, each preset's samples read when a channel selects it, FluidSynth ends
// unlooped samples slightly differently: a drum's last milliseconds differ by some -40 dB.)

#include "platform/midi/linux/SoundFontLoader.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi/MidiLibrary.h"
#include "platform/midi/SmfPiece.h"

namespace {

using namespace platform;

constexpr int kRate = 44100;

struct SettingsDeleter {
  void operator()(fluid_settings_t* p) const { delete_fluid_settings(p); }
};
struct SynthDeleter {
  void operator()(fluid_synth_t* p) const { delete_fluid_synth(p); }
};

// Renders the first Seconds of Piece with the SoundFont FluidSynth loads by Name.
std::vector<float> RenderWith(const TSmfPiece& piece, double seconds, const std::string& name) {
  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
  fluid_settings_setnum(settings.get(), "synth.sample-rate", kRate);
  fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 0);
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
  fluid_synth_add_sfloader(synth.get(), NewSubsetLoader(settings.get()));
  EXPECT_NE(fluid_synth_sfload(synth.get(), name.c_str(), 1), FLUID_FAILED) << name;

  const auto frames = static_cast<size_t>(seconds * kRate);
  std::vector<float> out(2 * frames);
  size_t done = 0;
  auto renderTo = [&](size_t frame) {
    // In blocks of 64 frames, FluidSynth's own, as the player renders.
    for (; done < frame; done = std::min(done + 64, frame)) {
      float* at = out.data() + 2 * done;
      const int n = static_cast<int>(std::min<size_t>(64, frame - done));
      fluid_synth_write_float(synth.get(), n, at, 0, 2, at, 1, 2);
    }
  };
  for (const TSmfEvent& e : piece.Events) {
    const auto frame = static_cast<size_t>(e.Micros * kRate / 1'000'000);
    if (frame >= frames) break;
    renderTo(frame);
    const int channel = e.Status & 0x0F;
    switch (e.Status & 0xF0) {
      case 0x80:
        fluid_synth_noteoff(synth.get(), channel, e.Data1);
        break;
      case 0x90:
        fluid_synth_noteon(synth.get(), channel, e.Data1, e.Data2);
        break;
      case 0xB0:
        fluid_synth_cc(synth.get(), channel, e.Data1, e.Data2);
        break;
      case 0xC0:
        fluid_synth_program_change(synth.get(), channel, e.Data1);
        break;
      case 0xE0:
        fluid_synth_pitch_bend(synth.get(), channel, e.Data1 | e.Data2 << 7);
        break;
      case 0xF0: {
        const std::vector<uint8_t>& data = piece.SysexData[e.Sysex];
        fluid_synth_sysex(synth.get(), reinterpret_cast<const char*>(data.data()),
                          static_cast<int>(data.size()), nullptr, nullptr, nullptr, 0);
        break;
      }
      default:
        break;
    }
  }
  renderTo(frames);
  return out;
}

// Renders the first Seconds of Piece with the whole SoundFont or one cut down to the piece.
std::vector<float> Render(const TSmfPiece& piece, double seconds, bool cutDown) {
  return RenderWith(
      piece, seconds,
      cutDown ? SubsetName(kDebianSoundFont, ProgramsOf(piece)) : std::string(kDebianSoundFont));
}

TSmfEvent At(double seconds, uint8_t status, uint8_t data1, uint8_t data2 = 0) {
  return {static_cast<uint64_t>(seconds * 1e6), status, data1, data2, 0};
}

// Reaches presets in every way a piece can: program changes, a bank with no such preset (which
// falls back to bank 0), the drum channel, and a channel a GS message turns into a drum part.
TSmfPiece EveryWayToAPreset() {
  TSmfPiece piece;
  piece.SysexData = {{0x41, 0x10, 0x42, 0x12, 0x40, 0x13, 0x15, 0x02, 0x16}};  // part 4: drums
  piece.Events = {
      At(0.0, 0xF0, 0, 0),    At(0.0, 0xC0, 46),      At(0.0, 0xB1, 0, 8),
      At(0.0, 0xC1, 49),      At(0.0, 0xC2, 73),      At(0.0, 0xC3, 25),
      At(0.0, 0x90, 60, 100), At(0.0, 0x91, 64, 100), At(0.0, 0x92, 67, 90),
      At(0.0, 0x99, 36, 120), At(0.0, 0x93, 38, 120), At(0.2, 0x99, 42, 100),
      At(0.4, 0x93, 40, 110), At(0.5, 0xE2, 0, 80),   At(0.6, 0x80, 60, 0),
      At(0.6, 0xC0, 0),       At(0.6, 0x90, 72, 100), At(0.9, 0x81, 64, 0),
      At(1.0, 0x80, 72, 0),   At(1.0, 0x82, 67, 0),
  };
  return piece;
}

TSmfPiece DemoPiece(const char* name = "tsuki.mid") {
  std::ifstream file(std::string(MORVI_SOURCE_DIR) + "/demo/dat/" + name, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  TSmfReading reading = ReadSmf(bytes, kRate);
  EXPECT_EQ(reading.Problem, "");
  return std::move(reading.Piece);
}

double Rms(const std::vector<float>& samples) {
  double sum = 0;
  for (float s : samples) sum += double(s) * s;
  return std::sqrt(sum / double(samples.size()));
}

TEST(SoundFontLoaderTest, CutDownSoundFontSoundsExactlyAsTheWholeOne) {
  const struct {
    const char* name;
    TSmfPiece piece;
    double seconds;
  } cases[] = {{"every way to a preset", EveryWayToAPreset(), 1.5},
               {"the demo's music", DemoPiece(), 6.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> whole = Render(c.piece, c.seconds, false);
    const std::vector<float> cut = Render(c.piece, c.seconds, true);
    EXPECT_GT(Rms(whole), 0.01) << "the piece sounds";
    ASSERT_EQ(whole.size(), cut.size());
    size_t differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) differing += whole[i] != cut[i];
    EXPECT_EQ(differing, 0u) << "of " << whole.size() << " samples";
  }
}

// The cut a story's web page gets (morvi --bundle): cut to the programs of all its pieces and
// written out as a file of its own, which FluidSynth's own loader reads like any SoundFont.
TEST(SoundFontLoaderTest, ACutWrittenOutSoundsAsTheWholeOneForEveryPieceItWasCutFor) {
  std::ifstream in(kDebianSoundFont, std::ios::binary);
  const std::vector<uint8_t> whole{std::istreambuf_iterator<char>(in), {}};
  const TReadAt readAt = [&whole](uint64_t offset, std::span<uint8_t> out) {
    std::copy_n(whole.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  };
  const TSmfPiece pieces[] = {DemoPiece("tsuki.mid"), DemoPiece("asa.mid")};
  const TSoundFontSubset subset(readAt, whole.size(),
                                ProgramsOf(pieces[0]) | ProgramsOf(pieces[1]));
  std::vector<uint8_t> cut(subset.Size());
  subset.Read(0, cut, readAt);
  const std::string written = testing::TempDir() + "morvi-cut-for-a-story.sf2";
  std::ofstream(written, std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  EXPECT_LT(cut.size(), whole.size() / 2) << "a cut that is no cut";

  for (const TSmfPiece& piece : pieces) {
    const std::vector<float> fromWhole = RenderWith(piece, 4.0, kDebianSoundFont);
    const std::vector<float> fromCut = RenderWith(piece, 4.0, written);
    EXPECT_GT(Rms(fromWhole), 0.01) << "the piece sounds";
    EXPECT_EQ(fromWhole, fromCut);
  }
  std::remove(written.c_str());
}

TEST(SoundFontLoaderTest, OtherNamesAreLeftToTheLoadersAfterIt) {
  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
  fluid_synth_add_sfloader(synth.get(), NewSubsetLoader(settings.get()));
  EXPECT_NE(fluid_synth_sfload(synth.get(), kDebianSoundFont, 1), FLUID_FAILED);
  TPrograms piano;
  piano.set(0);
  // A path that is no SoundFont: neither loader takes it.
  EXPECT_EQ(fluid_synth_sfload(synth.get(), SubsetName("/etc/hostname", piano).c_str(), 1),
            FLUID_FAILED);
  EXPECT_EQ(fluid_synth_sfcount(synth.get()), 1);
}

}  // namespace
