#pragma once
// A music library that only records what it is asked to play, for tests of the whole player
// that check which pieces start and stop (hand it to TZelkMidi in place of the real one).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/midi/MidiLibrary.h"

namespace recording {

// "dat\name" for each piece started, "stop" for each Stop.
inline std::vector<std::string> MidiLoads;

inline int32_t RecordSetDevice(int32_t, int32_t) {
  return 0;
}
inline int32_t RecordLoad(const char* fileName, int32_t) {
  MidiLoads.emplace_back(fileName);
  return 0;
}
inline int32_t RecordPlay(int32_t, int32_t, int32_t) {
  return 0;
}
inline int32_t RecordStop() {
  MidiLoads.emplace_back("stop");
  return 0;
}
inline int32_t RecordFree() {
  return 0;
}
inline const platform::TMidiLibrary kRecordingMidi{RecordSetDevice, RecordLoad, RecordPlay,
                                                   RecordStop, RecordFree};

// The pieces started since the last look; the stops that Play makes first are left out.
inline std::vector<std::string> TakePlayed() {
  std::vector<std::string> played;
  for (std::size_t i = 0; i < MidiLoads.size(); ++i) {
    if (MidiLoads[i] != "stop") {
      played.push_back(MidiLoads[i]);
    } else if (i + 1 == MidiLoads.size() || MidiLoads[i + 1] == "stop") {
      played.push_back("stop");
    }
  }
  MidiLoads.clear();
  return played;
}

}  // namespace recording
