#include "platform/midi/MidiOutput.h"

#include <SDL.h>
#include <fluidsynth.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/audio/AudioSubsystem.h"
#include "platform/common/Printable.h"
#include "platform/files/FileSystem.h"
#include "platform/files/InputFile.h"
#include "platform/files/Paths.h"
#include "platform/midi/Limiter.h"
#include "platform/midi/RenderLoad.h"
#include "platform/midi/SmfSequencer.h"
#include "platform/midi/SoundFontSubset.h"
#include "platform/midi/linux/FluidSynthLibrary.h"
#include "platform/midi/linux/SoundFontLoader.h"
#include "platform/text/Cp932.h"

namespace platform {
namespace {

constexpr int kSampleRate = kMidiSampleRate;
constexpr Uint16 kBufferFrames = 1024;  // 23 ms at 44.1 kHz: latency low enough for a stop
// FluidSynth's default gain of 0.2 leaves General MIDI music some 25 dB below a normal listening
// level; at 0.8 a dense arrangement peaks near full scale, and the limiter keeps the densest
// chords from clipping.
constexpr double kGain = 0.8;
// Voices sounding at once. FluidSynth's default of 256 costs 2.8 MB of memory that General MIDI
// music never uses: the demo's two pieces reach 66 and 88, and the GS sound modules such pieces
// were written for had 24 to 64. Past the limit FluidSynth ends the quietest voices first.
constexpr int kVoices = 128;

struct FluidSettingsDeleter {
  void operator()(fluid_settings_t* p) const { Fluid().delete_fluid_settings(p); }
};
struct FluidSynthDeleter {
  void operator()(fluid_synth_t* p) const { Fluid().delete_fluid_synth(p); }
};
using FluidSettings = std::unique_ptr<fluid_settings_t, FluidSettingsDeleter>;
using FluidSynth = std::unique_ptr<fluid_synth_t, FluidSynthDeleter>;

class TAudioDevice {
 public:
  TAudioDevice() = default;
  explicit TAudioDevice(SDL_AudioDeviceID id) : id_(id) {}
  ~TAudioDevice() { Close(); }
  TAudioDevice(const TAudioDevice&) = delete;
  TAudioDevice& operator=(const TAudioDevice&) = delete;
  TAudioDevice& operator=(TAudioDevice&& other) noexcept {
    Close();
    id_ = std::exchange(other.id_, 0);
    return *this;
  }
  SDL_AudioDeviceID Id() const { return id_; }
  // Returns once the audio thread has ended, so no callback runs afterwards.
  void Close() {
    if (id_ != 0) SDL_CloseAudioDevice(std::exchange(id_, 0));
  }

 private:
  SDL_AudioDeviceID id_ = 0;
};

// Keeps the audio callback out while the piece that plays is changed. The window's thread holds
// it only to swap a pointer and reset the synthesizer; the callback holds it for one callback,
// whose work the sequencer bounds, so the wait is never longer than one callback.
class TDeviceLock {
 public:
  explicit TDeviceLock(const TAudioDevice& device) : id_(device.Id()) {
    if (id_ != 0) SDL_LockAudioDevice(id_);
  }
  ~TDeviceLock() {
    if (id_ != 0) SDL_UnlockAudioDevice(id_);
  }
  TDeviceLock(const TDeviceLock&) = delete;
  TDeviceLock& operator=(const TDeviceLock&) = delete;

 private:
  SDL_AudioDeviceID id_;
};

// FluidSynth and the libraries under it end the process when memory runs out halfway (glib aborts,
// the SoundFont reader crashes), so under an address-space limit (ulimit -v) that leaves too
// little room the synthesizer is not started at all. It takes some 10 MB of its own, the
// SoundFont reader about its file's size at once and the samples of the presets in use later:
// twice the largest SoundFont and 16 MB more is enough (measured with Debian's TimGM6mb).
bool RoomForMusic(const std::vector<std::string>& soundFonts) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  uint64_t largest = 0;
  for (const std::string& path : soundFonts) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
      largest = std::max(largest, static_cast<uint64_t>(info.st_size));
  }
  const uint64_t used = MappedMemoryBytes();
  return used + 2 * largest + (16u << 20) <= limit.rlim_cur;
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Hands a piece's events to the synthesizer.
class TSynthSink : public TSmfSink {
 public:
  explicit TSynthSink(fluid_synth_t* synth) : synth_(synth) {}

  void Send(const TSmfEvent& event, const TSmfPiece& piece) override {
    const int channel = event.Status & 0x0F;
    switch (event.Status & 0xF0) {
      case 0x80:
        Fluid().fluid_synth_noteoff(synth_, channel, event.Data1);
        break;
      case 0x90:  // a velocity of 0 is a note-off, which FluidSynth knows
        Fluid().fluid_synth_noteon(synth_, channel, event.Data1, event.Data2);
        break;
      case 0xA0:
        Fluid().fluid_synth_key_pressure(synth_, channel, event.Data1, event.Data2);
        break;
      case 0xB0:
        Fluid().fluid_synth_cc(synth_, channel, event.Data1, event.Data2);
        break;
      case 0xC0:
        Fluid().fluid_synth_program_change(synth_, channel, event.Data1);
        break;
      case 0xD0:
        Fluid().fluid_synth_channel_pressure(synth_, channel, event.Data1);
        break;
      case 0xE0:
        Fluid().fluid_synth_pitch_bend(synth_, channel, event.Data1 | event.Data2 << 7);
        break;
      case 0xF0: {
        const std::vector<uint8_t>& data = piece.SysexData[event.Sysex];
        Fluid().fluid_synth_sysex(synth_, reinterpret_cast<const char*>(data.data()),
                                  static_cast<int>(data.size()), nullptr, nullptr, nullptr, 0);
        break;
      }
      default:
        break;
    }
  }

  void Restart() override { Fluid().fluid_synth_system_reset(synth_); }

 private:
  fluid_synth_t* synth_;
};

// A piece on its way through the output, with the name its warnings give.
struct TPlaying {
  TSmfSequencer sequencer;
  std::string printableName;  // made ready here: the audio thread should not build strings
};

// FluidSynth rendering into an SDL audio device. Members are destroyed in reverse order: the
// device closes first (no callback afterwards), then what plays, the synthesizer, its settings and
// last SDL's audio subsystem.
class TFluidSynthOutput : public TMidiOutput {
 public:
  TFluidSynthOutput(int32_t device, std::string soundFont, TMidiWarning warn,
                    TMidiCounters& counters)
      : device_(device),
        soundFont_(std::move(soundFont)),
        warn_(std::move(warn)),
        counters_(counters) {}

  // FluidSynth does not survive running out of memory halfway, and under an address-space limit
  // the room left for it can be judged only while nothing else loads.
  bool SetUpInPlace() const override {
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  }

  bool Prepare() override {
    // Loaded here, once music is wanted: a story without music never maps it.
    std::string problem;
    if (LoadFluidSynth(&problem) == nullptr) {
      Warn("cannot load the synthesizer; music is silent", problem);
      return false;
    }
    Hearing() = this;
    HearFluidSynthLog(this);
    audio_ = std::make_unique<TAudioSubsystem>();
    if (!audio_->Started()) {
      Warn("no sound device", std::string("SDL audio: ") + SDL_GetError());
      return false;
    }
    return MakeSynth();
  }

  void Ready(const TMidiPiece& piece) override { Cover(ProgramsOf(*piece.Events)); }

  void Open() override { OpenDevice(device_); }

  ~TFluidSynthOutput() override {
    output_.Close();
    playing_.reset();
    synth_.reset();
    settings_.reset();
    // A set-up left to end on its own thread may end after the next output has begun.
    TFluidSynthOutput* self = this;
    if (Hearing().compare_exchange_strong(self, nullptr)) HearFluidSynthLog(nullptr);
  }

  TFluidSynthOutput(const TFluidSynthOutput&) = delete;
  TFluidSynthOutput& operator=(const TFluidSynthOutput&) = delete;

  bool Sounding() const override { return output_.Id() != 0; }

  bool Play(const TMidiPiece& piece, bool loop) override {
    std::unique_ptr<TPlaying> next;
    if (Sounding()) {
      next.reset(
          new TPlaying{TSmfSequencer(piece.Events, loop, kSampleRate), Printable(piece.Name)});
    }
    std::unique_ptr<TPlaying> old;
    {
      TDeviceLock lock(output_);
      old = StopLocked();
      if (!next) return false;
    }
    // Nothing plays now, and the audio thread leaves the synthesizer alone until the next piece
    // is handed over: the SoundFont can change under it.
    Cover(ProgramsOf(*piece.Events));
    {
      TDeviceLock lock(output_);
      // Every piece starts from the synthesizer's initial state, whatever played before it.
      Fluid().fluid_synth_system_reset(synth_.get());
      SetEffects(true);
      limiter_.Reset();
      load_.Reset();
      std::swap(playing_, next);
      counters_.framesAtLastPlay = counters_.framesRendered.load();
    }
    return true;
  }

  void Stop() override {
    std::unique_ptr<TPlaying> old;
    {
      TDeviceLock lock(output_);
      old = StopLocked();
    }
  }

 private:
  // FluidSynth writes its own lines for a missing preset, a full voice table and the like; the
  // library reports what matters itself, once, so those would only be noise. Its errors over a
  // SoundFont's samples are the exception: they are the one sign that instruments will be silent.
  // The log functions are the process's; Output receives them, or nobody when it is null.
  static std::atomic<TFluidSynthOutput*>& Hearing() {
    static std::atomic<TFluidSynthOutput*> output{nullptr};
    return output;
  }

  static void HearFluidSynthLog(TFluidSynthOutput* output) {
    for (int level = 0; level < LAST_LOG_LEVEL; ++level) {
      const bool heard = output != nullptr && (level == FLUID_PANIC || level == FLUID_ERR);
      Fluid().fluid_set_log_function(level, heard ? &TFluidSynthOutput::FluidSynthError : nullptr,
                                     heard ? output : nullptr);
    }
  }

  static void FluidSynthError(int /*level*/, const char* message, void* data) {
    const std::string text(message != nullptr ? message : "");
    // "Unable to load sample 'x', disabling" (each preset's samples read when it is selected),
    // "Failed to load sample 'x'" and "Unable to load all sample data" (read at once): a
    // SoundFont 3 whose samples are in no format FluidSynth decodes, or samples cut short.
    if (text.find("load sample") == std::string::npos &&
        text.find("sample data") == std::string::npos) {
      return;
    }
    auto* self = static_cast<TFluidSynthOutput*>(data);
    std::string path;
    {
      std::lock_guard<std::mutex> lock(self->loadingLock_);
      path = self->loading_;
    }
    self->Warn("the SoundFont's samples cannot be read or decoded; its instruments are silent",
               path);
  }

  static void Render(void* userdata, Uint8* stream, int len) {
    const auto start = std::chrono::steady_clock::now();
    auto* self = static_cast<TFluidSynthOutput*>(userdata);
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = len / static_cast<int>(2 * sizeof(float));
    // With no piece (none yet, or stopped: notes and effects already cut) the synthesizer would
    // only compute silence, which costs as much as music; a story without music pays nothing.
    if (self->playing_) {
      const double cpuStart = ThreadCpuSeconds();  // a system call: only when there is music
      self->RenderPiece(out, frames);
      if (self->load_.Add(ThreadCpuSeconds() - cpuStart,
                          static_cast<double>(frames) / kSampleRate)) {
        self->DropPiece();
      }
    } else {
      std::fill_n(out, 2 * frames, 0.0f);
    }
    self->counters_.framesRendered += static_cast<uint64_t>(frames);
    self->counters_.callbackNanoseconds +=
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
  }

  // Renders in stretches between the points where events are due, so that each event sounds
  // within a block of its time, as FluidSynth's own player would place it.
  void RenderPiece(float* out, int frames) {
    TSynthSink sink(synth_.get());
    for (int done = 0; done < frames;) {
      const int stretch = playing_->sequencer.Step(frames - done, sink);
      float* at = out + 2 * done;
      Fluid().fluid_synth_write_float(synth_.get(), stretch, at, 0, 2, at, 1, 2);
      done += stretch;
    }
    limiter_.Process(out, frames);
    // The reader's volume, after the limiter, so that its ceiling stays where it was heard.
    if (const float gain = MusicGain(); gain != 1.0f) {
      std::for_each(out, out + 2 * frames, [gain](float& sample) { sample *= gain; });
    }
  }

  // Called on the audio thread, which holds the device lock.
  void DropPiece() {
    Fluid().fluid_synth_all_sounds_off(synth_.get(), -1);
    SetEffects(false);
    std::fprintf(stderr,
                 "morvi: music: this machine cannot render the piece as fast as it plays; it is "
                 "stopped: %s\n",
                 playing_->printableName.c_str());
    // Freed here rather than handed back: it is small, and the piece itself stays loaded.
    playing_.reset();
    ++counters_.piecesDropped;
  }

  // Cuts every note at once and switches reverberation and chorus off, which would otherwise
  // ring for half a second after the notes. The caller holds the device lock; what played is
  // returned to be freed after the lock is released.
  std::unique_ptr<TPlaying> StopLocked() {
    if (synth_) Fluid().fluid_synth_all_sounds_off(synth_.get(), -1);
    SetEffects(false);
    counters_.framesAtLastStop = counters_.framesRendered.load();
    return std::move(playing_);
  }

  void SetEffects(bool on) {
    if (!synth_) return;
    Fluid().fluid_synth_reverb_on(synth_.get(), -1, on ? 1 : 0);
    Fluid().fluid_synth_chorus_on(synth_.get(), -1, on ? 1 : 0);
  }

  bool MakeSynth() {
    const std::vector<std::string> candidates = SoundFontCandidates();
    if (!RoomForMusic(candidates)) {
      Warn(
          "not enough memory for music under this process's address-space limit; music is "
          "silent",
          "");
      return false;
    }
    settings_.reset(Fluid().new_fluid_settings());
    if (!settings_) return false;
    Fluid().fluid_settings_setnum(settings_.get(), "synth.sample-rate", kSampleRate);
    Fluid().fluid_settings_setnum(settings_.get(), "synth.gain", kGain);
    Fluid().fluid_settings_setint(settings_.get(), "synth.polyphony", kVoices);
    synth_.reset(Fluid().new_fluid_synth(settings_.get()));
    if (!synth_) {
      Warn("cannot start the synthesizer", "");
      return false;
    }
    if (fluid_sfloader_t* loader = NewSubsetLoader(settings_.get())) {
      Fluid().fluid_synth_add_sfloader(synth_.get(), loader);
    }
    for (const std::string& path : candidates) {
      // Absent: try the next one. Anything but a regular file (a named pipe would block the
      // reader for good) is said and passed over.
      if (KindOfPath(path) == TPathKind::Missing) continue;
      if (const std::string what = DescribeNonFile(path); !what.empty()) {
        Warn("cannot load SoundFont: it " + Cp932ToUtf8(what), path);
        continue;
      }
      if (LoadSoundFont(path, TPrograms().set(0))) {
        soundFont_ = path;
        return true;
      }
      Warn("cannot load SoundFont", path);
    }
    Warn("no SoundFont; music is silent", soundFont_);
    synth_.reset();
    return false;
  }

  // Loads the SoundFont at Path cut down to the presets of Programs, or, where it cannot be cut
  // down, whole, with FluidSynth loading each preset's samples when a channel first selects it.
  bool LoadSoundFont(const std::string& path, const TPrograms& programs) {
    {
      std::lock_guard<std::mutex> lock(loadingLock_);
      loading_ = path;
    }
    Fluid().fluid_settings_setint(settings_.get(), "synth.dynamic-sample-loading", 0);
    int id = Fluid().fluid_synth_sfload(synth_.get(), SubsetName(path, programs).c_str(), 1);
    if (id != FLUID_FAILED) {
      covered_ = programs;
    } else {
      Fluid().fluid_settings_setint(settings_.get(), "synth.dynamic-sample-loading", 1);
      id = Fluid().fluid_synth_sfload(synth_.get(), WholeName(path).c_str(), 1);
      covered_.reset();
    }
    soundFontId_ = id;
    return id != FLUID_FAILED;
  }

  // Makes sure that the SoundFont loaded has the presets of Programs: a cut-down one without
  // them gives way to one cut down to them. Called while nothing plays.
  void Cover(const TPrograms& programs) {
    if (!covered_ || (programs & ~*covered_).none()) return;
    // The old one goes first: FluidSynth frees it once no voice uses it, at the latest as the next
    // piece starts, rather than after the new one has been read.
    Fluid().fluid_synth_sfunload(synth_.get(), soundFontId_, 0);
    if (!LoadSoundFont(soundFont_, programs)) Warn("cannot load SoundFont", soundFont_);
  }

  // The SoundFonts to try, in order: those SDL_SOUNDFONTS lists (';' between them), then the
  // default.
  std::vector<std::string> SoundFontCandidates() const {
    std::vector<std::string> candidates;
    if (const char* list = SDL_getenv("SDL_SOUNDFONTS")) {
      std::string entries(list);
      size_t begin = 0;
      while (begin <= entries.size()) {
        size_t end = entries.find(';', begin);
        if (end == std::string::npos) end = entries.size();
        if (end > begin) candidates.push_back(entries.substr(begin, end - begin));
        begin = end + 1;
      }
    }
    candidates.push_back(soundFont_);
    return candidates;
  }

  void OpenDevice(int32_t device) {
    const char* name = nullptr;
    if (device >= 0) {
      name = SDL_GetAudioDeviceName(device, 0);
      if (name == nullptr) {
        Warn("no such sound device", std::to_string(device));
        return;
      }
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = &TFluidSynthOutput::Render;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts when the hardware wants another format, so the callback
    // always renders the synthesizer's own format.
    TAudioDevice opened(SDL_OpenAudioDevice(name, 0, &want, &have, 0));
    if (opened.Id() == 0) {
      Warn("cannot open sound device; music is silent", SDL_GetError());
      return;
    }
    output_ = std::move(opened);
    counters_.sampleRate = kSampleRate;
    SDL_PauseAudioDevice(output_.Id(), 0);
  }

  void Warn(const std::string& cause, const std::string& subject) { warn_(cause, subject); }

  int32_t device_;         // which output to open
  std::string soundFont_;  // the default, then the one in use
  // The programs the loaded SoundFont was cut down to; none when it was loaded whole.
  std::optional<TPrograms> covered_;
  int soundFontId_ = FLUID_FAILED;
  // The SoundFont last loaded, which FluidSynth's errors are about; they may come from any thread.
  std::mutex loadingLock_;
  std::string loading_;
  TMidiWarning warn_;
  TMidiCounters& counters_;
  std::unique_ptr<TAudioSubsystem> audio_;
  FluidSettings settings_;
  FluidSynth synth_;
  std::unique_ptr<TPlaying> playing_;  // read and written by the callback, under the device lock
  TLimiter limiter_{kSampleRate};
  TRenderLoad load_;
  TAudioDevice output_;
};

}  // namespace

std::unique_ptr<TMidiOutput> MakeMidiOutput(int32_t device, const std::string& soundFont,
                                            TMidiWarning warn, TMidiCounters& counters) {
  return std::make_unique<TFluidSynthOutput>(device, soundFont, std::move(warn), counters);
}

}  // namespace platform
