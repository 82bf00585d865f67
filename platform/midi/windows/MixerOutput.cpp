#include "platform/midi/MidiOutput.h"

#include "platform/common/windows/Win32.h"

#include <mmsystem.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/audio/AudioSubsystem.h"
#include "platform/files/ProgramFile.h"
#include "platform/files/Utf8Path.h"

namespace platform {
namespace {

constexpr int kBufferFrames = 1024;  // 23 ms at 44.1 kHz: latency low enough for a stop

// What the player asked for last: a piece to play from its start, or silence.
struct TRequest {
  std::optional<TMidiPiece> Piece;
  bool Loop = false;
};

// SDL2_mixer's music: the system's MIDI synthesizer where there is one (SDL's "native MIDI"),
// otherwise its Timidity player with the freepats patches that come with the program. Loading
// a piece (Timidity reads the patches it needs, the system's synthesizer opens its device) can
// take a moment, so a thread of its own carries out what the player asks, the newest request
// replacing any not yet begun: the window never waits on the music. The library sets it up on a
// thread of its own and opens it once a piece is first played.
class TMixerOutput : public TMidiOutput {
 public:
  TMixerOutput(int32_t device, TMidiWarning warn, TMidiCounters& counters)
      : device_(device), warn_(std::move(warn)), counters_(counters) {}

  bool SetUpInPlace() const override { return false; }

  bool Prepare() override {
    audio_ = std::make_unique<TAudioSubsystem>();
    if (!audio_->Started()) {
      warn_("no sound device", std::string("SDL audio: ") + SDL_GetError());
      return false;
    }
    // The system's synthesizer when it has a MIDI output; Timidity and its patches otherwise.
    // Asking the output count opens nothing: SDL_mixer's own test opens a MIDI stream, which
    // Wine (that has no MIDI output) fails to do twice in one process.
    SDL_SetHint("SDL_NATIVE_MUSIC", midiOutGetNumDevs() > 0 ? "1" : "0");
    const std::filesystem::path program = ProgramFile();
    patches_ = program.empty()
                   ? std::string()
                   : Utf8FromPath(ProgramDataFolder(program) / "freepats" / "timidity.cfg");
    if (!patches_.empty()) Mix_SetTimidityCfg(patches_.c_str());
    return true;
  }

  // Opening the mixer reads Timidity's patch list, so it waits for the first piece as well.
  void Open() override {
    const char* name = nullptr;
    if (device_ >= 0) {
      name = SDL_GetAudioDeviceName(device_, 0);
      if (name == nullptr) {
        warn_("no such sound device", std::to_string(device_));
        return;
      }
    }
    // The output's own format, as on Linux: SDL converts when the device wants another.
    if (Mix_OpenAudioDevice(kMidiSampleRate, AUDIO_F32SYS, 2, kBufferFrames, name, 0) != 0) {
      warn_("cannot open sound device; music is silent", Mix_GetError());
      return;
    }
    mixerOpen_ = true;
    Mix_Init(MIX_INIT_MID);
    if (!Mix_HasMusicDecoder("MIDI")) {
      const char* chosen = SDL_getenv("TIMIDITY_CFG");
      warn_("no MIDI synthesizer and no MIDI patches; music is silent",
            chosen != nullptr ? chosen : patches_);
      return;
    }
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    frameBytes_ = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
    counters_.sampleRate = frequency;
    Mix_SetPostMix(&TMixerOutput::Count, this);
    sounding_ = true;
    worker_ = std::thread([this] { Work(); });
  }

  ~TMixerOutput() override {
    if (worker_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
      }
      wake_.notify_one();
      worker_.join();
    }
    if (mixerOpen_) {
      Mix_HaltMusic();
      Mix_SetPostMix(nullptr, nullptr);
      if (music_ != nullptr) Mix_FreeMusic(music_);
      Mix_CloseAudio();
      Mix_Quit();
    }
    audio_.reset();
  }

  TMixerOutput(const TMixerOutput&) = delete;
  TMixerOutput& operator=(const TMixerOutput&) = delete;

  bool Sounding() const override { return sounding_; }

  bool Play(const TMidiPiece& piece, bool loop) override {
    if (!sounding_) return false;
    Ask(TRequest{piece, loop});
    return true;
  }

  void Stop() override {
    if (sounding_) Ask(TRequest{});
  }

 private:
  void Ask(TRequest request) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ = std::move(request);
    }
    wake_.notify_one();
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || pending_.has_value(); });
      if (quit_) return;
      TRequest request = std::move(*pending_);
      pending_.reset();
      lock.unlock();
      Carry(request);
      lock.lock();
    }
  }

  // On the worker's thread: stops what plays, then starts the piece asked for.
  void Carry(const TRequest& request) {
    Mix_HaltMusic();
    counters_.framesAtLastStop = counters_.framesRendered.load();
    if (music_ != nullptr) Mix_FreeMusic(music_);
    music_ = nullptr;
    bytes_.reset();
    if (!request.Piece) return;
    const TMidiPiece& piece = *request.Piece;
    SDL_RWops* stream =
        SDL_RWFromConstMem(piece.Bytes->data(), static_cast<int>(piece.Bytes->size()));
    Mix_Music* music = stream == nullptr ? nullptr : Mix_LoadMUSType_RW(stream, MUS_MID, 1);
    if (music == nullptr) {
      warn_("cannot play MIDI file", piece.Name + " (" + Mix_GetError() + ")");
      return;
    }
    music_ = music;
    bytes_ = piece.Bytes;
    // The reader's volume (MidiLibrary.h), taken as each piece starts.
    Mix_VolumeMusic(static_cast<int>(static_cast<float>(MIX_MAX_VOLUME) * MusicGain() + 0.5f));
    // -1 loops without end; 1 plays once.
    if (Mix_PlayMusic(music_, request.Loop ? -1 : 1) != 0) {
      warn_("cannot play MIDI file", piece.Name + " (" + Mix_GetError() + ")");
      return;
    }
    counters_.framesAtLastPlay = counters_.framesRendered.load();
  }

  // SDL_mixer's audio thread, after each block is mixed: counts what was written.
  static void Count(void* self, Uint8* /*stream*/, int length) {
    auto* output = static_cast<TMixerOutput*>(self);
    if (output->frameBytes_ > 0) {
      output->counters_.framesRendered += static_cast<uint64_t>(length / output->frameBytes_);
    }
  }

  int32_t device_;  // which output to open
  TMidiWarning warn_;
  TMidiCounters& counters_;
  std::unique_ptr<TAudioSubsystem> audio_;
  std::string patches_;  // Timidity's configuration beside the program
  bool mixerOpen_ = false;
  bool sounding_ = false;
  int frameBytes_ = 0;
  // Only the worker touches these once it runs.
  Mix_Music* music_ = nullptr;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<TRequest> pending_;
  bool quit_ = false;
  std::thread worker_;
};

}  // namespace

std::unique_ptr<TMidiOutput> MakeMidiOutput(int32_t device, const std::string& /*soundFont*/,
                                            TMidiWarning warn, TMidiCounters& counters) {
  return std::make_unique<TMixerOutput>(device, std::move(warn), counters);
}

}  // namespace platform
