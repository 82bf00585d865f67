#pragma once
// How the player reads a stored story, for the tools that follow it without playing it: what
// each stored line is for this program's commands (#end, #goto, #midi, #image; one line of text
// a page), and the clicks that read it, with the script engine's own rules for words, jumps
// and circles of jumps.

#include <cstdint>
#include <string>

#include "script/ZelkScript.h"

enum class TLineKind { Empty, Label, End, Goto, Image, Midi, Text };

// The kind of a stored line, and its tokens (empty for empty and label lines).
TLineKind KindOfLine(const std::string& line, TStringDynArray& tokens);

// What a walk through a stored story meets as the player's clicks would read it. Each hook has
// a default that does nothing.
class TClickVisitor {
 public:
  virtual ~TClickVisitor() = default;
  // The line at Index is about to be fetched; false ends the walk before it.
  virtual bool Fetching(int32_t /*index*/) { return true; }
  // The line at Index was fetched and is of Kind; Tokens as KindOfLine gives them.
  virtual void Met(int32_t /*index*/, TLineKind /*kind*/, const TStringDynArray& /*tokens*/) {}
  // The #goto at GotoIndex came back to a line its click fetched before: a loop without a line
  // of text, which the player reports, reading on after the #goto at the next click.
  virtual void LoopClosed(int32_t /*gotoIndex*/) {}
  // A click has ended: at its line of text, at an error, or at the story's end.
  virtual void ClickEnded() {}
};

// Reads the story in Unit from the stored index Start as clicks would, with the engine's rules:
// each click reads on from where the last one stopped, passing over empty lines and labels,
// following #goto and carrying out #image and #midi, until a line of text, an error (a command
// without its name, a loop of jumps), #end or the file's last line. With one line a page each
// line has exactly one successor, so when a click begins where an earlier one did, the story
// has come round and nothing new follows: the walk ends there, or at the story's end.
void FollowClicks(const TScriptUnit& unit, int32_t start, TClickVisitor& visitor);

// The file name of a story, or of a file it names ("dat\x.bmp"), in UTF-8 as messages show it.
std::string ShownName(const std::string& name);
