#pragma once
// The synthesis behind the MIDI library's five calls (MidiLibrary.h), one per operating system.
// platform/linux renders with FluidSynth and a General MIDI SoundFont into an SDL audio device;
// platform/windows plays through SDL2_mixer: the system's own MIDI synthesizer, or its Timidity
// player with the patches that come with the program where the system has none. The library
// reads and checks every file itself, and hands an output only pieces that passed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi/SmfPiece.h"

namespace platform {

// Frames per second of the output, stereo 32-bit float; pieces are checked against it.
inline constexpr int kMidiSampleRate = 44100;

// The factor every output sample is multiplied by (SetMusicVolume, MidiLibrary.h): exactly 1
// at the full level, where outputs leave their samples untouched. Read on any thread.
float MusicGain();

// Counters the output writes (some on its audio thread) and tests read; they outlive the output.
struct TMidiCounters {
  std::atomic<uint64_t> framesRendered{0};
  std::atomic<uint64_t> framesAtLastStop{0};
  std::atomic<uint64_t> framesAtLastPlay{0};
  std::atomic<uint64_t> callbackNanoseconds{0};
  std::atomic<uint64_t> piecesDropped{0};
  std::atomic<int> sampleRate{0};

  void Reset() {
    framesRendered = 0;
    framesAtLastStop = 0;
    framesAtLastPlay = 0;
    callbackNanoseconds = 0;
    piecesDropped = 0;
    sampleRate = 0;
  }
};

// A piece read whole and checked: its events, and the file's bytes as they were read.
struct TMidiPiece {
  std::shared_ptr<const TSmfPiece> Events;
  std::shared_ptr<const std::vector<uint8_t>> Bytes;
  std::string Name;  // the file's path, for warnings
};

// Says why music cannot sound: a cause ("cannot open sound device; music is silent") and what it
// concerns (a device, a file); the library writes each once.
using TMidiWarning = std::function<void(const std::string& cause, const std::string& subject)>;

class TMidiOutput {
 public:
  virtual ~TMidiOutput() = default;
  // True where setting up must run on the caller's thread (Linux: under an address-space limit,
  // where the room left for the synthesizer can be judged only while nothing else loads).
  virtual bool SetUpInPlace() const = 0;
  // The slow part of setting up: SDL's audio, the synthesizer and its instruments. It may run on
  // a thread of its own, before anything else is asked of the output. False when the output
  // cannot sound; it has said why through Warn.
  virtual bool Prepare() = 0;
  // Loads what Piece needs (its instruments) ahead of Play, which would otherwise load it as
  // the piece starts. Called between Prepare and Open.
  virtual void Ready(const TMidiPiece& piece) { (void)piece; }
  // Opens the output device, after Prepare succeeded; the set-up does it once a piece is first
  // played, so that a story without music has no audio thread at all.
  virtual void Open() = 0;
  // An output device is open.
  virtual bool Sounding() const = 0;
  // Plays Piece from its start, in place of anything that plays; looping forever with Loop.
  // False when it cannot sound (what played has stopped all the same). Returns at once.
  virtual bool Play(const TMidiPiece& piece, bool loop) = 0;
  // Ends any playback at once, cutting notes that still sound.
  virtual void Stop() = 0;
};

// The output of this system, not yet set up (nothing is started until Prepare): Device -1 for
// the system's default, n >= 0 for SDL's n-th output device. SoundFont: the default SoundFont,
// where the output uses one. Warn may be called from the thread that sets up and from the
// output's own threads.
std::unique_ptr<TMidiOutput> MakeMidiOutput(int32_t device, const std::string& soundFont,
                                            TMidiWarning warn, TMidiCounters& counters);

}  // namespace platform
