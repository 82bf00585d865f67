#pragma once
// Builds small Standard MIDI Files (format 0, one track) for the music tests, so no binary fixture
// needs to be kept. Time is in ticks: 480 to the quarter note at 120 beats a minute, which makes
// 960 ticks one second.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace smf {

inline constexpr uint32_t kTicksPerSecond = 960;

struct TNote {
  uint32_t start;   // ticks
  uint32_t length;  // ticks
  uint8_t key;      // MIDI note number
  uint8_t velocity;
};

inline void PutVarLen(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

inline void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

// One channel, one General MIDI program; the track ends at endTick (or after the last note).
inline std::vector<uint8_t> Make(uint8_t program, const std::vector<TNote>& notes,
                                 uint32_t endTick) {
  struct TEvent {
    uint32_t tick;
    int order;  // note-offs before note-ons at the same tick
    std::vector<uint8_t> bytes;
  };
  std::vector<TEvent> events;
  events.push_back({0, 0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}});  // 500,000 us a quarter note
  events.push_back({0, 0, {0xC0, program}});
  for (const TNote& note : notes) {
    events.push_back({note.start, 2, {0x90, note.key, note.velocity}});
    events.push_back({note.start + note.length, 1, {0x80, note.key, 0x40}});
    endTick = std::max(endTick, note.start + note.length);
  }
  std::stable_sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  events.push_back({endTick, 3, {0xFF, 0x2F, 0x00}});

  std::vector<uint8_t> track;
  uint32_t now = 0;
  for (const TEvent& event : events) {
    PutVarLen(track, event.tick - now);
    now = event.tick;
    track.insert(track.end(), event.bytes.begin(), event.bytes.end());
  }
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
  PutBigEndian(file, 6, 4);
  PutBigEndian(file, 0, 2);    // format 0
  PutBigEndian(file, 1, 2);    // one track
  PutBigEndian(file, 480, 2);  // ticks a quarter note
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  PutBigEndian(file, static_cast<uint32_t>(track.size()), 4);
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// Pieces for files that Make cannot express: chunks put together by hand.

// A chunk: its four-letter kind, the length of its body, the body.
inline std::vector<uint8_t> Chunk(const char* kind, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> chunk(kind, kind + 4);
  PutBigEndian(chunk, static_cast<uint32_t>(body.size()), 4);
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

// The header chunk; Extra follows the six bytes every header has.
inline std::vector<uint8_t> Header(uint16_t format, uint16_t tracks, uint16_t division,
                                   const std::vector<uint8_t>& extra = {}) {
  std::vector<uint8_t> body;
  PutBigEndian(body, format, 2);
  PutBigEndian(body, tracks, 2);
  PutBigEndian(body, division, 2);
  body.insert(body.end(), extra.begin(), extra.end());
  return Chunk("MThd", body);
}

struct TRawEvent {
  uint32_t delta;  // ticks since the event before
  std::vector<uint8_t> bytes;
};

// A track chunk of the events as given, closed by End-of-Track EndDelta ticks after the last
// unless End is false.
inline std::vector<uint8_t> Track(const std::vector<TRawEvent>& events, uint32_t endDelta = 0,
                                  bool end = true) {
  std::vector<uint8_t> body;
  for (const TRawEvent& event : events) {
    PutVarLen(body, event.delta);
    body.insert(body.end(), event.bytes.begin(), event.bytes.end());
  }
  if (end) {
    PutVarLen(body, endDelta);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
  }
  return Chunk("MTrk", body);
}

inline std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace smf
