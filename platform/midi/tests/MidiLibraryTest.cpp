// The MIDI library end to end: real FluidSynth, real SoundFont, and SDL's disk audio driver writing
// the rendered output to a file that the tests then listen to. The driver runs without pacing
// (SDL_DISKAUDIODELAY=0), and everything is measured in frames of audio, so the tests do not
// depend on the speed of the machine. No sound card is needed.

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/MidiLibrary.h"
#include "tests/fixtures/Sf2Writer.h"
#include "tests/fixtures/SmfWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

constexpr uint32_t kSecond = smf::kTicksPerSecond;
constexpr int32_t kLoop = 7;  // as the player passes them
constexpr int32_t kOnce = 6;

// A rendered signal counts as sound above this RMS and as silence below the floor. Music at the
// library's gain is around 0.1; FluidSynth renders exact zeros once every voice has ended.
constexpr double kSoundRms = 0.02;
constexpr double kSilenceRms = 1e-4;

// An organ chord held for one second: it sounds without a gap until its notes are released.
std::vector<uint8_t> HeldChord() {
  return smf::Make(19, {{0, kSecond, 60, 100}, {0, kSecond, 64, 100}, {0, kSecond, 67, 100}},
                   kSecond);
}
// One short piano note, then silence until the track ends at one second.
std::vector<uint8_t> ShortNote() {
  return smf::Make(0, {{0, kSecond / 5, 72, 110}}, kSecond);
}

class MidiLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvi-midi-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    output_ = dir_ + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    unsetenv("SDL_SOUNDFONTS");
    SetDefaultSoundFont(kDebianSoundFont);
    smf::Write(Path("held.mid"), HeldChord());
    smf::Write(Path("short.mid"), ShortNote());
  }

  void TearDown() override {
    GGSFree();
    // A set-up that GGSFree left to finish on its own thread (it waits only so long) still holds
    // SDL's audio with the driver this test chose; the next test must start audio afresh.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (SDL_WasInit(SDL_INIT_AUDIO) != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "SDL's audio is still in use after GGSFree";
    SetDefaultSoundFont(kDebianSoundFont);
    unsetenv("SDL_SOUNDFONTS");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  int Rate() const { return MidiStatus().sampleRate; }
  uint64_t Frames(double seconds) const { return static_cast<uint64_t>(seconds * Rate()); }

  // Lets the audio thread render until the callback has produced `frames` frames in all.
  void RunUntil(uint64_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (MidiStatus().framesRendered < frames) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the audio callback stalled";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Closes the library and reads what the callback rendered, as left/right float pairs, so that
  // frame n of the result is the n-th frame the callback produced. SDL writes silence while the
  // device is still paused after opening; that lead-in is dropped.
  std::vector<float> Output() {
    // Counted once the audio thread has ended: it renders on while the device closes (without
    // a delay, as fast as the machine goes), and every frame it rendered is in the file.
    GGSFree();
    const uint64_t rendered = MidiStatus().framesRendered;
    std::ifstream file(output_, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<size_t>(file.tellg());
    std::vector<float> samples(bytes / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
    const uint64_t written = samples.size() / 2;
    EXPECT_GE(written, rendered);
    if (written < rendered) return {};
    samples.erase(samples.begin(),
                  samples.begin() + static_cast<ptrdiff_t>(2 * (written - rendered)));
    return samples;
  }

  // Root mean square of frames [from, to) of both channels.
  static double Rms(const std::vector<float>& samples, uint64_t from, uint64_t to) {
    to = std::min<uint64_t>(to, samples.size() / 2);
    if (from >= to) {
      ADD_FAILURE() << "window [" << from << ", " << to << ") is empty";
      return 0;
    }
    double sum = 0;
    for (uint64_t i = 2 * from; i < 2 * to; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(2 * (to - from)));
  }

  std::string dir_;
  std::string output_;
};

TEST_F(MidiLibraryTest, PlaysSoundNotSilence) {
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  ASSERT_EQ(GGSLoadFile(Path("held.mid").c_str(), 1), 0);
  ASSERT_EQ(GGSPlay(kOnce, 0, 0), 0);
  const uint64_t start = MidiStatus().framesAtLastPlay;
  RunUntil(start + Frames(1.0));
  const std::vector<float> out = Output();
  const double rms = Rms(out, start + Frames(0.1), start + Frames(0.9));
  EXPECT_GT(rms, kSoundRms);
  // Loud enough to listen to, and not clipped.
  const float peak = *std::max_element(
      out.begin(), out.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
  EXPECT_LT(std::fabs(peak), 1.0f);
  // The piece starts at once: the first 50 ms already sound.
  EXPECT_GT(Rms(out, start, start + Frames(0.05)), kSoundRms);
}

// The reader's volume multiplies what the synthesizer renders by the square of its fraction, on
// what plays too; at the full level nothing is multiplied at all.
TEST_F(MidiLibraryTest, VolumeScalesTheMusicByTheSquareOfItsFraction) {
  const auto play = [&](int percent) {
    SetMusicVolume(percent);
    EXPECT_EQ(GGSSetDevice(-1, 0), 0);
    EXPECT_EQ(GGSLoadFile(Path("held.mid").c_str(), 1), 0);
    EXPECT_EQ(GGSPlay(kOnce, 0, 0), 0);
    const uint64_t start = MidiStatus().framesAtLastPlay;
    RunUntil(start + Frames(1.0));
    const std::vector<float> out = Output();
    return Rms(out, start + Frames(0.1), start + Frames(0.9));
  };
  const double full = play(100);
  const double half = play(50);
  const double none = play(0);
  SetMusicVolume(100);
  EXPECT_GT(full, kSoundRms);
  EXPECT_NEAR(half / full, 0.25, 0.02);
  EXPECT_LT(none, kSilenceRms);
  EXPECT_EQ(MusicVolume(), 100);
  SetMusicVolume(250);
  EXPECT_EQ(MusicVolume(), 100) << "held to the range";
  SetMusicVolume(-3);
  EXPECT_EQ(MusicVolume(), 0);
  SetMusicVolume(100);
}

// Set up in the background, as the player does: nothing is opened until a piece is played, and
// a piece played while the set-up is still under way starts once the output is open.
TEST_F(MidiLibraryTest, BackgroundSetUpPlaysWhatWasPlayedMeanwhile) {
  ASSERT_EQ(GGSSetDeviceInBackground(-1, 0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(MidiStatus().sounding) << "an output opened with nothing to play";
  EXPECT_EQ(MidiStatus().framesRendered, 0u);
  ASSERT_EQ(GGSLoadFile(Path("held.mid").c_str(), 1), 0);
  ASSERT_EQ(GGSPlay(kLoop, 0, 0), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!MidiStatus().sounding && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(MidiStatus().sounding);
  const uint64_t start = MidiStatus().framesAtLastPlay;
  EXPECT_LT(start, Frames(0.05)) << "the piece waited after the output had opened";
  RunUntil(start + Frames(0.5));
  const std::vector<float> out = Output();
  EXPECT_GT(Rms(out, start + Frames(0.1), start + Frames(0.5)), kSoundRms);
}

// A stop while the set-up is under way forgets the piece: nothing sounds once the output opens.
TEST_F(MidiLibraryTest, BackgroundSetUpForgetsAPieceStoppedMeanwhile) {
  ASSERT_EQ(GGSSetDeviceInBackground(-1, 0), 0);
  ASSERT_EQ(GGSLoadFile(Path("held.mid").c_str(), 1), 0);
  GGSPlay(kLoop, 0, 0);
  GGSStop();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!MidiStatus().sounding && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(MidiStatus().sounding) << "a piece played once opens the output";
  RunUntil(Frames(0.5));
  const std::vector<float> out = Output();
  EXPECT_LT(Rms(out, 0, Frames(0.5)), kSilenceRms);
}

// A SoundFont that never finishes opening (here a named pipe nobody writes) holds up neither the
// calls nor GGSFree for longer than its bound; the set-up then ends by itself.
TEST_F(MidiLibraryTest, HungSoundFontNeverHoldsUpTheCaller) {
  const std::string pipe = Path("hung.sf2");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const auto threads = [] {
    return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
  };
  const auto threadsBefore = threads();
  setenv("SDL_SOUNDFONTS", pipe.c_str(), 1);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(GGSSetDeviceInBackground(-1, 0), 0);
  ASSERT_EQ(GGSLoadFile(Path("held.mid").c_str(), 1), 0);
  GGSPlay(kLoop, 0, 0);
  GGSStop();
  GGSPlay(kLoop, 0, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  GGSFree();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_FALSE(MidiStatus().setUp);
  // Let every opening of the pipe (FluidSynth opens a SoundFont more than once) find a writer
  // that ends at once, until the set-up's thread has gone: it holds SDL's audio till then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (threads() > threadsBefore && std::chrono::steady_clock::now() < deadline) {
    const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(threads(), threadsBefore) << "the set-up's thread did not end";
}

TEST_F(MidiLibraryTest, StopFallsSilentWithinATenthOfASecond) {
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  GGSLoadFile(Path("held.mid").c_str(), 1);
  GGSPlay(kLoop, 0, 0);
  RunUntil(MidiStatus().framesAtLastPlay + Frames(0.5));
  EXPECT_EQ(GGSStop(), 0);
  const uint64_t stop = MidiStatus().framesAtLastStop;
  RunUntil(stop + Frames(0.6));
  const std::vector<float> out = Output();
  EXPECT_GT(Rms(out, stop - Frames(0.2), stop), kSoundRms);
  EXPECT_LT(Rms(out, stop + Frames(0.1), stop + Frames(0.6)), kSilenceRms);
}

TEST_F(MidiLibraryTest, LoopBitDecidesWhetherThePieceGoesOnPastItsEnd) {
  for (const bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "looped" : "once");
    ASSERT_EQ(GGSSetDevice(-1, 0), 0);
    GGSLoadFile(Path("held.mid").c_str(), 1);
    GGSPlay(loop ? kLoop : kOnce, 0, 0);
    const uint64_t start = MidiStatus().framesAtLastPlay;
    RunUntil(start + Frames(3.5));
    const std::vector<float> out = Output();
    // The piece lasts one second; look at every quarter second from one second after its end,
    // when the released notes and their reverberation have faded, to twice its length.
    for (double at = 2.0; at < 3.5; at += 0.25) {
      const double rms = Rms(out, start + Frames(at), start + Frames(at + 0.25));
      if (loop) {
        EXPECT_GT(rms, kSoundRms) << "at " << at << " s";
      } else {
        EXPECT_LT(rms, kSilenceRms) << "at " << at << " s";
      }
    }
  }
}

TEST_F(MidiLibraryTest, SecondPieceReplacesTheFirst) {
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  GGSLoadFile(Path("held.mid").c_str(), 1);
  GGSPlay(kLoop, 0, 0);
  RunUntil(MidiStatus().framesAtLastPlay + Frames(0.5));
  // No GGSStop in between: playing the new piece alone must end the looping chord.
  GGSLoadFile(Path("short.mid").c_str(), 1);
  GGSPlay(kOnce, 0, 0);
  const uint64_t second = MidiStatus().framesAtLastPlay;
  RunUntil(second + Frames(1.6));
  const std::vector<float> out = Output();
  // Rendering runs faster than real time here, so a start delayed by the machine's load (the
  // new preset's samples are loaded as the piece starts) shows as more audio than it would at a
  // sound card's pace: the piece must sound within its first half second.
  double loudest = 0;
  for (double at = 0; at <= 0.35; at += 0.05) {
    loudest = std::max(loudest, Rms(out, second + Frames(at), second + Frames(at + 0.15)));
  }
  EXPECT_GT(loudest, kSoundRms) << "the second piece starts";
  EXPECT_LT(Rms(out, second + Frames(1.0), second + Frames(1.6)), kSilenceRms)
      << "nothing of the first piece is left once the second has ended";
}

// The synthesizer holds only the instruments of the pieces played so far: a piece with others
// gets them. A flute holds its note where the piano that stands in for a missing instrument fades.
TEST_F(MidiLibraryTest, APieceWithOtherInstrumentsGetsThem) {
  smf::Write(Path("flute.mid"), smf::Make(73, {{0, 2 * kSecond, 72, 100}}, 2 * kSecond));
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  GGSLoadFile(Path("held.mid").c_str(), 1);
  GGSPlay(kOnce, 0, 0);
  RunUntil(MidiStatus().framesAtLastPlay + Frames(0.3));
  GGSLoadFile(Path("flute.mid").c_str(), 1);
  GGSPlay(kOnce, 0, 0);
  const uint64_t second = MidiStatus().framesAtLastPlay;
  RunUntil(second + Frames(2.0));
  const std::vector<float> out = Output();
  const double early = Rms(out, second + Frames(0.2), second + Frames(0.7));
  const double late = Rms(out, second + Frames(1.4), second + Frames(1.9));
  EXPECT_GT(early, kSoundRms);
  EXPECT_GT(late, 0.5 * early) << "early " << early << ", late " << late;
}

// The library's lines in Log (SDL's disk driver writes lines of its own).
std::vector<std::string> MusicLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("morvi:", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// Calls Call and checks that it returns without waiting on Pipe (opened for reading, no
// writer): should it wait, a watchdog gives the pipe writers that end at once, so that the call
// returns and the test fails instead of hanging. Call runs on the test's own thread, where SDL
// keeps its per-thread state until the end of the program: a thread that called into SDL and
// ended would leave that state behind as a leak.
void ReturnsWithoutWaitingOn(const std::string& pipe, const std::function<void()>& call) {
  std::atomic<bool> done{false};
  std::atomic<bool> released{false};
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (!done) {
      released = true;
      const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  call();
  done = true;
  watchdog.join();
  EXPECT_FALSE(released) << "the call waits on the named pipe " << pipe;
}

// The SoundFont gone, or a named pipe put in its place, by the time a piece needs instruments not
// yet loaded: one warning, that piece is silent, the caller does not wait, and the library goes on
// working.
struct TSoundFontChange {
  const char* name;
  void (*change)(const std::string& path);
};
void PrintTo(const TSoundFontChange& c, std::ostream* out) {
  *out << c.name;
}

const TSoundFontChange SoundFontChanges[] = {
    {"Removed", [](const std::string& path) { fs::remove(path); }},
    {"ReplacedByANamedPipe",
     [](const std::string& path) {
       fs::remove(path);
       ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
     }},
};

class SoundFontChangeTest : public MidiLibraryTest,
                            public testing::WithParamInterface<TSoundFontChange> {};

TEST_P(SoundFontChangeTest, LeavesThePieceThatNeedsItSilent) {
  fs::copy_file(kDebianSoundFont, Path("gone.sf2"));
  setenv("SDL_SOUNDFONTS", Path("gone.sf2").c_str(), 1);
  smf::Write(Path("flute.mid"), smf::Make(73, {{0, kSecond, 72, 100}}, kSecond));
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  GetParam().change(Path("gone.sf2"));
  testing::internal::CaptureStderr();
  GGSLoadFile(Path("flute.mid").c_str(), 1);
  ReturnsWithoutWaitingOn(Path("gone.sf2"), [] { GGSPlay(kOnce, 0, 0); });
  const uint64_t start = MidiStatus().framesAtLastPlay;
  RunUntil(start + Frames(0.6));
  GGSStop();
  const std::string log = testing::internal::GetCapturedStderr();
  const std::vector<float> out = Output();
  EXPECT_NE(log.find("morvi: music: cannot load SoundFont: " + Path("gone.sf2")), std::string::npos)
      << log;
  EXPECT_LT(Rms(out, start, start + Frames(0.5)), kSilenceRms);
}

INSTANTIATE_TEST_SUITE_P(Changes, SoundFontChangeTest, testing::ValuesIn(SoundFontChanges),
                         [](const testing::TestParamInfo<TSoundFontChange>& param) {
                           return std::string(param.param.name);
                         });

// SDL_SOUNDFONTS naming a named pipe, the set-up on the caller's thread (as under an
// address-space limit): the pipe is passed over with one line, without waiting for a writer, and
// the default SoundFont plays.
TEST_F(MidiLibraryTest, ANamedPipeAsSoundFontIsPassedOverWithOneLine) {
  const std::string pipe = Path("pipe.sf2");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  setenv("SDL_SOUNDFONTS", pipe.c_str(), 1);
  testing::internal::CaptureStderr();
  ReturnsWithoutWaitingOn(pipe, [] { GGSSetDevice(-1, 0); });
  GGSLoadFile(Path("short.mid").c_str(), 1);
  GGSPlay(kOnce, 0, 0);
  const uint64_t start = MidiStatus().framesAtLastPlay;
  RunUntil(start + Frames(0.15));
  const std::string log = testing::internal::GetCapturedStderr();
  const std::vector<float> out = Output();
  const std::string line =
      "morvi: music: cannot load SoundFont: it is a named pipe, not a file: " + pipe;
  EXPECT_EQ(MusicLines(log), std::vector<std::string>{line}) << log;
  EXPECT_GT(Rms(out, start, start + Frames(0.15)), kSoundRms);
}

// A SoundFont 3 whose samples are in no format FluidSynth decodes (here plain 16-bit points
// marked as compressed) loads, and its instruments are silent: one line says why, however often
// they are played.
TEST_F(MidiLibraryTest, SoundFontWhoseSamplesCannotBeDecodedIsSaidOnce) {
  sf2::TFont font;
  font.Major = 3;
  std::vector<int16_t> points(4000);
  for (size_t i = 0; i < points.size(); ++i) points[i] = static_cast<int16_t>((i * 7919) % 20000);
  font.Samples = {{"noise", points, 0, 0, 0x11, 0}};  // mono, compressed
  font.Instruments = {{"noise", {{{}, 0}}}};
  font.Presets = {{"piano", 0, 0, {{{}, 0}}}};
  const std::string path = Path("font.sf3");
  const std::vector<uint8_t> bytes = sf2::Build(font);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  setenv("SDL_SOUNDFONTS", path.c_str(), 1);
  testing::internal::CaptureStderr();
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  GGSLoadFile(Path("short.mid").c_str(), 1);
  for (int round = 0; round < 3; ++round) {
    GGSPlay(kOnce, 0, 0);
    RunUntil(MidiStatus().framesAtLastPlay + Frames(0.3));
  }
  const uint64_t start = MidiStatus().framesAtLastPlay;
  GGSStop();
  const std::string log = testing::internal::GetCapturedStderr();
  const std::vector<float> out = Output();
  const std::string line =
      "morvi: music: the SoundFont's samples cannot be read or decoded; its instruments are "
      "silent: " +
      path;
  EXPECT_EQ(MusicLines(log), std::vector<std::string>{line}) << log;
  EXPECT_LT(Rms(out, start, start + Frames(0.3)), kSilenceRms);
}

TEST_F(MidiLibraryTest, PlayAfterStopStartsThePieceAgain) {
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  GGSLoadFile(Path("short.mid").c_str(), 1);
  GGSPlay(kOnce, 0, 0);
  RunUntil(MidiStatus().framesAtLastPlay + Frames(0.1));
  GGSStop();
  GGSPlay(kOnce, 0, 0);
  const uint64_t again = MidiStatus().framesAtLastPlay;
  RunUntil(again + Frames(0.2));
  const std::vector<float> out = Output();
  EXPECT_GT(Rms(out, again, again + Frames(0.15)), kSoundRms);
}

// Files the library must refuse without a sound and without a crash. Each follows a piece that
// played, to show that a failed load leaves nothing behind to replay.
struct TBadFile {
  const char* name;
  void (*make)(const std::string& path);
  const char* warning;
};
void PrintTo(const TBadFile& c, std::ostream* out) {
  *out << c.name;
}

const TBadFile BadFiles[] = {
    {"missing", [](const std::string&) {}, "MIDI file not found"},
    {"text", [](const std::string& path) { std::ofstream(path) << "this is not music\n"; },
     "not a Standard MIDI File"},
    {"empty", [](const std::string& path) { std::ofstream{path}; }, "not a Standard MIDI File"},
    {"truncated",
     [](const std::string& path) {
       std::vector<uint8_t> bytes = HeldChord();
       bytes.resize(bytes.size() - 10);
       smf::Write(path, bytes);
     },
     "damaged or truncated Standard MIDI File"},
    {"header only",
     [](const std::string& path) {
       std::vector<uint8_t> bytes = HeldChord();
       bytes.resize(14);
       smf::Write(path, bytes);
     },
     "damaged or truncated Standard MIDI File"},
    // A track whose End-of-Track is gone: FluidSynth's parser would read on without end.
    {"track without its end",
     [](const std::string& path) {
       std::vector<uint8_t> bytes = HeldChord();
       bytes[bytes.size() - 2] = 0x7F;  // FF 2F 00 becomes FF 7F 00, a sequencer-specific event
       smf::Write(path, bytes);
     },
     "damaged or truncated Standard MIDI File"},
    {"format 3",
     [](const std::string& path) {
       smf::Write(path, smf::Join({smf::Header(3, 1, 480), smf::Track({{0, {0x90, 60, 100}}})}));
     },
     "not a Standard MIDI File (format 3"},
    // The dense file of a report, which FluidSynth's player took some 35 s to start while the
    // window waited: 600,000 note-ons at the first tick.
    {"600,000 notes at once",
     [](const std::string& path) {
       smf::Write(path, smf::Join({smf::Header(0, 1, 480), smf::Track(std::vector<smf::TRawEvent>(
                                                               600'000, {0, {0x90, 60, 100}}))}));
     },
     "MIDI file has too many events at once to be played in time"},
    // A name that leads to a file of the system whose size is not known in advance and whose
    // contents have no end worth the name: it is not read.
    {"endless system file",
     [](const std::string& path) { fs::create_symlink("/proc/self/pagemap", path); },
     "cannot read MIDI file"},
    {"directory", [](const std::string& path) { fs::create_directory(path); },
     "cannot read MIDI file"},
    // Opening a pipe for reading would wait for a writer forever.
    {"pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
     "cannot read MIDI file"},
};

class MidiBadFileTest : public MidiLibraryTest, public testing::WithParamInterface<TBadFile> {};

TEST_P(MidiBadFileTest, IsSilentAndWarnsOnce) {
  const TBadFile& bad = GetParam();
  const std::string path = Path("bad.mid");
  bad.make(path);
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  GGSLoadFile(Path("held.mid").c_str(), 1);
  GGSPlay(kLoop, 0, 0);
  RunUntil(MidiStatus().framesAtLastPlay + Frames(0.2));

  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    GGSStop();
    EXPECT_LT(GGSLoadFile(path.c_str(), 1), 0);
    EXPECT_FALSE(MidiStatus().pieceLoaded);
    GGSPlay(kLoop, 0, 0);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  // A play without a piece still stops what played, so the last stop marks where it began.
  const uint64_t last = MidiStatus().framesAtLastStop;
  RunUntil(last + Frames(0.5));
  const std::vector<float> out = Output();
  EXPECT_LT(Rms(out, last + Frames(0.1), last + Frames(0.5)), kSilenceRms);

  const std::string line = std::string("morvi: music: ") + bad.warning;
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << "warned more than once:\n" << log;
  EXPECT_NE(log.find(path), std::string::npos) << "the warning names the file:\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Files, MidiBadFileTest, testing::ValuesIn(BadFiles),
                         [](const testing::TestParamInfo<TBadFile>& param) {
                           std::string name = param.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST_F(MidiLibraryTest, FileNamesAreShiftJisWithBackslashes) {
  // 表 is 0x95 0x5C in Shift-JIS: its second byte is the code of '\', which must not be taken
  // for a folder separator.
  fs::create_directory(Path("曲"));
  smf::Write(Path("曲/表.mid"), ShortNote());
  const std::string sjis = dir_ + "\\\x8B\xC8\\\x95\x5C.mid";
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  EXPECT_EQ(GGSLoadFile(sjis.c_str(), 1), 0);
  EXPECT_TRUE(MidiStatus().pieceLoaded);
}

struct TSoundFontCase {
  const char* name;
  const char* environment;  // SDL_SOUNDFONTS, with {dir} for the test folder; null = unset
  bool defaultExists;
  bool sounding;
  const char* warning;  // expected on stderr, or null for none
};
void PrintTo(const TSoundFontCase& c, std::ostream* out) {
  *out << c.name;
}

const TSoundFontCase SoundFontCases[] = {
    {"UnsetAndNoDefault", nullptr, false, false, "no SoundFont; music is silent"},
    {"EnvironmentTakesPrecedence", "/usr/share/sounds/sf2/TimGM6mb.sf2", false, true, nullptr},
    {"MissingEntriesAreSkipped", "{dir}/absent.sf2;/usr/share/sounds/sf2/TimGM6mb.sf2", false, true,
     nullptr},
    {"CorruptFallsBackToDefault", "{dir}/corrupt.sf2", true, true, "cannot load SoundFont"},
    {"NothingUsable", "{dir}/corrupt.sf2", false, false, "no SoundFont; music is silent"},
};

class MidiSoundFontTest : public MidiLibraryTest,
                          public testing::WithParamInterface<TSoundFontCase> {};

TEST_P(MidiSoundFontTest, ChoosesTheSoundFontOrStaysSilent) {
  const TSoundFontCase& c = GetParam();
  std::ofstream(Path("corrupt.sf2")) << "RIFF but not really a SoundFont";
  if (c.environment != nullptr) {
    std::string value = c.environment;
    for (size_t at; (at = value.find("{dir}")) != std::string::npos;) value.replace(at, 5, dir_);
    setenv("SDL_SOUNDFONTS", value.c_str(), 1);
  }
  SetDefaultSoundFont(c.defaultExists ? kDebianSoundFont : Path("no-default.sf2"));

  testing::internal::CaptureStderr();
  GGSSetDevice(-1, 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(MidiStatus().sounding, c.sounding);
  if (c.warning != nullptr) {
    EXPECT_NE(log.find(std::string("morvi: music: ") + c.warning), std::string::npos) << log;
  } else {
    EXPECT_EQ(log.find("morvi: music:"), std::string::npos) << log;
  }
  // Silent or not, the calls work and return.
  EXPECT_EQ(GGSLoadFile(Path("short.mid").c_str(), 1), 0);
  GGSPlay(kLoop, 0, 0);
  if (c.sounding) {
    RunUntil(MidiStatus().framesAtLastPlay + Frames(0.15));
    const uint64_t start = MidiStatus().framesAtLastPlay;
    const std::vector<float> out = Output();
    EXPECT_GT(Rms(out, start, start + Frames(0.15)), kSoundRms);
  } else {
    GGSStop();
    EXPECT_EQ(GGSFree(), 0);
    EXPECT_FALSE(fs::exists(output_)) << "no device was opened";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MidiSoundFontTest, testing::ValuesIn(SoundFontCases),
                         [](const testing::TestParamInfo<TSoundFontCase>& param) {
                           return std::string(param.param.name);
                         });

struct TDriverCase {
  const char* name;
  const char* driver;
  const char* file;  // SDL_DISKAUDIOFILE relative to the test folder, for the disk driver
  bool sounding;
};
void PrintTo(const TDriverCase& c, std::ostream* out) {
  *out << c.name;
}

const TDriverCase DriverCases[] = {
    {"Dummy", "dummy", "", true},
    {"NoSuchDriver", "no-such-driver", "", false},
    {"DiskCannotOpen", "disk", "no/such/folder/out.raw", false},
};

class MidiDriverTest : public MidiLibraryTest, public testing::WithParamInterface<TDriverCase> {};

TEST_P(MidiDriverTest, RunsOnWithoutHangingOrCrashing) {
  const TDriverCase& c = GetParam();
  setenv("SDL_AUDIODRIVER", c.driver, 1);
  setenv("SDL_DISKAUDIOFILE", Path(c.file).c_str(), 1);
  testing::internal::CaptureStderr();
  GGSSetDevice(-1, 0);
  GGSSetDevice(-1, 0);  // a repeated set-up changes nothing and warns no more
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(MidiStatus().sounding, c.sounding);
  const std::string warning = "morvi: music:";
  if (c.sounding) {
    EXPECT_EQ(log.find(warning), std::string::npos) << log;
  } else {
    EXPECT_NE(log.find(warning), std::string::npos) << log;
    EXPECT_EQ(log.find(warning), log.rfind(warning)) << log;
  }
  for (int i = 0; i < 3; ++i) {
    GGSStop();
    GGSLoadFile(Path("held.mid").c_str(), 1);
    GGSPlay(kLoop, 0, 0);
  }
  if (c.sounding) {
    // The dummy driver paces the callback in real time; a little of it must run.
    RunUntil(MidiStatus().framesAtLastPlay + 1);
  }
  GGSStop();
  EXPECT_EQ(GGSFree(), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, MidiDriverTest, testing::ValuesIn(DriverCases),
                         [](const testing::TestParamInfo<TDriverCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(MidiLibraryTest, CallsOutsideSetUpAreRefused) {
  EXPECT_LT(GGSLoadFile(Path("held.mid").c_str(), 1), 0);
  EXPECT_LT(GGSPlay(kLoop, 0, 0), 0);
  EXPECT_LT(GGSStop(), 0);
  EXPECT_LT(GGSFree(), 0);
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  EXPECT_EQ(GGSFree(), 0);
  EXPECT_LT(GGSPlay(kLoop, 0, 0), 0);
  EXPECT_FALSE(MidiStatus().setUp);
}

// Replacing the player while the callback renders flat out: the case that crashes when a change
// of player is not kept apart from the audio thread. Run under AddressSanitizer as well.
TEST_F(MidiLibraryTest, ThousandPlayStopPlayCyclesWhileRendering) {
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  ASSERT_EQ(GGSLoadFile(Path("held.mid").c_str(), 1), 0);
  const uint64_t before = MidiStatus().framesRendered;
  for (int i = 0; i < 1000; ++i) {
    GGSPlay(kLoop, 0, 0);
    GGSStop();
    GGSPlay(kLoop, 0, 0);
    if (i % 100 == 0) GGSLoadFile(Path(i % 200 == 0 ? "short.mid" : "held.mid").c_str(), 1);
  }
  EXPECT_GT(MidiStatus().framesRendered, before) << "the callback ran during the cycles";
  EXPECT_TRUE(MidiStatus().sounding);
  EXPECT_EQ(GGSFree(), 0);
}

// Files that FluidSynth's own reader refuses, and whose refusal made its player spin inside the
// audio thread for good while the window waited on it; they are valid (or harmless) and play.
struct TOddFile {
  const char* name;
  std::vector<uint8_t> (*make)();
};
void PrintTo(const TOddFile& c, std::ostream* out) {
  *out << c.name;
}

std::vector<smf::TRawEvent> OrganChord() {
  return {{0, {0xC0, 19}},
          {0, {0x90, 60, 100}},
          {0, {0x90, 64, 100}},
          {960, {0x80, 60, 0}},
          {0, {0x80, 64, 0}}};
}

const TOddFile OddFiles[] = {
    {"UnknownChunkBeforeTheTrack",
     [] {
       return smf::Join(
           {smf::Header(0, 1, 480), smf::Chunk("XFIH", {0, 1, 2, 3}), smf::Track(OrganChord())});
     }},
    {"HeaderOfEightBytes",
     [] {
       return smf::Join({smf::Header(0, 1, 480, {0, 0}), smf::Track(OrganChord())});
     }},
    {"SmpteTime",
     [] {
       return smf::Join({smf::Header(0, 1, 0xE728), smf::Track(OrganChord())});
     }},
    {"TwoHundredTracks",
     [] {
       std::vector<uint8_t> file = smf::Header(1, 200, 480);
       for (int i = 0; i < 200; ++i) {
         const auto track = smf::Track(i == 0 ? OrganChord() : std::vector<smf::TRawEvent>{});
         file.insert(file.end(), track.begin(), track.end());
       }
       return file;
     }},
    {"ShortTempoAndTimeSignature",
     [] {
       auto events = OrganChord();
       events.insert(events.begin(),
                     {{0, {0xFF, 0x51, 0x01, 0x07}}, {0, {0xFF, 0x58, 0x02, 4, 2}}});
       return smf::Join({smf::Header(0, 1, 480), smf::Track(events)});
     }},
    {"F7SystemExclusive",
     [] {
       auto events = OrganChord();
       events.insert(events.begin(), {0, {0xF7, 0x03, 0x43, 0x10, 0x4C}});
       return smf::Join({smf::Header(0, 1, 480), smf::Track(events)});
     }},
};

class MidiOddFileTest : public MidiLibraryTest, public testing::WithParamInterface<TOddFile> {};

TEST_P(MidiOddFileTest, PlaysAndStopsAtOnce) {
  smf::Write(Path("odd.mid"), GetParam().make());
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(GGSLoadFile(Path("odd.mid").c_str(), 1), 0);
  GGSPlay(kLoop, 0, 0);
  const uint64_t start = MidiStatus().framesAtLastPlay;
  RunUntil(start + Frames(0.5));
  GGSStop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const uint64_t stop = MidiStatus().framesAtLastStop;
  RunUntil(stop + Frames(0.3));
  const std::vector<float> out = Output();
  EXPECT_GT(Rms(out, start + Frames(0.05), start + Frames(0.45)), kSoundRms);
  EXPECT_LT(Rms(out, stop + Frames(0.1), stop + Frames(0.3)), kSilenceRms);
}

INSTANTIATE_TEST_SUITE_P(Files, MidiOddFileTest, testing::ValuesIn(OddFiles),
                         [](const testing::TestParamInfo<TOddFile>& param) {
                           return std::string(param.param.name);
                         });

// Sixty-four notes struck at once at full strength on an organ: the voices add up to several
// times full scale, which a sound card clips into harsh noise.
TEST_F(MidiLibraryTest, DenseChordDoesNotClip) {
  std::vector<smf::TNote> notes;
  for (uint8_t key = 36; key < 100; ++key) notes.push_back({0, kSecond, key, 127});
  smf::Write(Path("dense.mid"), smf::Make(19, notes, kSecond));
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  ASSERT_EQ(GGSLoadFile(Path("dense.mid").c_str(), 1), 0);
  GGSPlay(kOnce, 0, 0);
  const uint64_t start = MidiStatus().framesAtLastPlay;
  RunUntil(start + Frames(1.2));
  const std::vector<float> out = Output();
  float peak = 0;
  for (uint64_t i = 2 * start; i < 2 * (start + Frames(1.2)) && i < out.size(); ++i) {
    peak = std::max(peak, std::fabs(out[i]));
  }
  EXPECT_LT(peak, 1.0f);
  EXPECT_GT(peak, 0.5f) << "the chord is still loud";
}

// The heaviest piece the library accepts: 40,000 notes at once, looping every 50 ms. The window's
// thread must be able to stop and change it at any moment, and the audio thread must go on
// producing output, bounded in what each callback does.
TEST_F(MidiLibraryTest, HeaviestPieceNeverHoldsUpTheCaller) {
  std::vector<smf::TRawEvent> events(40'000, {0, {0x90, 60, 100}});
  for (std::size_t i = 0; i < events.size(); ++i) {
    events[i].bytes = {static_cast<uint8_t>(0x90 | (i % 16)), static_cast<uint8_t>(i % 128), 100};
  }
  smf::Write(Path("heavy.mid"), smf::Join({smf::Header(0, 1, 480), smf::Track(events, 24)}));
  ASSERT_EQ(GGSSetDevice(-1, 0), 0);
  ASSERT_EQ(GGSLoadFile(Path("heavy.mid").c_str(), 1), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0; round < 20; ++round) {
    GGSPlay(kLoop, 0, 0);
    RunUntil(MidiStatus().framesAtLastPlay + Frames(0.2));
    if (round % 2 == 0) GGSStop();
    // A hang detector, not a speed figure: the calls return while the piece plays.
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
  }
  GGSStop();
  RunUntil(MidiStatus().framesAtLastStop + Frames(0.1));
  EXPECT_EQ(GGSFree(), 0);
}

}  // namespace
