#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/AudioSubsystem.h"
#include "platform/common/Printable.h"
#include "platform/midi/Limiter.h"
#include "platform/midi/MidiOutput.h"
#include "platform/midi/RenderLoad.h"
#include "platform/midi/SmfSequencer.h"
#include "platform/midi/SoundFontSubset.h"

// The page's synthesizer (Synthesizer.js beside this file): FluidSynth built for WebAssembly,
// driven through js-synthesizer, and the SoundFont the page fetches.
extern "C" {
void morvi_synth_begin(int rate, int voices, double gain);
int morvi_synth_state();
void morvi_synth_problem(int which, char* out, int size);
void morvi_synth_soundfont_name(char* out, int size);
double morvi_synth_soundfont_size();
int morvi_synth_read_soundfont(double offset, uint8_t* out, int length);
int morvi_synth_load(const uint8_t* bytes, int length);
void morvi_synth_unload(int id);
void morvi_synth_event(int status, int data1, int data2);
void morvi_synth_sysex(const uint8_t* data, int length);
void morvi_synth_reset();
void morvi_synth_sounds_off();
void morvi_synth_effects(int on);
void morvi_synth_render(float* out, int frames);
void morvi_synth_capture(const float* samples, int frames, int starts);
void morvi_synth_end();
}

namespace platform {
namespace {

// What the Linux output does, so that a piece sounds the same in the page: the rate, the block,
// FluidSynth's gain and voices (see platform/midi/linux/FluidSynthOutput.cpp for the reasons).
constexpr int kSampleRate = kMidiSampleRate;
constexpr Uint16 kBufferFrames = 1024;
constexpr double kGain = 0.8;
constexpr int kVoices = 128;

enum : int { kNotAsked = 0, kLoading = 1, kReady = 2, kFailed = -1 };

// Hands a piece's events to the page's synthesizer.
class TPageSink : public TSmfSink {
 public:
  void Send(const TSmfEvent& event, const TSmfPiece& piece) override {
    if ((event.Status & 0xF0) == 0xF0) {
      const std::vector<uint8_t>& data = piece.SysexData[event.Sysex];
      morvi_synth_sysex(data.data(), static_cast<int>(data.size()));
    } else {
      morvi_synth_event(event.Status, event.Data1, event.Data2);
    }
  }
  void Restart() override { morvi_synth_reset(); }
};

// A piece on its way through the output, with the name its warnings give.
struct TPlaying {
  TSmfSequencer sequencer;
  std::string printableName;
  bool started = false;  // its first frame has been rendered
};

// The browser's audio, through SDL (a ScriptProcessorNode on the page's one thread), with the
// page's FluidSynth rendering in SDL's callback, as the desktop's FluidSynth renders in its audio
// thread: the same sequencer, the same events at the same frames, the same limiter and volume.
//
// What differs from the desktop: the synthesizer and the SoundFont arrive over the network once
// the first piece is played (the device opens then, too, so a story without music fetches
// nothing and opens no audio); until they are there, the piece waits at its start. The browser
// runs the device only after the reader's first click or key, and the piece starts then. The
// SoundFont is cut down to the piece's programs as on the desktop (SoundFontSubset.h).
class TWebSynthOutput : public TMidiOutput {
 public:
  TWebSynthOutput(TMidiWarning warn, TMidiCounters& counters)
      : warn_(std::move(warn)), counters_(counters) {}

  ~TWebSynthOutput() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    playing_.reset();
    if (synthOpen_) morvi_synth_end();
  }

  TWebSynthOutput(const TWebSynthOutput&) = delete;
  TWebSynthOutput& operator=(const TWebSynthOutput&) = delete;

  bool SetUpInPlace() const override { return true; }  // the page has one thread

  bool Prepare() override {
    audio_ = std::make_unique<TAudioSubsystem>();
    if (!audio_->Started()) {
      Warn("no sound device", std::string("SDL audio: ") + SDL_GetError());
      return false;
    }
    return true;
  }

  // Nothing is opened yet: the device and the synthesizer wait for the first piece.
  void Open() override { prepared_ = true; }

  bool Sounding() const override { return prepared_ && device_ != 0; }

  bool Play(const TMidiPiece& piece, bool loop) override {
    Stop();
    if (!prepared_ || failed_) return false;
    if (device_ == 0 && !OpenDevice()) return false;
    if (!synthOpen_) {
      morvi_synth_begin(kSampleRate, kVoices, kGain);
      synthOpen_ = true;
    }
    playing_.reset(
        new TPlaying{TSmfSequencer(piece.Events, loop, kSampleRate), Printable(piece.Name)});
    programs_ = ProgramsOf(*piece.Events);
    if (ready_) StartPiece();
    counters_.framesAtLastPlay = counters_.framesRendered.load();
    return true;
  }

  // The callback never runs while this runs (the page has one thread), so nothing is locked.
  void Stop() override {
    if (ready_) {
      morvi_synth_sounds_off();
      morvi_synth_effects(0);
    }
    playing_.reset();
    counters_.framesAtLastStop = counters_.framesRendered.load();
  }

 private:
  bool OpenDevice() {
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = &TWebSynthOutput::Render;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to the rate of the browser's audio.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      Warn("cannot open sound device; music is silent", SDL_GetError());
      failed_ = true;
      return false;
    }
    counters_.sampleRate = kSampleRate;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  // Every piece starts from the synthesizer's initial state, with the presets it needs.
  void StartPiece() {
    Cover(programs_);
    morvi_synth_reset();
    morvi_synth_effects(1);
    limiter_.Reset();
    load_.Reset();
  }

  // Waits for the synthesizer and the SoundFont while the page fetches them; true once they are
  // there and loaded.
  bool SynthReady() {
    if (ready_) return true;
    if (failed_) return false;
    switch (morvi_synth_state()) {
      case kReady:
        ready_ = true;
        if (playing_) StartPiece();
        return true;
      case kFailed: {
        failed_ = true;
        std::array<char, 512> cause{}, subject{};
        morvi_synth_problem(0, cause.data(), static_cast<int>(cause.size()));
        morvi_synth_problem(1, subject.data(), static_cast<int>(subject.size()));
        Warn(cause.data(), subject.data());
        playing_.reset();
        return false;
      }
      default:
        return false;
    }
  }

  // Loads the SoundFont cut down to Programs, or whole where it cannot be cut down, unless the
  // one loaded already has them.
  void Cover(const TPrograms& programs) {
    if (soundFontId_ >= 0 && (!covered_ || (programs & ~*covered_).none())) return;
    morvi_synth_unload(soundFontId_);
    soundFontId_ = -1;
    const auto size = static_cast<uint64_t>(morvi_synth_soundfont_size());
    const TReadAt readAt = [](uint64_t offset, std::span<uint8_t> out) {
      if (!morvi_synth_read_soundfont(static_cast<double>(offset), out.data(),
                                      static_cast<int>(out.size()))) {
        throw ESoundFontRefused("read beyond the end of the SoundFont");
      }
    };
    try {
      const TSoundFontSubset subset(readAt, size, programs);
      std::vector<uint8_t> bytes(static_cast<size_t>(subset.Size()));
      subset.Read(0, bytes, readAt);
      soundFontId_ = morvi_synth_load(bytes.data(), static_cast<int>(bytes.size()));
      covered_ = programs;
    } catch (const std::exception&) {
      soundFontId_ = -1;
    }
    if (soundFontId_ < 0) {
      soundFontId_ = morvi_synth_load(nullptr, 0);
      covered_.reset();
    }
    if (soundFontId_ < 0) {
      std::array<char, 512> name{};
      morvi_synth_soundfont_name(name.data(), static_cast<int>(name.size()));
      Warn("cannot load SoundFont", name.data());
    }
  }

  static void Render(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<TWebSynthOutput*>(userdata);
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = len / static_cast<int>(2 * sizeof(float));
    const double start = emscripten_get_now();
    bool starts = false;
    if (self->SynthReady() && self->playing_) {
      starts = !std::exchange(self->playing_->started, true);
      self->RenderPiece(out, frames);
    } else {
      std::fill_n(out, 2 * frames, 0.0f);
    }
    morvi_synth_capture(out, frames, starts ? 1 : 0);
    const double took = (emscripten_get_now() - start) / 1000;
    self->counters_.framesRendered += static_cast<uint64_t>(frames);
    self->counters_.callbackNanoseconds += static_cast<uint64_t>(took * 1e9);
    // The page's one thread renders: music it cannot keep up with would stall the story too.
    if (self->playing_ && self->load_.Add(took, static_cast<double>(frames) / kSampleRate)) {
      self->DropPiece();
    }
  }

  // Renders in stretches between the points where events are due, as the desktop does.
  void RenderPiece(float* out, int frames) {
    TPageSink sink;
    for (int done = 0; done < frames;) {
      const int stretch = playing_->sequencer.Step(frames - done, sink);
      morvi_synth_render(out + 2 * done, stretch);
      done += stretch;
    }
    limiter_.Process(out, frames);
    if (const float gain = MusicGain(); gain != 1.0f) {
      std::for_each(out, out + 2 * frames, [gain](float& sample) { sample *= gain; });
    }
  }

  void DropPiece() {
    morvi_synth_sounds_off();
    morvi_synth_effects(0);
    Warn("this machine cannot render the piece as fast as it plays; it is stopped",
         playing_->printableName);
    playing_.reset();
    ++counters_.piecesDropped;
  }

  void Warn(const std::string& cause, const std::string& subject) { warn_(cause, subject); }

  TMidiWarning warn_;
  TMidiCounters& counters_;
  std::unique_ptr<TAudioSubsystem> audio_;
  SDL_AudioDeviceID device_ = 0;
  bool prepared_ = false;   // set up; the device opens with the first piece
  bool synthOpen_ = false;  // the page was asked for the synthesizer
  bool ready_ = false;      // the synthesizer and the SoundFont are there
  bool failed_ = false;     // they will not be: music stays silent
  std::unique_ptr<TPlaying> playing_;
  TPrograms programs_;  // those of the piece played last
  // The programs the loaded SoundFont was cut down to; none when it was loaded whole.
  std::optional<TPrograms> covered_;
  int soundFontId_ = -1;
  TLimiter limiter_{kSampleRate};
  TRenderLoad load_;
};

}  // namespace

std::unique_ptr<TMidiOutput> MakeMidiOutput(int32_t /*device*/, const std::string& /*soundFont*/,
                                            TMidiWarning warn, TMidiCounters& counters) {
  return std::make_unique<TWebSynthOutput>(std::move(warn), counters);
}

}  // namespace platform
