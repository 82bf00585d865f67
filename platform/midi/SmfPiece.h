#pragma once
// A Standard MIDI File read in full, before any of it is played: every event of every track,
// merged into one list in the order they sound, each with its time from the start of the piece.
//
// Reading the whole file up front, on the caller's thread, is what keeps a bad file away from the
// audio thread: whatever the bytes hold, a piece either comes out of here complete and playable
// within the limits below, or it is refused with the reason, and the audio thread only ever walks
// a finished list.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

// One event that reaches the synthesizer. Tempo and other meta events have done their work while
// the file was read (the times below include them) and are not kept.
struct TSmfEvent {
  uint64_t Micros = 0;  // from the start of the piece
  uint8_t Status = 0;   // a channel message (0x80..0xEF) or 0xF0, a system-exclusive message
  uint8_t Data1 = 0;
  uint8_t Data2 = 0;
  uint32_t Sysex = 0;  // for 0xF0: index into TSmfPiece::SysexData
};

struct TSmfPiece {
  std::vector<TSmfEvent> Events;  // in the order they sound
  // The data of each system-exclusive message, without its leading F0 and trailing F7.
  std::vector<std::vector<uint8_t>> SysexData;
  uint64_t LengthMicros = 0;  // where the last track ends: the point a looping piece starts again
};

// What the player can take. A piece beyond one of them is refused, with a reason that names it.
inline constexpr std::size_t kMaxSmfBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxSmfEvents = 1'000'000;
// The audio thread hands the synthesizer at most this many events per block of this many frames
// of output. Each event costs up to some 20 microseconds of synthesis work, so the cap keeps a
// block's work below its own playing time, whatever the piece asks for.
inline constexpr int kEventsPerBlock = 64;
inline constexpr int kFramesPerBlock = 64;
// A piece whose events, sent at that pace, would fall further behind their time than this is
// refused: it asks for more than can be played.
inline constexpr double kMaxLagSeconds = 1.0;

struct TSmfReading {
  TSmfPiece Piece;
  std::string Problem;  // empty when the piece can be played; otherwise why not, as a phrase
};

// Reads a Standard MIDI File: a header chunk "MThd" (format 0, 1 or 2; the time division in ticks
// a quarter note or in SMPTE frames; any header length from 6 up), then as many "MTrk" chunks as
// the header counts, with chunks of other kinds between them skipped, as the format asks. Tracks
// are played together. Every track must end with End-of-Track within its chunk; meta events too
// short for their kind are passed over; F7 escapes are not sent. SampleRate is the output's, for
// the limit on how densely events may come. Never raises.
TSmfReading ReadSmf(std::span<const uint8_t> bytes, int sampleRate);

}  // namespace platform
