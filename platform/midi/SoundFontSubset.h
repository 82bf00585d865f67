#pragma once
// A SoundFont cut down to the presets a piece can reach. FluidSynth keeps a structure of some
// 2 KB for every zone of every preset and instrument of a SoundFont it loads, played or not: 4 MB
// for Debian's TimGM6mb, whose 136 presets a piece uses three or four of. A piece reaches presets
// only through the numbers of its program changes (and 0, where every channel starts); whatever
// its bank selects, whatever falls back to another bank, lands on a preset with one of those
// numbers. A SoundFont of every preset with those numbers, in every bank, of the instruments they
// use and of the samples those use therefore sounds the same for that piece as the whole one.
//
// The smaller file is never written out. It is a list of parts: its headers and preset data (a few
// kilobytes) held here, and ranges of the original's sample data, read through on demand.
//
// Only a file laid out as the SoundFont 2 format describes it is cut down, and only when every
// index in it is in range; compressed (SoundFont 3), 24-bit and ROM samples, loops outside their
// sample and anything else unusual are refused, and the caller loads the whole file as before.

#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/midi/SmfPiece.h"

namespace platform {

using TPrograms = std::bitset<128>;

// The program numbers Piece can select: those of its program changes, and 0.
TPrograms ProgramsOf(const TSmfPiece& piece);

// Fills Out with the bytes of the original file at Offset; throws when it cannot.
using TReadAt = std::function<void(uint64_t offset, std::span<uint8_t> out)>;

class ESoundFontRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The cut-down file stands on its own: the caller needs no part of the original beyond what Read
// reads through, and ReadAt must give the same bytes on every call.
class TSoundFontSubset {
 public:
  // Reads the structure of the original, a file of FileSize bytes, and keeps the presets whose
  // program number is in Programs. Throws ESoundFontRefused (with the reason) for a file it does
  // not cut down, and whatever ReadAt throws.
  TSoundFontSubset(const TReadAt& readAt, uint64_t fileSize, const TPrograms& programs);

  uint64_t Size() const { return size_; }
  int Presets() const { return presets_; }

  // Fills Out with the cut-down file's bytes at Offset, reading samples through ReadAt; throws
  // std::out_of_range for bytes beyond Size().
  void Read(uint64_t offset, std::span<uint8_t> out, const TReadAt& readAt) const;

 private:
  struct TPart {
    uint64_t At;  // where it begins in the cut-down file
    uint64_t Length;
    bool Original;  // read from the original at Source, or held_ from Source
    uint64_t Source;
  };
  void Hold(std::span<const uint8_t> bytes);
  void Refer(uint64_t source, uint64_t length);

  std::vector<TPart> parts_;
  std::vector<uint8_t> held_;
  uint64_t size_ = 0;
  int presets_ = 0;
};

}  // namespace platform
