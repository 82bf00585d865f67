#include "platform/midi/MidiLibrary.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/common/Printable.h"
#include "platform/files/FileNames.h"
#include "platform/files/FileSystem.h"
#include "platform/files/InputFile.h"
#include "platform/midi/MidiOutput.h"
#include "platform/midi/SmfPiece.h"
#include "platform/text/ShiftJis.h"

namespace platform {
namespace {

constexpr int32_t kDone = 0;
constexpr int32_t kRefused = -1;  // the library is not set up
constexpr int32_t kFailed = -2;   // set up, but this call could not do its work

// Reads a MIDI file whole, within kMaxSmfBytes, then reads the piece in it. Cause: why it cannot
// be played, in the words of the warning ("MIDI file not found", "not a Standard MIDI File", ...),
// empty when it can; Detail: what the warning adds after the file's name.
struct TPieceFile {
  std::shared_ptr<const TSmfPiece> Piece;
  std::shared_ptr<const std::vector<uint8_t>> Bytes;
  std::string Cause;
  std::string Detail;
};

TPieceFile ReadPieceFile(const std::string& path) {
  TPieceFile result;
  if (NothingAt(path)) {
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
  TSmfReading reading = ReadSmf(bytes, kMidiSampleRate);
  if (!reading.Problem.empty()) {
    result.Cause = std::move(reading.Problem);
    return result;
  }
  result.Piece = std::make_shared<const TSmfPiece>(std::move(reading.Piece));
  result.Bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return result;
}

std::string DefaultSoundFont = kDebianSoundFont;

// Counters the output writes and tests read, kept apart from the state so that they outlive
// GGSFree.
TMidiCounters Counters;

// Everything the library holds between GGSSetDevice and GGSFree.
//
// Setting up (SDL's audio, the synthesizer and its instruments, the device) either runs at once
// or on a thread of its own, so that the window need not wait for it. Until it has finished, a
// piece to play is kept and started by that thread as soon as the output is open; a stop forgets
// it. The caller never waits for the set-up, except GGSFree, and that only for a bounded time.
class TMidiState {
 public:
  explicit TMidiState(int32_t device)
      : output_(MakeMidiOutput(
            device, DefaultSoundFont,
            [this](const std::string& cause, const std::string& subject) { Warn(cause, subject); },
            Counters)) {}

  // The output goes first: nothing plays afterwards.
  ~TMidiState() { output_.reset(); }

  TMidiState(const TMidiState&) = delete;
  TMidiState& operator=(const TMidiState&) = delete;

  // Sets up on the caller's thread.
  void SetUpNow() {
    MakeOutput(true);
    Finish();
  }

  // Sets up on a thread of its own, which keeps Self alive while it runs. The output device is
  // opened once a piece is first played: a story without music has no audio thread at all.
  // Without a thread to be had (a process at its limits), or where the output must be set up in
  // place, the set-up runs here.
  static void SetUpInBackground(const std::shared_ptr<TMidiState>& self) {
    if (self->output_->SetUpInPlace()) {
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
    return setUp_ && output_->Sounding();
  }
  bool PieceLoaded() const { return piece_.has_value(); }

  // The whole file is read and checked here, on the caller's thread, with no lock held: the
  // output only ever gets a piece that is complete.
  int32_t Load(const char* fileName) {
    piece_.reset();
    if (fileName == nullptr) return kFailed;
    const std::string path = NativeFileName(fileName);
    TPieceFile file = ReadPieceFile(path);
    if (!file.Piece) {
      Warn(file.Cause, path + file.Detail);
      return kFailed;
    }
    piece_ = TMidiPiece{std::move(file.Piece), std::move(file.Bytes), path};
    return kDone;
  }

  int32_t Play(bool loop) {
    {
      std::lock_guard<std::mutex> lock(setUpLock_);
      if (!setUp_) {
        // Played as soon as the output is open; the thread setting up is told to open it.
        pending_.reset();
        if (piece_) pending_ = TPending{*piece_, loop};
        wanted_ = true;
        setUpChanged_.notify_all();
        return piece_ ? kDone : kFailed;
      }
    }
    return Start(piece_, loop);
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
    output_->Stop();
    return kDone;
  }

 private:
  struct TPending {
    TMidiPiece piece;
    bool loop = false;
  };

  int32_t Start(const std::optional<TMidiPiece>& piece, bool loop) {
    if (!piece) {
      output_->Stop();
      return kFailed;
    }
    return output_->Play(*piece, loop) ? kDone : kFailed;
  }

  // The set-up proper. OpenNow: at once; otherwise once a piece is played, so that a story
  // without music loads nothing of the synthesizer (its libraries included) nor of SDL's audio.
  void MakeOutput(bool openNow) {
    std::optional<TMidiPiece> first;
    if (!openNow) {
      std::unique_lock<std::mutex> lock(setUpLock_);
      setUpChanged_.wait(lock, [this] { return wanted_ || cancelled_; });
      if (!wanted_) return;
    }
    if (!output_->Prepare()) return;
    if (!openNow) {
      {
        // The piece to play may have changed while the output was prepared.
        std::lock_guard<std::mutex> lock(setUpLock_);
        if (pending_) first = pending_->piece;
      }
      // What the first piece needs is loaded before the output opens, so that it starts as the
      // output does.
      if (first) output_->Ready(*first);
    }
    output_->Open();
  }

  // Starts what was played meanwhile and marks the set-up done. The lock is held throughout, so
  // a play or stop that comes meanwhile waits for this one start and then acts on its own.
  void Finish() {
    std::lock_guard<std::mutex> lock(setUpLock_);
    try {
      if (pending_ && !cancelled_) Start(pending_->piece, pending_->loop);
    } catch (...) {
      // As above: without the memory to start the piece, it stays silent.
    }
    pending_.reset();
    setUp_ = true;
    setUpChanged_.notify_all();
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

  // Warnings come from the set-up's thread, the output's threads and the caller's.
  std::mutex warnLock_;
  std::set<std::pair<std::string, std::string>> warned_;
  std::mutex setUpLock_;
  std::condition_variable setUpChanged_;
  bool setUp_ = false;               // finished, whatever came of it; what follows is set by then
  bool wanted_ = false;              // a piece was played: the output is to be opened
  bool cancelled_ = false;           // GGSFree came: open nothing more, start nothing
  std::optional<TPending> pending_;  // played before the set-up had finished
  SDL_Thread* thread_ = nullptr;     // the set-up's own thread, until GGSFree
  std::optional<TMidiPiece> piece_;  // loaded, waiting for the next GGSPlay
  std::unique_ptr<TMidiOutput> output_;
};

std::shared_ptr<TMidiState> State;

// How long GGSFree waits for a set-up that has not finished (a SoundFont on a slow or hung file
// system) before it leaves the set-up's thread to end by itself.
constexpr std::chrono::milliseconds kSetUpWait{2000};

}  // namespace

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

namespace {

std::atomic<int> VolumePercent{100};
std::atomic<float> VolumeGain{1.0f};

}  // namespace

void SetMusicVolume(int percent) {
  percent = std::clamp(percent, 0, 100);
  const float fraction = static_cast<float>(percent) / 100.0f;
  VolumeGain = percent == 100 ? 1.0f : fraction * fraction;
  VolumePercent = percent;
}

int MusicVolume() {
  return VolumePercent;
}

float MusicGain() {
  return VolumeGain;
}

void SetDefaultSoundFont(std::string path) {
  DefaultSoundFont = std::move(path);
}

std::string MidiFileProblem(const std::string& fileName) {
  const TPieceFile file = ReadPieceFile(NativeFileName(fileName));
  if (file.Piece) return "";
  return file.Cause + file.Detail;
}

std::string SoundFontInUse() {
  if (const char* list = SDL_getenv("SDL_SOUNDFONTS")) {
    const std::string entries(list);
    for (std::size_t begin = 0; begin <= entries.size();) {
      std::size_t end = entries.find(';', begin);
      if (end == std::string::npos) end = entries.size();
      const std::string entry = entries.substr(begin, end - begin);
      if (!entry.empty() && IsRegularFile(entry)) return entry;
      begin = end + 1;
    }
  }
  return DefaultSoundFont;
}

}  // namespace platform
