#include "platform/MidiLibrary.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/InputFile.h"
#include "platform/MidiOutput.h"
#include "platform/Printable.h"
#include "platform/ShiftJis.h"
#include "platform/SmfPiece.h"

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

// Everything the library holds between GGSSetDevice and GGSFree. The output goes first: no
// piece is played afterwards.
class TMidiState {
 public:
  explicit TMidiState(int32_t device)
      : output_(OpenMidiOutput(
            device, DefaultSoundFont,
            [this](const std::string& cause, const std::string& subject) { Warn(cause, subject); },
            Counters)) {}

  TMidiState(const TMidiState&) = delete;
  TMidiState& operator=(const TMidiState&) = delete;

  bool Sounding() const { return output_->Sounding(); }
  bool PieceLoaded() const { return piece_.has_value(); }

  // The whole file is read and checked here, on the caller's thread: the output only ever gets
  // a piece that is complete.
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
    if (!piece_) {
      output_->Stop();
      return kFailed;
    }
    return output_->Play(*piece_, loop) ? kDone : kFailed;
  }

  int32_t Stop() {
    output_->Stop();
    return kDone;
  }

 private:
  // One line per cause and subject for as long as the library is set up; the player calls the
  // same things again and again and the log should not fill with repeats.
  // The output may warn from a thread of its own.
  void Warn(const std::string& cause, const std::string& subject) {
    std::lock_guard<std::mutex> lock(warnedMutex_);
    if (!warned_.emplace(cause, subject).second) return;
    // The subject is a name from the story, and may hold control characters.
    const std::string line = cause + (subject.empty() ? "" : ": ") + subject;
    std::fprintf(stderr, "morvi: music: %s\n", Printable(line).c_str());
  }

  std::mutex warnedMutex_;
  std::set<std::pair<std::string, std::string>> warned_;
  std::optional<TMidiPiece> piece_;  // loaded, waiting for the next GGSPlay
  std::unique_ptr<TMidiOutput> output_;
};

std::unique_ptr<TMidiState> State;

}  // namespace

int32_t GGSSetDevice(int32_t device, int32_t /*reserved*/) {
  if (State) return kDone;
  Counters.Reset();
  State = std::make_unique<TMidiState>(device);
  return State->Sounding() ? kDone : kFailed;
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
  State.reset();
  return kDone;
}

const TMidiLibrary& MidiLibrary() {
  static const TMidiLibrary library{&GGSSetDevice, &GGSLoadFile, &GGSPlay, &GGSStop, &GGSFree};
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
