#include "platform/midi/SmfPiece.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/common/ByteOrder.h"

namespace platform {

namespace {

constexpr const char* kNotSmf = "not a Standard MIDI File";
constexpr const char* kDamaged = "damaged or truncated Standard MIDI File";
constexpr const char* kCutShort = "cut short inside an event";
constexpr uint32_t kDefaultTempo = 500'000;  // microseconds a quarter note: 120 beats a minute
constexpr uint8_t kTempoMark = 0xFF;         // a tempo change, while the tracks are merged
// Times past this (some 30 years) are held there, so that no conversion overflows.
constexpr double kLatestMicros = 1e15;

// An event as read from its track, before the tracks are merged and ticks become time.
struct TRawEvent {
  uint64_t Tick;
  uint8_t Status;  // kTempoMark: a tempo change, its value in Value
  uint8_t Data1;
  uint8_t Data2;
  uint32_t Value;  // the tempo, or the index of a system-exclusive message
};

uint32_t BigEndian(std::span<const uint8_t> bytes, std::size_t at, int count) {
  return ReadBigEndian(bytes.data() + at, static_cast<std::size_t>(count));
}

class TReader {
 public:
  TReader(std::span<const uint8_t> bytes, int sampleRate)
      : bytes_(bytes), sampleRate_(sampleRate) {}

  TSmfReading Read() {
    TSmfReading reading;
    reading.Problem = ReadAll();
    if (reading.Problem.empty()) reading.Problem = Schedule();
    if (reading.Problem.empty()) {
      reading.Piece = std::move(piece_);
    }
    return reading;
  }

 private:
  std::string ReadAll() {
    if (bytes_.size() < 14 || std::memcmp(bytes_.data(), "MThd", 4) != 0) return kNotSmf;
    const uint32_t headerLength = BigEndian(bytes_, 4, 4);
    // Later versions of the format may lengthen the header; what follows the known six bytes is
    // skipped.
    if (headerLength < 6 || headerLength > bytes_.size() - 8) return kNotSmf;
    const uint32_t format = BigEndian(bytes_, 8, 2);
    if (format > 2) {
      return std::string(kNotSmf) + " (format " + std::to_string(format) +
             "; there are formats 0, 1 and 2)";
    }
    const uint32_t tracks = BigEndian(bytes_, 10, 2);
    if (tracks == 0) return std::string(kDamaged) + " (the header counts no track)";
    const uint32_t division = BigEndian(bytes_, 12, 2);
    if (division & 0x8000) {
      // SMPTE time: frames a second (as a negative byte; 29 stands for 29.97) and ticks a frame.
      const int fps = -static_cast<int8_t>(division >> 8);
      const uint32_t ticksPerFrame = division & 0xFF;
      if (ticksPerFrame == 0) return std::string(kDamaged) + " (a time division of 0 ticks)";
      smpteTicksPerSecond_ = (fps == 29 ? 29.97 : fps) * ticksPerFrame;
    } else {
      if (division == 0) return std::string(kDamaged) + " (a time division of 0 ticks)";
      ticksPerQuarter_ = division;
    }

    std::size_t at = 8 + headerLength;
    uint32_t found = 0;
    while (found < tracks) {
      if (bytes_.size() - at < 8) {
        return std::string(kDamaged) + " (the header counts " + std::to_string(tracks) +
               " tracks, the file holds " + std::to_string(found) + ")";
      }
      const uint32_t length = BigEndian(bytes_, at + 4, 4);
      if (length > bytes_.size() - at - 8) {
        return std::string(kDamaged) + " (a chunk runs past the end of the file)";
      }
      if (std::memcmp(bytes_.data() + at, "MTrk", 4) == 0) {
        ++found;
        std::string problem = ReadTrack(at + 8, at + 8 + length);
        if (tooMany_) {
          return "MIDI file has too many events (more than " + std::to_string(kMaxSmfEvents) +
                 " in all)";
        }
        if (!problem.empty()) {
          return std::string(kDamaged) + " (track " + std::to_string(found) + ": " + problem + ")";
        }
      }
      at += 8 + length;
    }
    Merge();
    return "";
  }

  // Reads a variable-length quantity (at most four bytes) at At, within End; the problem, if any.
  const char* ReadVlq(std::size_t& at, std::size_t end, uint32_t& value) const {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at >= end) return kCutShort;
      const uint8_t byte = bytes_[at++];
      value = (value << 7) | (byte & 0x7F);
      if ((byte & 0x80) == 0) return nullptr;
    }
    return "a number longer than four bytes";
  }

  // Keeps an event unless the piece already has as many as it may; past that, reading stops
  // before memory grows with a hostile file.
  bool Add(const TRawEvent& event) {
    if (raw_.size() >= kMaxSmfEvents) {
      tooMany_ = true;
      return false;
    }
    raw_.push_back(event);
    return true;
  }

  // Appends the events of one track chunk; the problem when it is cut short, holds something no
  // event can be, or ends without End-of-Track.
  std::string ReadTrack(std::size_t at, std::size_t end) {
    uint64_t tick = 0;
    uint8_t running = 0;
    while (at < end) {
      uint32_t delta = 0;
      if (const char* problem = ReadVlq(at, end, delta)) return problem;
      if (at >= end) return kCutShort;
      tick += delta;
      uint8_t status = bytes_[at];
      if (status & 0x80) {
        ++at;
      } else if (running != 0) {
        status = running;  // running status: the byte read is already the first data byte
      } else {
        return "a data byte where an event should begin";
      }
      uint32_t length = 0;
      if (status == 0xFF) {
        if (at >= end) return kCutShort;
        const uint8_t type = bytes_[at++];
        if (const char* problem = ReadVlq(at, end, length)) return problem;
        if (length > end - at) return kCutShort;
        if (type == 0x2F) {
          longestTick_ = std::max(longestTick_, tick);
          return "";
        }
        // A tempo change needs its three bytes; one that is shorter says nothing and is passed
        // over, as are the other meta events, which do not sound. A tempo of 0 would put all
        // that follows at one instant, so it is passed over as well.
        if (type == 0x51 && length >= 3) {
          const uint32_t tempo = BigEndian(bytes_, at, 3);
          if (tempo > 0 && !Add({tick, kTempoMark, 0, 0, tempo})) return "";
        }
        running = 0;
      } else if (status == 0xF0 || status == 0xF7) {
        if (const char* problem = ReadVlq(at, end, length)) return problem;
        if (length > end - at) return kCutShort;
        // F0 starts a system-exclusive message, sent whole; F7 escapes a run of bytes meant for
        // a device of its own (or continues a message sent in parts), which is not sent.
        if (status == 0xF0 && length > 0) {
          std::size_t size = length;
          if (bytes_[at + size - 1] == 0xF7) --size;
          piece_.SysexData.emplace_back(bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                                        bytes_.begin() + static_cast<std::ptrdiff_t>(at + size));
          if (!Add({tick, 0xF0, 0, 0, static_cast<uint32_t>(piece_.SysexData.size() - 1)})) {
            return "";
          }
        }
        running = 0;
      } else if (status >= 0xF0) {
        return "a system message (0x" + Hex(status) + ") that a file cannot hold";
      } else {
        running = status;
        // Program change and channel pressure carry one data byte, the others two.
        length = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (length > end - at) return kCutShort;
        if ((bytes_[at] & 0x80) || (length == 2 && (bytes_[at + 1] & 0x80))) {
          return "a status byte inside the data of an event";
        }
        if (!Add({tick, status, bytes_[at], length == 2 ? bytes_[at + 1] : uint8_t{0}, 0}))
          return "";
      }
      at += length;
    }
    return "no End-of-Track event";
  }

  static std::string Hex(uint8_t value) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[value >> 4], digits[value & 0xF]};
  }

  // Puts the tracks' events into the order they sound (by tick; at the same tick track by track,
  // each in its own order), then turns ticks into time, following the tempo changes of any track.
  void Merge() {
    std::stable_sort(raw_.begin(), raw_.end(),
                     [](const TRawEvent& a, const TRawEvent& b) { return a.Tick < b.Tick; });
    piece_.Events.reserve(raw_.size());
    uint64_t tempoTick = 0;
    double tempoMicros = 0;
    uint32_t tempo = kDefaultTempo;
    for (const TRawEvent& event : raw_) {
      if (event.Status == kTempoMark) {
        if (smpteTicksPerSecond_ == 0) {
          tempoMicros = MicrosAt(event.Tick, tempoTick, tempoMicros, tempo);
          tempoTick = event.Tick;
          tempo = event.Value;
        }
        continue;
      }
      piece_.Events.push_back({ToMicros(MicrosAt(event.Tick, tempoTick, tempoMicros, tempo)),
                               event.Status, event.Data1, event.Data2, event.Value});
    }
    piece_.LengthMicros = ToMicros(MicrosAt(longestTick_, tempoTick, tempoMicros, tempo));
    raw_.clear();
    raw_.shrink_to_fit();
  }

  double MicrosAt(uint64_t tick, uint64_t tempoTick, double tempoMicros, uint32_t tempo) const {
    if (smpteTicksPerSecond_ > 0) return static_cast<double>(tick) * 1e6 / smpteTicksPerSecond_;
    return tempoMicros +
           static_cast<double>(tick - tempoTick) * tempo / static_cast<double>(ticksPerQuarter_);
  }

  static uint64_t ToMicros(double micros) {
    return static_cast<uint64_t>(std::llround(std::min(micros, kLatestMicros)));
  }

  // Follows the pace at which the audio thread sends events (kEventsPerBlock at each start of a
  // block of kFramesPerBlock frames, each event once its time has come) and refuses a piece whose
  // events would fall more than kMaxLagSeconds behind.
  std::string Schedule() const {
    const double framesPerMicro = sampleRate_ / 1e6;
    const double maxLag = kMaxLagSeconds * sampleRate_;
    uint64_t block = 0;
    int inBlock = 0;
    for (const TSmfEvent& event : piece_.Events) {
      const double frame = static_cast<double>(event.Micros) * framesPerMicro;
      const auto first = static_cast<uint64_t>(std::ceil(frame / kFramesPerBlock));
      if (first > block) {
        block = first;
        inBlock = 0;
      } else if (inBlock == kEventsPerBlock) {
        ++block;
        inBlock = 0;
      }
      ++inBlock;
      if (static_cast<double>(block * kFramesPerBlock) - frame > maxLag) {
        const double seconds = static_cast<double>(event.Micros) / 1e6;
        char at[32];
        std::snprintf(at, sizeof at, "%d:%06.3f", static_cast<int>(seconds / 60),
                      std::fmod(seconds, 60.0));
        return "MIDI file has too many events at once to be played in time (at " + std::string(at) +
               "; at most " + std::to_string(kEventsPerBlock * sampleRate_ / kFramesPerBlock) +
               " events a second can be sent)";
      }
    }
    return "";
  }

  std::span<const uint8_t> bytes_;
  int sampleRate_;
  uint32_t ticksPerQuarter_ = 0;
  double smpteTicksPerSecond_ = 0;  // > 0 for SMPTE time, which no tempo change alters
  uint64_t longestTick_ = 0;
  bool tooMany_ = false;
  std::vector<TRawEvent> raw_;
  TSmfPiece piece_;
};

}  // namespace

TSmfReading ReadSmf(std::span<const uint8_t> bytes, int sampleRate) {
  return TReader(bytes, sampleRate).Read();
}

}  // namespace platform
