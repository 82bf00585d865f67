#pragma once
// The running story's objects, as the story's units keep them (UnitCommon): the reader's and the
// author's rooms reach them only through here, never through the units themselves, so that
// nothing below the units includes them. The units hand them over once, at start-up, before any
// of the rooms is called; the script may be replaced later (--watch), so users read the fields
// at each use.

class TZelkMidi;
class TZelkScript;
class TZelkTimer;

struct TRunningStory {
  TZelkMidi*& Midi;
  TZelkTimer*& Timer;
  TZelkScript*& Script;
  // Gives a new script engine the player's page size, handlers and commands.
  void (*WireScript)(TZelkScript& script);
};

// Start-up: Story must outlive every use (the units keep it at unit level).
void SetRunningStory(const TRunningStory& story);
// The objects handed over; raises std::logic_error before SetRunningStory.
const TRunningStory& RunningStory();
