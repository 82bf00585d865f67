#pragma once
// The background-music player: a thin object over the MIDI library.
//
// The program makes one player at start-up and keeps it for the whole run. Every Play stops what
// plays, hands the library a new file and starts it; the player keeps no playlist or position
// of its own, and never looks at what the library returns. The volume is the library's, one
// for the process (SetVolume).

#include <string>

#include "platform/midi/MidiLibrary.h"

class TZelkMidi {
 public:
  // Sets the library up, unless another player already did: then it only beeps, and the object
  // makes no library call until it is destroyed. library is the real one except in tests.
  explicit TZelkMidi(const platform::TMidiLibrary& library = platform::MidiLibrary());
  // Stops, releases the library and lets the next player set it up again; whichever instance it is.
  ~TZelkMidi();
  TZelkMidi(const TZelkMidi&) = delete;
  TZelkMidi& operator=(const TZelkMidi&) = delete;

  // FileName: path in Shift-JIS bytes. Stops first, so two pieces never play together. A file
  // that cannot be played is not noticed: the music is simply silent.
  void Play(const std::string& FileName, bool Loop);
  void Stop();
  // Percent: 0 (silent) to 100 (the library's own level, the default); on what plays too.
  static void SetVolume(int Percent);
  static int Volume();

  // Which of Play and Stop ran last; not whether the library really plays.
  bool Playing = false;

 private:
  platform::TMidiLibrary library_;
};
