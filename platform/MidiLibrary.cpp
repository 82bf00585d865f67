#include "platform/MidiLibrary.h"

#include <SDL.h>
#include <fluidsynth.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/InputFile.h"
#include "platform/Limiter.h"
#include "platform/Printable.h"
#include "platform/RenderLoad.h"
#include "platform/ShiftJis.h"
#include "platform/SmfPiece.h"
#include "platform/SmfSequencer.h"

namespace platform {
namespace {

constexpr int kSampleRate = 44100;
constexpr Uint16 kBufferFrames = 1024;  // 23 ms at 44.1 kHz: latency low enough for a stop
// FluidSynth's default gain of 0.2 leaves General MIDI music some 25 dB below a normal listening
// level; at 0.8 a dense arrangement peaks near full scale, and the limiter keeps the densest
// chords from clipping.
constexpr double kGain = 0.8;

constexpr int32_t kDone = 0;
constexpr int32_t kRefused = -1;  // the library is not set up
constexpr int32_t kFailed = -2;   // set up, but this call could not do its work

struct FluidSettingsDeleter {
  void operator()(fluid_settings_t* p) const { delete_fluid_settings(p); }
};
struct FluidSynthDeleter {
  void operator()(fluid_synth_t* p) const { delete_fluid_synth(p); }
};
using FluidSettings = std::unique_ptr<fluid_settings_t, FluidSettingsDeleter>;
using FluidSynth = std::unique_ptr<fluid_synth_t, FluidSynthDeleter>;

// SDL's audio subsystem, started and quit in pairs. The window layer starts video separately,
// and the beep starts audio too, perhaps while the music is being set up on its own thread.
class TAudioSubsystem {
 public:
  TAudioSubsystem() {
    std::lock_guard<std::mutex> lock(SdlAudioSubsystemLock());
    started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  ~TAudioSubsystem() {
    std::lock_guard<std::mutex> lock(SdlAudioSubsystemLock());
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  TAudioSubsystem(const TAudioSubsystem&) = delete;
  TAudioSubsystem& operator=(const TAudioSubsystem&) = delete;
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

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

// Reads a MIDI file whole, within kMaxSmfBytes, then reads the piece in it. Cause: why it cannot
// be played, in the words of the warning ("MIDI file not found", "not a Standard MIDI File", ...),
// empty when it can; Detail: what the warning adds after the file's name.
struct TPieceFile {
  std::shared_ptr<const TSmfPiece> Piece;
  std::string Cause;
  std::string Detail;
};

TPieceFile ReadPieceFile(const std::string& path) {
  TPieceFile result;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    result.Cause = "MIDI file not found";
    return result;
  }
  std::vector<uint8_t> bytes;
  try {
    // Opened without waiting, and only when it is a regular file: a named pipe would block the
    // window's thread. A system file that holds more than its size says is not read.
    TInputFile file(path, {"", ""});
    if (file.Size() > kMaxSmfBytes) {
      result.Cause = "MIDI file too large";
      result.Detail = " (" + std::to_string(file.Size()) + " bytes; at most " +
                      std::to_string(kMaxSmfBytes) + " can be played)";
      return result;
    }
    bytes = file.ReadAll();
  } catch (const std::exception& error) {
    result.Cause = "cannot read MIDI file";
    result.Detail = std::string(" (") + error.what() + ")";
    return result;
  }
  TSmfReading reading = ReadSmf(bytes, kSampleRate);
  if (!reading.Problem.empty()) {
    result.Cause = std::move(reading.Problem);
    return result;
  }
  result.Piece = std::make_shared<const TSmfPiece>(std::move(reading.Piece));
  return result;
}

void SilenceFluidSynthLog() {
  // FluidSynth writes its own lines for a missing preset or a full voice table; the library
  // reports what matters itself, once, so the rest would only be noise.
  for (int level = 0; level < LAST_LOG_LEVEL; ++level) {
    fluid_set_log_function(level, nullptr, nullptr);
  }
}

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
  unsigned long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const uint64_t used = static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return used + 2 * largest + (16u << 20) <= limit.rlim_cur;
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string DefaultSoundFont = kDebianSoundFont;

// Counters the audio callback writes and tests read, kept apart from the state so that they
// outlive GGSFree.
struct TCounters {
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
TCounters Counters;

// Hands a piece's events to the synthesizer.
class TSynthSink : public TSmfSink {
 public:
  explicit TSynthSink(fluid_synth_t* synth) : synth_(synth) {}

  void Send(const TSmfEvent& event, const TSmfPiece& piece) override {
    const int channel = event.Status & 0x0F;
    switch (event.Status & 0xF0) {
      case 0x80:
        fluid_synth_noteoff(synth_, channel, event.Data1);
        break;
      case 0x90:  // a velocity of 0 is a note-off, which FluidSynth knows
        fluid_synth_noteon(synth_, channel, event.Data1, event.Data2);
        break;
      case 0xA0:
        fluid_synth_key_pressure(synth_, channel, event.Data1, event.Data2);
        break;
      case 0xB0:
        fluid_synth_cc(synth_, channel, event.Data1, event.Data2);
        break;
      case 0xC0:
        fluid_synth_program_change(synth_, channel, event.Data1);
        break;
      case 0xD0:
        fluid_synth_channel_pressure(synth_, channel, event.Data1);
        break;
      case 0xE0:
        fluid_synth_pitch_bend(synth_, channel, event.Data1 | event.Data2 << 7);
        break;
      case 0xF0: {
        const std::vector<uint8_t>& data = piece.SysexData[event.Sysex];
        fluid_synth_sysex(synth_, reinterpret_cast<const char*>(data.data()),
                          static_cast<int>(data.size()), nullptr, nullptr, nullptr, 0);
        break;
      }
      default:
        break;
    }
  }

  void Restart() override { fluid_synth_system_reset(synth_); }

 private:
  fluid_synth_t* synth_;
};

// A piece on its way through the output, with the name its warnings give.
struct TPlaying {
  TSmfSequencer sequencer;
  std::string printableName;  // made ready here: the audio thread should not build strings
};

// Everything the library holds between GGSSetDevice and GGSFree. Members are destroyed in reverse
// order: the device closes first (no callback afterwards), then what plays, the synthesizer, its
// settings and last SDL's audio subsystem.
//
// Setting up (SDL's audio, the synthesizer, the SoundFont, the device) either runs at once or on
// a thread of its own, so that the window need not wait for it. Until it has finished, a piece to
// play is kept and started by that thread as soon as the output is open; a stop forgets it. The
// caller never waits for the set-up, except GGSFree, and that only for a bounded time.
class TMidiState {
 public:
  explicit TMidiState(int32_t device) : device_(device) {}

  ~TMidiState() {
    output_.Close();
    playing_.reset();
    synth_.reset();
    settings_.reset();
  }

  TMidiState(const TMidiState&) = delete;
  TMidiState& operator=(const TMidiState&) = delete;

  // Sets up on the caller's thread.
  void SetUpNow() {
    MakeOutput(true);
    Finish();
  }

  // Sets up on a thread of its own, which keeps Self alive while it runs. The output device is
  // opened once a piece is first played: a story without music has no audio thread at all.
  // Without a thread to be had (a process at its limits), the set-up runs here.
  // Under an address-space limit it runs here as well: FluidSynth does not survive running out
  // of memory halfway, and the room left for it can be judged only while nothing else loads.
  static void SetUpInBackground(const std::shared_ptr<TMidiState>& self) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      self->SetUpNow();
      return;
    }
    auto* keep = new std::shared_ptr<TMidiState>(self);
    // A small stack: the set-up needs little, and an address-space limit counts all of it.
    SDL_Thread* thread = SDL_CreateThreadWithStackSize(
        [](void* data) {
          std::unique_ptr<std::shared_ptr<TMidiState>> state(
              static_cast<std::shared_ptr<TMidiState>*>(data));
          try {
            (*state)->MakeOutput(false);
          } catch (...) {
            // Out of memory halfway (an address-space limit): the music stays silent, as it
            // would for a set-up on the caller's thread that the caller survives.
          }
          (*state)->Finish();
          return 0;
        },
        "morvi-music", 512 * 1024, keep);
    if (thread == nullptr) {
      delete keep;
      self->SetUpNow();
      return;
    }
    self->thread_ = thread;
  }

  // Ends the set-up: waits at most Limit for it to finish, then for its thread, which then lets
  // go of the state, so that the caller's reference is the last one. A set-up that has not
  // finished by then is left to end by itself.
  void EndSetUp(std::chrono::milliseconds limit) {
    bool finished = false;
    {
      std::unique_lock<std::mutex> lock(setUpLock_);
      cancelled_ = true;
      setUpChanged_.notify_all();
      finished = setUpChanged_.wait_for(lock, limit, [this] { return setUp_; });
    }
    if (thread_ == nullptr) return;
    if (finished) {
      SDL_WaitThread(thread_, nullptr);  // it has only to start a piece and return
    } else {
      SDL_DetachThread(thread_);
    }
    thread_ = nullptr;
  }

  bool Sounding() {
    std::lock_guard<std::mutex> lock(setUpLock_);
    return setUp_ && output_.Id() != 0;
  }
  bool PieceLoaded() const { return piece_ != nullptr; }

  // The whole file is read and checked here, on the caller's thread, with no lock held: the
  // audio thread only ever gets a piece that is complete.
  int32_t Load(const char* fileName) {
    piece_.reset();
    if (fileName == nullptr) return kFailed;
    const std::string path = NativeFileName(fileName);
    TPieceFile file = ReadPieceFile(path);
    if (!file.Piece) {
      Warn(file.Cause, path + file.Detail);
      return kFailed;
    }
    piece_ = std::move(file.Piece);
    pieceName_ = path;
    return kDone;
  }

  int32_t Play(bool loop) {
    {
      std::lock_guard<std::mutex> lock(setUpLock_);
      if (!setUp_) {
        // Played as soon as the output is open; the thread setting up is told to open it.
        pending_.reset();
        if (piece_) pending_ = TPending{piece_, pieceName_, loop};
        wanted_ = true;
        setUpChanged_.notify_all();
        return piece_ ? kDone : kFailed;
      }
    }
    return Start(piece_, pieceName_, loop);
  }

  int32_t Stop() {
    {
      std::lock_guard<std::mutex> lock(setUpLock_);
      if (!setUp_) {
        pending_.reset();
        Counters.framesAtLastStop = Counters.framesRendered.load();
        return kDone;
      }
    }
    std::unique_ptr<TPlaying> old;
    {
      TDeviceLock lock(output_);
      old = StopLocked();
    }
    return kDone;
  }

 private:
  struct TPending {
    std::shared_ptr<const TSmfPiece> piece;
    std::string name;
    bool loop = false;
  };

  int32_t Start(const std::shared_ptr<const TSmfPiece>& piece, const std::string& name, bool loop) {
    std::unique_ptr<TPlaying> next;
    if (output_.Id() != 0 && piece) {
      next.reset(new TPlaying{TSmfSequencer(piece, loop, kSampleRate), Printable(name)});
    }
    {
      TDeviceLock lock(output_);
      StopLocked();
      if (!next) return kFailed;
      // Every piece starts from the synthesizer's initial state, whatever played before it.
      fluid_synth_system_reset(synth_.get());
      SetEffects(true);
      limiter_.Reset();
      load_.Reset();
      std::swap(playing_, next);
      Counters.framesAtLastPlay = Counters.framesRendered.load();
    }
    return kDone;
  }

  // The set-up proper. OpenNow: open the output at once; otherwise once a piece is played.
  void MakeOutput(bool openNow) {
    SilenceFluidSynthLog();
    audio_ = std::make_unique<TAudioSubsystem>();
    if (!audio_->Started()) {
      Warn("no sound device", std::string("SDL audio: ") + SDL_GetError());
      return;
    }
    if (!MakeSynth()) return;
    if (!openNow) {
      std::unique_lock<std::mutex> lock(setUpLock_);
      setUpChanged_.wait(lock, [this] { return wanted_ || cancelled_; });
      if (!wanted_) return;
    }
    OpenDevice(device_);
  }

  // Starts what was played meanwhile and marks the set-up done. The lock is held throughout, so
  // a play or stop that comes meanwhile waits for this one start and then acts on its own.
  void Finish() {
    std::lock_guard<std::mutex> lock(setUpLock_);
    try {
      if (pending_ && !cancelled_) Start(pending_->piece, pending_->name, pending_->loop);
    } catch (...) {
      // As above: without the memory to start the piece, it stays silent.
    }
    pending_.reset();
    setUp_ = true;
    setUpChanged_.notify_all();
  }

  static void Render(void* userdata, Uint8* stream, int len) {
    const auto start = std::chrono::steady_clock::now();
    auto* self = static_cast<TMidiState*>(userdata);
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
    Counters.framesRendered += static_cast<uint64_t>(frames);
    Counters.callbackNanoseconds +=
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
      fluid_synth_write_float(synth_.get(), stretch, at, 0, 2, at, 1, 2);
      done += stretch;
    }
    limiter_.Process(out, frames);
  }

  // Called on the audio thread, which holds the device lock.
  void DropPiece() {
    fluid_synth_all_sounds_off(synth_.get(), -1);
    SetEffects(false);
    std::fprintf(stderr,
                 "morvi: music: this machine cannot render the piece as fast as it plays; it is "
                 "stopped: %s\n",
                 playing_->printableName.c_str());
    // Freed here rather than handed back: it is small, and the piece itself stays loaded.
    playing_.reset();
    ++Counters.piecesDropped;
  }

  // Cuts every note at once and switches reverberation and chorus off, which would otherwise
  // ring for half a second after the notes. The caller holds the device lock; what played is
  // returned to be freed after the lock is released.
  std::unique_ptr<TPlaying> StopLocked() {
    if (synth_) fluid_synth_all_sounds_off(synth_.get(), -1);
    SetEffects(false);
    Counters.framesAtLastStop = Counters.framesRendered.load();
    return std::move(playing_);
  }

  void SetEffects(bool on) {
    if (!synth_) return;
    fluid_synth_reverb_on(synth_.get(), -1, on ? 1 : 0);
    fluid_synth_chorus_on(synth_.get(), -1, on ? 1 : 0);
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
    settings_.reset(new_fluid_settings());
    if (!settings_) return false;
    fluid_settings_setnum(settings_.get(), "synth.sample-rate", kSampleRate);
    fluid_settings_setnum(settings_.get(), "synth.gain", kGain);
    // Loads only the samples the pieces use: less memory and a faster start.
    fluid_settings_setint(settings_.get(), "synth.dynamic-sample-loading", 1);
    synth_.reset(new_fluid_synth(settings_.get()));
    if (!synth_) {
      Warn("cannot start the synthesizer", "");
      return false;
    }
    for (const std::string& path : candidates) {
      if (std::ifstream(path, std::ios::binary).fail()) continue;  // absent: try the next one
      if (fluid_synth_sfload(synth_.get(), path.c_str(), 1) != FLUID_FAILED) return true;
      Warn("cannot load SoundFont", path);
    }
    Warn("no SoundFont; music is silent", DefaultSoundFont);
    synth_.reset();
    return false;
  }

  // The SoundFonts to try, in order: those SDL_SOUNDFONTS lists (';' between them), then the
  // default.
  static std::vector<std::string> SoundFontCandidates() {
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
    candidates.push_back(DefaultSoundFont);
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
    want.callback = &TMidiState::Render;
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
    Counters.sampleRate = kSampleRate;
    SDL_PauseAudioDevice(output_.Id(), 0);
  }

  // One line per cause and subject for as long as the library is set up; the player calls the
  // same things again and again and the log should not fill with repeats.
  void Warn(const std::string& cause, const std::string& subject) {
    std::lock_guard<std::mutex> lock(warnLock_);
    if (!warned_.emplace(cause, subject).second) return;
    // The subject is a name from the story, and may hold control characters.
    const std::string line = cause + (subject.empty() ? "" : ": ") + subject;
    std::fprintf(stderr, "morvi: music: %s\n", Printable(line).c_str());
  }

  std::mutex warnLock_;  // warnings come from the set-up's thread and the caller's
  std::set<std::pair<std::string, std::string>> warned_;
  int32_t device_;  // which output to open
  std::mutex setUpLock_;
  std::condition_variable setUpChanged_;
  bool setUp_ = false;               // finished, whatever came of it; what follows is set by then
  bool wanted_ = false;              // a piece was played: the output is to be opened
  bool cancelled_ = false;           // GGSFree came: open nothing more, start nothing
  std::optional<TPending> pending_;  // played before the set-up had finished
  SDL_Thread* thread_ = nullptr;     // the set-up's own thread, until GGSFree
  std::unique_ptr<TAudioSubsystem> audio_;
  FluidSettings settings_;
  FluidSynth synth_;
  std::unique_ptr<TPlaying> playing_;  // read and written by the callback, under the device lock
  TLimiter limiter_{kSampleRate};
  TRenderLoad load_;
  TAudioDevice output_;
  std::shared_ptr<const TSmfPiece> piece_;  // loaded, waiting for the next GGSPlay
  std::string pieceName_;
};

std::shared_ptr<TMidiState> State;

// How long GGSFree waits for a set-up that has not finished (a SoundFont on a slow or hung file
// system) before it leaves the set-up's thread to end by itself.
constexpr std::chrono::milliseconds kSetUpWait{2000};

}  // namespace

std::mutex& SdlAudioSubsystemLock() {
  static std::mutex lock;
  return lock;
}

int32_t GGSSetDevice(int32_t device, int32_t /*reserved*/) {
  if (State) return kDone;
  Counters.Reset();
  State = std::make_shared<TMidiState>(device);
  State->SetUpNow();
  return State->Sounding() ? kDone : kFailed;
}

int32_t GGSSetDeviceInBackground(int32_t device, int32_t /*reserved*/) {
  if (State) return kDone;
  Counters.Reset();
  State = std::make_shared<TMidiState>(device);
  TMidiState::SetUpInBackground(State);
  return kDone;
}

int32_t GGSLoadFile(const char* fileName, int32_t /*key*/) {
  if (!State) return kRefused;
  return State->Load(fileName);
}

int32_t GGSPlay(int32_t option, int32_t /*seek*/, int32_t /*key*/) {
  if (!State) return kRefused;
  return State->Play((option & 1) != 0);
}

int32_t GGSStop() {
  if (!State) return kRefused;
  return State->Stop();
}

int32_t GGSFree() {
  if (!State) return kRefused;
  // A set-up still under way after the wait ends by itself on its thread, which holds the state
  // until then: the caller is not kept waiting on a SoundFont that never finishes loading.
  State->EndSetUp(kSetUpWait);
  State.reset();
  return kDone;
}

const TMidiLibrary& MidiLibrary() {
  static const TMidiLibrary library{&GGSSetDeviceInBackground, &GGSLoadFile, &GGSPlay, &GGSStop,
                                    &GGSFree};
  return library;
}

TMidiStatus MidiStatus() {
  TMidiStatus status;
  status.setUp = State != nullptr;
  status.sounding = State && State->Sounding();
  status.pieceLoaded = State && State->PieceLoaded();
  status.sampleRate = Counters.sampleRate;
  status.framesRendered = Counters.framesRendered;
  status.framesAtLastStop = Counters.framesAtLastStop;
  status.framesAtLastPlay = Counters.framesAtLastPlay;
  status.callbackNanoseconds = Counters.callbackNanoseconds;
  status.piecesDropped = Counters.piecesDropped;
  return status;
}

void SetDefaultSoundFont(std::string path) {
  DefaultSoundFont = std::move(path);
}

std::string MidiFileProblem(const std::string& fileName) {
  const TPieceFile file = ReadPieceFile(NativeFileName(fileName));
  if (file.Piece) return "";
  return file.Cause + file.Detail;
}

}  // namespace platform
