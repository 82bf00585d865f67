#pragma once
// Builds small SoundFont 2 files for the tests and the fuzzing seeds, so that no binary fixture
// needs to be kept: presets made of zones that name instruments, instruments made of zones that
// name samples, and 16-bit samples, each followed by the 46 zero points the format asks for.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/tests/LittleEndian.h"

namespace sf2 {

inline constexpr uint16_t kInstrument = 41;
inline constexpr uint16_t kSampleId = 53;

// A zone: its generators (operator, amount), then the instrument or sample it names, if any (a
// global zone names none).
struct TZone {
  std::vector<std::pair<uint16_t, uint16_t>> Generators;
  int Target = -1;
};

struct TPreset {
  std::string Name;
  uint16_t Program;
  uint16_t Bank;
  std::vector<TZone> Zones;
};

struct TInstrument {
  std::string Name;
  std::vector<TZone> Zones;
};

struct TSample {
  std::string Name;
  std::vector<int16_t> Points;
  uint32_t LoopStart = 0;  // relative to the sample's start
  uint32_t LoopEnd = 0;
  uint16_t Type = 1;  // mono
  uint16_t Link = 0;
};

struct TFont {
  std::vector<TPreset> Presets;
  std::vector<TInstrument> Instruments;
  std::vector<TSample> Samples;
  uint16_t Major = 2;
  bool Sm24 = false;  // a chunk of 24-bit sample data after the 16-bit one
};

using little_endian::Put16;
using little_endian::Put32;

inline void PutName(std::vector<uint8_t>& out, const std::string& name) {
  char field[20] = {};
  std::strncpy(field, name.c_str(), sizeof field - 1);
  out.insert(out.end(), field, field + sizeof field);
}
inline void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
  out.insert(out.end(), id, id + 4);
  Put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}
inline std::vector<uint8_t> List(const char* type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> list(type, type + 4);
  list.insert(list.end(), body.begin(), body.end());
  std::vector<uint8_t> out;
  PutChunk(out, "LIST", list);
  return out;
}

// The zones of Headers as bag, generator and modulator records (no modulators), and each header's
// first bag in FirstBags, the terminal's last.
template <class T>
void PutZones(const std::vector<T>& headers, uint16_t target, std::vector<uint32_t>& firstBags,
              std::vector<uint8_t>& bags, std::vector<uint8_t>& gens, std::vector<uint8_t>& mods) {
  uint32_t bag = 0, gen = 0;
  for (const T& header : headers) {
    firstBags.push_back(bag);
    for (const TZone& zone : header.Zones) {
      Put16(bags, gen);
      Put16(bags, 0);
      ++bag;
      for (const auto& [op, amount] : zone.Generators) {
        Put16(gens, op);
        Put16(gens, amount);
        ++gen;
      }
      if (zone.Target >= 0) {
        Put16(gens, target);
        Put16(gens, static_cast<uint32_t>(zone.Target));
        ++gen;
      }
    }
  }
  firstBags.push_back(bag);
  Put16(bags, gen);  // the terminal bag
  Put16(bags, 0);
  Put32(gens, 0);      // the terminal generator
  mods.resize(10, 0);  // the terminal modulator
}

inline std::vector<uint8_t> Build(const TFont& font) {
  std::vector<uint8_t> info, ifil;
  Put16(ifil, font.Major);
  Put16(ifil, 1);
  PutChunk(info, "ifil", ifil);
  PutChunk(info, "INAM", {'t', 'e', 's', 't', 0, 0});

  std::vector<uint8_t> smpl, shdr;
  uint32_t at = 0;
  for (const TSample& sample : font.Samples) {
    for (int16_t point : sample.Points) Put16(smpl, static_cast<uint16_t>(point));
    smpl.resize(smpl.size() + 2 * 46, 0);
    const auto end = at + static_cast<uint32_t>(sample.Points.size());
    PutName(shdr, sample.Name);
    Put32(shdr, at);
    Put32(shdr, end);
    Put32(shdr, at + sample.LoopStart);
    Put32(shdr, at + sample.LoopEnd);
    Put32(shdr, 44100);
    shdr.push_back(60);
    shdr.push_back(0);
    Put16(shdr, sample.Link);
    Put16(shdr, sample.Type);
    at = end + 46;
  }
  PutName(shdr, "EOS");
  shdr.resize(shdr.size() + 26, 0);
  std::vector<uint8_t> sdta;
  PutChunk(sdta, "smpl", smpl);
  if (font.Sm24) PutChunk(sdta, "sm24", std::vector<uint8_t>(smpl.size() / 2, 0));

  std::vector<uint32_t> presetBags, instrumentBags;
  std::vector<uint8_t> phdr, pbag, pmod, pgen, inst, ibag, imod, igen;
  PutZones(font.Presets, kInstrument, presetBags, pbag, pgen, pmod);
  PutZones(font.Instruments, kSampleId, instrumentBags, ibag, igen, imod);
  for (size_t i = 0; i <= font.Presets.size(); ++i) {
    const bool end = i == font.Presets.size();
    PutName(phdr, end ? "EOP" : font.Presets[i].Name);
    Put16(phdr, end ? 0 : font.Presets[i].Program);
    Put16(phdr, end ? 0 : font.Presets[i].Bank);
    Put16(phdr, presetBags[i]);
    phdr.resize(phdr.size() + 12, 0);
  }
  for (size_t i = 0; i <= font.Instruments.size(); ++i) {
    PutName(inst, i == font.Instruments.size() ? "EOI" : font.Instruments[i].Name);
    Put16(inst, instrumentBags[i]);
  }
  std::vector<uint8_t> pdta;
  PutChunk(pdta, "phdr", phdr);
  PutChunk(pdta, "pbag", pbag);
  PutChunk(pdta, "pmod", pmod);
  PutChunk(pdta, "pgen", pgen);
  PutChunk(pdta, "inst", inst);
  PutChunk(pdta, "ibag", ibag);
  PutChunk(pdta, "imod", imod);
  PutChunk(pdta, "igen", igen);
  PutChunk(pdta, "shdr", shdr);

  std::vector<uint8_t> body = {'s', 'f', 'b', 'k'};
  for (const auto& list : {List("INFO", info), List("sdta", sdta), List("pdta", pdta)}) {
    body.insert(body.end(), list.begin(), list.end());
  }
  std::vector<uint8_t> file;
  PutChunk(file, "RIFF", body);
  return file;
}

}  // namespace sf2
