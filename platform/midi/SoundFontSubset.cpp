/*
 * Cuts a SoundFont 2 file down to the presets with chosen program numbers, as a list of parts
 * rather than a written file. The constructor reads the RIFF, INFO and sdta headers through
 * TReadAt, loads the preset data whole and checks its tables and every index before walking any of
 * them. It keeps the chosen presets, the instruments their zones name and the samples those name.
 * It merges the kept samples' point ranges into runs and rebuilds the nine tables with new indices
 * and moved sample offsets. Hold and Refer lay out the new file, and Read stitches its parts
 * together on demand.
 */
#include "platform/midi/SoundFontSubset.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/common/ByteOrder.h"

namespace platform {
namespace {

// At most this much preset data is read to be cut down; a larger file is loaded whole.
constexpr uint64_t kMaxPresetData = 64u << 20;
// The INFO list body is read into memory whole, so its size is capped; a larger one is refused.
constexpr uint64_t kMaxInfo = 1u << 20;
// The format puts 46 zero sample points after every sample, for interpolation to read.
constexpr uint64_t kGuardPoints = 46;
// Generators that name an instrument (of a preset zone) and a sample (of an instrument zone).
constexpr uint16_t kInstrument = 41;
constexpr uint16_t kSampleId = 53;
// Sample types: linked to another sample (right, left, linked), compressed, in ROM.
constexpr uint16_t kLinkedTypes = 2 | 4 | 8;
constexpr uint16_t kCompressed = 0x10;
constexpr uint16_t kRom = 0x8000;

[[noreturn]] void Refuse(const std::string& why) {
  throw ESoundFontRefused(why);
}

uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(ReadLittleEndian(p, 2));
}
uint32_t U32(const uint8_t* p) {
  return ReadLittleEndian(p, 4);
}
void Put16(uint8_t* p, uint64_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint64_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
bool Is(const uint8_t* p, const char* id) {
  return std::memcmp(p, id, 4) == 0;
}

// Length is small (a header, or a body bounded by kMaxInfo or kMaxPresetData): it fits a size
// where sizes have 32 bits (the web build).
std::vector<uint8_t> ReadBytes(const TReadAt& readAt, uint64_t offset, uint64_t length) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
  if (length > 0) readAt(offset, bytes);
  return bytes;
}

// A LIST chunk at the top level: where it starts, where its body (after the type) starts, and
// the body's length.
struct TList {
  uint64_t Start;
  uint64_t Body;
  uint64_t Length;
  uint64_t End() const { return Body + Length; }
};

TList ReadList(const TReadAt& readAt, uint64_t at, uint64_t fileSize, const char* type) {
  // Twelve bytes are needed: the LIST identifier, its 32-bit size and the four-byte list type.
  if (at + 12 > fileSize) Refuse(std::string("the file ends before its ") + type + " list");
  const std::vector<uint8_t> head = ReadBytes(readAt, at, 12);
  if (!Is(head.data(), "LIST") || !Is(head.data() + 8, type)) {
    Refuse(std::string("no ") + type + " list where the format puts it");
  }
  const uint64_t size = U32(head.data() + 4);
  // The stored size counts the type, so it is at least 4; it must also be even and end within the
  // file. Example: size 100 at offset 12 gives Body 24, Length 96 and End 120.
  if (size < 4 || size % 2 != 0 || at + 8 + size > fileSize) {
    Refuse(std::string("a ") + type + " list of an impossible size");
  }
  return {at, at + 12, size - 4};
}

// The records of one chunk of the preset data, its last one the terminal record.
struct TTable {
  const uint8_t* Data = nullptr;
  size_t Count = 0;  // the terminal record included
  size_t Size = 0;   // of one record
  const uint8_t* operator[](size_t i) const { return Data + i * Size; }
  std::span<const uint8_t> Records(size_t from, size_t to) const {
    return {Data + from * Size, (to - from) * Size};
  }
};

struct THydra {
  TTable Phdr, Pbag, Pmod, Pgen, Inst, Ibag, Imod, Igen, Shdr;
};

// The nine chunks must come in exactly this order, each made of whole fixed-size records.
THydra ReadHydra(const std::vector<uint8_t>& body) {
  THydra hydra;
  const struct {
    const char* Id;
    size_t Size;
    TTable* Table;
  } chunks[] = {{"phdr", 38, &hydra.Phdr}, {"pbag", 4, &hydra.Pbag},  {"pmod", 10, &hydra.Pmod},
                {"pgen", 4, &hydra.Pgen},  {"inst", 22, &hydra.Inst}, {"ibag", 4, &hydra.Ibag},
                {"imod", 10, &hydra.Imod}, {"igen", 4, &hydra.Igen},  {"shdr", 46, &hydra.Shdr}};
  size_t at = 0;
  for (const auto& chunk : chunks) {
    // At never passes body.size(), since each size was checked against what remains, so this
    // subtraction does not wrap.
    if (body.size() - at < 8 || !Is(body.data() + at, chunk.Id)) {
      Refuse(std::string("no ") + chunk.Id + " chunk where the format puts it");
    }
    const size_t size = U32(body.data() + at + 4);
    at += 8;
    // At least one record, the terminal, is required. Example: a pbag chunk of 12 bytes holds
    // three four-byte records, the last of them the terminal.
    if (size > body.size() - at || size % chunk.Size != 0 || size < chunk.Size) {
      Refuse(std::string("a ") + chunk.Id + " chunk of an impossible size");
    }
    *chunk.Table = TTable{body.data() + at, size / chunk.Size, chunk.Size};
    at += size;
  }
  if (at != body.size()) Refuse("more in the preset data than the format has");
  return hydra;
}

// Each header's bag index (at Offset in its record) rises to the terminal, which names the bags'
// terminal; so do each bag's generator and modulator indices.
void CheckIndices(const TTable& headers, size_t offset, const TTable& bags, const TTable& gens,
                  const TTable& mods, const char* what) {
  for (size_t i = 0; i + 1 < headers.Count; ++i) {
    if (U16(headers[i] + offset) > U16(headers[i + 1] + offset)) {
      Refuse(std::string(what) + " zones out of order");
    }
  }
  // Example: with five bags the terminal header must name bag 4, the terminal bag.
  if (U16(headers[headers.Count - 1] + offset) != bags.Count - 1) {
    Refuse(std::string(what) + " zone count does not match");
  }
  for (size_t i = 0; i + 1 < bags.Count; ++i) {
    if (U16(bags[i]) > U16(bags[i + 1]) || U16(bags[i] + 2) > U16(bags[i + 1] + 2)) {
      Refuse(std::string(what) + " generators or modulators out of order");
    }
  }
  const uint8_t* last = bags[bags.Count - 1];
  // Together these checks make every range from one record's index to the next's lie within the
  // next table, which CopyZones and the walks in the constructor depend on.
  if (U16(last) != gens.Count - 1 || U16(last + 2) != mods.Count - 1) {
    Refuse(std::string(what) + " generator or modulator count does not match");
  }
}

void CheckReferences(const TTable& gens, uint16_t generator, size_t count, const char* what) {
  for (size_t i = 0; i + 1 < gens.Count; ++i) {
    // The terminal generator is skipped; only an amount at or above Count, the number of real
    // records, is refused.
    if (U16(gens[i]) == generator && U16(gens[i] + 2) >= count) {
      Refuse(std::string("a reference to ") + what + " that does not exist");
    }
  }
}

// Appends the zones of header I (bags, generators, modulators) to the new tables, with the
// generator Generator's amounts mapped through Map. Returns the new index of its first bag.
size_t CopyZones(const TTable& headers, size_t offset, size_t i, const TTable& bags,
                 const TTable& gens, const TTable& mods, uint16_t generator,
                 const std::vector<size_t>& map, std::vector<uint8_t>& newBags,
                 std::vector<uint8_t>& newGens, std::vector<uint8_t>& newMods) {
  // Bags are four bytes, generators four and modulators ten, so each new table's size divided by
  // its record size gives the next record index.
  const size_t first = newBags.size() / 4;
  for (size_t b = U16(headers[i] + offset); b < U16(headers[i + 1] + offset); ++b) {
    uint8_t bag[4];
    Put16(bag, newGens.size() / 4);
    Put16(bag + 2, newMods.size() / 10);
    newBags.insert(newBags.end(), bag, bag + 4);
    // Generators are copied one by one so that the one named generator can be rewritten; every
    // amount it meets was given a new index in the constructor.
    for (size_t g = U16(bags[b]); g < U16(bags[b + 1]); ++g) {
      uint8_t gen[4];
      std::memcpy(gen, gens[g], 4);
      if (U16(gen) == generator) Put16(gen + 2, map[U16(gen + 2)]);
      newGens.insert(newGens.end(), gen, gen + 4);
    }
    const auto modRecords = mods.Records(U16(bags[b] + 2), U16(bags[b + 1] + 2));
    newMods.insert(newMods.end(), modRecords.begin(), modRecords.end());
  }
  return first;
}

// Closes a table with a terminal bag that points past the last generator and modulator.
void EndBags(std::vector<uint8_t>& bags, const std::vector<uint8_t>& gens,
             const std::vector<uint8_t>& mods) {
  uint8_t bag[4];
  // The terminal bag's indices equal the counts so far, so the last real bag's range ends where
  // the copied records end.
  Put16(bag, gens.size() / 4);
  Put16(bag + 2, mods.size() / 10);
  bags.insert(bags.end(), bag, bag + 4);
}

void Append(std::vector<uint8_t>& to, std::span<const uint8_t> bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

void AppendChunk(std::vector<uint8_t>& to, const char* id, std::span<const uint8_t> body) {
  uint8_t head[8];
  std::memcpy(head, id, 4);
  Put32(head + 4, body.size());
  Append(to, head);
  Append(to, body);
}

// A run of sample points copied whole: [Begin, End) in the original, from At in the new file.
struct TRun {
  uint64_t Begin;
  uint64_t End;
  uint64_t At;
};

}  // namespace

TPrograms ProgramsOf(const TSmfPiece& piece) {
  TPrograms programs;
  programs.set(0);
  for (const TSmfEvent& event : piece.Events) {
    // Status 0xCn is a program change on channel n; masking Data1 keeps the number within the
    // bitset's 128.
    if ((event.Status & 0xF0) == 0xC0) programs.set(event.Data1 & 0x7F);
  }
  return programs;
}

TSoundFontSubset::TSoundFontSubset(const TReadAt& readAt, uint64_t fileSize,
                                   const TPrograms& programs) {
  // ---- the layout: RIFF sfbk { LIST INFO, LIST sdta { smpl }, LIST pdta }
  if (fileSize < 12) Refuse("too short for a SoundFont");
  const std::vector<uint8_t> riff = ReadBytes(readAt, 0, 12);
  if (!Is(riff.data(), "RIFF") || !Is(riff.data() + 8, "sfbk")) Refuse("not a SoundFont");
  // The RIFF size counts everything after its eight-byte header, so it must equal the file size
  // less eight.
  if (U32(riff.data() + 4) != fileSize - 8) Refuse("its size does not match the file's");

  const TList info = ReadList(readAt, 12, fileSize, "INFO");
  if (info.Length > kMaxInfo) Refuse("an INFO list too large");
  const std::vector<uint8_t> infoBody = ReadBytes(readAt, info.Body, info.Length);
  bool version2 = false;
  // Walks the INFO items, each an id, a size and a body, refusing any that runs past the list. The
  // last ifil item seen decides the version, which must have a 4-byte body and major number 2.
  for (size_t at = 0; infoBody.size() - at >= 8;) {
    const uint64_t size = U32(infoBody.data() + at + 4);
    if (size > infoBody.size() - at - 8) Refuse("an INFO item of an impossible size");
    if (Is(infoBody.data() + at, "ifil")) {
      version2 = size == 4 && U16(infoBody.data() + at + 8) == 2;
    }
    at += 8 + size;
  }
  if (!version2) Refuse("not SoundFont version 2");

  const TList sdta = ReadList(readAt, info.End(), fileSize, "sdta");
  // The sdta body needs at least an smpl chunk header.
  if (sdta.Length < 8) Refuse("no samples");
  const std::vector<uint8_t> smpl = ReadBytes(readAt, sdta.Body, 8);
  const uint64_t sampleBytes = U32(smpl.data() + 4);
  // The smpl chunk must fill the sdta list exactly; any further chunk there makes the lengths
  // differ, and the file is refused.
  if (!Is(smpl.data(), "smpl") || sampleBytes != sdta.Length - 8) {
    Refuse("samples other than 16-bit ones");
  }
  const uint64_t samplesAt = sdta.Body + 8;
  const uint64_t points = sampleBytes / 2;

  const TList pdta = ReadList(readAt, sdta.End(), fileSize, "pdta");
  if (pdta.Length > kMaxPresetData) Refuse("preset data too large");
  const std::vector<uint8_t> body = ReadBytes(readAt, pdta.Body, pdta.Length);
  const THydra h = ReadHydra(body);
  // 24 and 20 are where a preset header and an instrument header hold their first bag index; the
  // zone walks below use the same offsets.
  CheckIndices(h.Phdr, 24, h.Pbag, h.Pgen, h.Pmod, "preset");
  CheckIndices(h.Inst, 20, h.Ibag, h.Igen, h.Imod, "instrument");
  CheckReferences(h.Pgen, kInstrument, h.Inst.Count - 1, "an instrument");
  CheckReferences(h.Igen, kSampleId, h.Shdr.Count - 1, "a sample");

  // ---- what is kept: the presets, the instruments they use, the samples those use
  std::vector<size_t> presets;
  for (size_t p = 0; p + 1 < h.Phdr.Count; ++p) {
    const uint16_t number = U16(h.Phdr[p] + 20);
    if (number < programs.size() && programs.test(number)) presets.push_back(p);
  }
  if (presets.empty()) Refuse("no preset with those numbers");

  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> instrumentMap(h.Inst.Count - 1, kNone);
  std::vector<size_t> instruments;  // original indices, in the order first used
  for (size_t p : presets) {
    for (size_t b = U16(h.Phdr[p] + 24); b < U16(h.Phdr[p + 1] + 24); ++b) {
      for (size_t g = U16(h.Pbag[b]); g < U16(h.Pbag[b + 1]); ++g) {
        if (U16(h.Pgen[g]) != kInstrument) continue;
        const size_t i = U16(h.Pgen[g] + 2);
        // An instrument gets its new index the first time a kept preset names it. Example: zones
        // naming instruments 7, 3, 7 map 7 to 0 and 3 to 1, and only those two are kept.
        if (instrumentMap[i] == kNone) {
          instrumentMap[i] = instruments.size();
          instruments.push_back(i);
        }
      }
    }
  }

  const size_t sampleCount = h.Shdr.Count - 1;
  std::vector<bool> keep(sampleCount, false);
  for (size_t i : instruments) {
    for (size_t b = U16(h.Inst[i] + 20); b < U16(h.Inst[i + 1] + 20); ++b) {
      for (size_t g = U16(h.Ibag[b]); g < U16(h.Ibag[b + 1]); ++g) {
        if (U16(h.Igen[g]) == kSampleId) keep[U16(h.Igen[g] + 2)] = true;
      }
    }
  }
  // The other half of a stereo pair stays with its sample.
  for (bool added = true; added;) {
    // Passes repeat until one adds nothing, since a newly kept sample may itself link to one not
    // yet kept.
    added = false;
    for (size_t s = 0; s < sampleCount; ++s) {
      // Byte 42 of a sample header is its link and byte 44 its type; a link out of range is passed
      // over.
      const uint16_t link = U16(h.Shdr[s] + 42);
      if (keep[s] && (U16(h.Shdr[s] + 44) & kLinkedTypes) != 0 && link < sampleCount &&
          !keep[link]) {
        keep[link] = added = true;
      }
    }
  }

  std::vector<size_t> sampleMap(sampleCount, 0);
  std::vector<TRun> runs;
  size_t kept = 0;
  for (size_t s = 0; s < sampleCount; ++s) {
    if (!keep[s]) continue;
    sampleMap[s] = kept++;
    const uint8_t* header = h.Shdr[s];
    // Bytes 20 to 35 hold start, end, loop start and loop end, all counted in points from
    // samplesAt.
    const uint64_t start = U32(header + 20), end = U32(header + 24);
    const uint64_t loopStart = U32(header + 28), loopEnd = U32(header + 32);
    if ((U16(header + 44) & (kCompressed | kRom)) != 0) Refuse("compressed or ROM samples");
    if (!(start <= loopStart && loopStart <= loopEnd && loopEnd <= end && end <= points)) {
      Refuse("a sample or its loop out of range");
    }
    // The run takes in the guard points, cut short at the end of the sample data: an end of 1000
    // with 1020 points gives a run ending at 1020.
    runs.push_back({start, std::min(end + kGuardPoints, points), 0});
  }
  // Overlapping runs are merged, so every sample lies whole in one run.
  std::sort(runs.begin(), runs.end(),
            [](const TRun& a, const TRun& b) { return a.Begin < b.Begin; });
  std::vector<TRun> merged;
  uint64_t newPoints = 0;
  for (const TRun& run : runs) {
    // Runs that overlap or touch are joined. Example: [100,200), [150,260) and [300,400) become
    // [100,260) at 0 and [300,400) at 160, 260 points in all.
    if (!merged.empty() && run.Begin <= merged.back().End) {
      newPoints += std::max(run.End, merged.back().End) - merged.back().End;
      merged.back().End = std::max(run.End, merged.back().End);
    } else {
      merged.push_back({run.Begin, run.End, newPoints});
      newPoints += run.End - run.Begin;
    }
  }

  // ---- the new preset data
  std::vector<uint8_t> phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
  // Each kept preset header is copied, then its bag index at byte 24 is set to where its zones now
  // begin.
  for (size_t p : presets) {
    const size_t bag = CopyZones(h.Phdr, 24, p, h.Pbag, h.Pgen, h.Pmod, kInstrument, instrumentMap,
                                 pbag, pgen, pmod);
    Append(phdr, {h.Phdr[p], 38});
    Put16(phdr.data() + phdr.size() - 38 + 24, bag);
  }
  // The terminal header names the terminal bag, whose index is the bag count before EndBags
  // appends it.
  Append(phdr, {h.Phdr[h.Phdr.Count - 1], 38});
  Put16(phdr.data() + phdr.size() - 38 + 24, pbag.size() / 4);
  EndBags(pbag, pgen, pmod);
  Append(pmod, {h.Pmod[h.Pmod.Count - 1], 10});
  Append(pgen, {h.Pgen[h.Pgen.Count - 1], 4});

  for (size_t i : instruments) {
    const size_t bag =
        CopyZones(h.Inst, 20, i, h.Ibag, h.Igen, h.Imod, kSampleId, sampleMap, ibag, igen, imod);
    Append(inst, {h.Inst[i], 22});
    Put16(inst.data() + inst.size() - 22 + 20, bag);
  }
  Append(inst, {h.Inst[h.Inst.Count - 1], 22});
  Put16(inst.data() + inst.size() - 22 + 20, ibag.size() / 4);
  EndBags(ibag, igen, imod);
  Append(imod, {h.Imod[h.Imod.Count - 1], 10});
  Append(igen, {h.Igen[h.Igen.Count - 1], 4});

  for (size_t s = 0; s < sampleCount; ++s) {
    if (!keep[s]) continue;
    uint8_t header[46];
    std::memcpy(header, h.Shdr[s], 46);
    const uint64_t start = U32(header + 20);
    // Finds the last merged run beginning at or before the sample's start; since every sample lies
    // whole in one run, that run holds it.
    const auto run =
        std::prev(std::upper_bound(merged.begin(), merged.end(), start,
                                   [](uint64_t point, const TRun& r) { return point < r.Begin; }));
    // All four point fields move by the same amount. Example: a start of 320 in a run beginning at
    // 300 and placed at 160 moves to 180, and an end of 380 moves to 240.
    const uint64_t moved = run->At + (start - run->Begin);
    for (int field = 0; field < 4; ++field) {
      Put32(header + 20 + 4 * field, U32(header + 20 + 4 * field) - start + moved);
    }
    const uint16_t link = U16(header + 42);
    Put16(header + 42, link < sampleCount && keep[link] ? sampleMap[link] : 0);
    Append(shdr, header);
  }
  Append(shdr, {h.Shdr[h.Shdr.Count - 1], 46});

  std::vector<uint8_t> hydra;
  AppendChunk(hydra, "phdr", phdr);
  AppendChunk(hydra, "pbag", pbag);
  AppendChunk(hydra, "pmod", pmod);
  AppendChunk(hydra, "pgen", pgen);
  AppendChunk(hydra, "inst", inst);
  AppendChunk(hydra, "ibag", ibag);
  AppendChunk(hydra, "imod", imod);
  AppendChunk(hydra, "igen", igen);
  AppendChunk(hydra, "shdr", shdr);

  // ---- the file: the original's INFO list, the runs of samples, the new preset data
  const uint64_t infoBytes = info.End() - info.Start;
  // The total is 12 for the RIFF header, then the INFO list whole, then 20 for the sdta list
  // header with its smpl chunk header. Then come the samples at two bytes a point, and 12 for the
  // pdta list header before the tables.
  const uint64_t total = 12 + infoBytes + 20 + 2 * newPoints + 12 + hydra.size();
  uint8_t head[12];
  std::memcpy(head, "RIFF", 4);
  Put32(head + 4, total - 8);
  std::memcpy(head + 8, "sfbk", 4);
  Hold(head);
  Refer(info.Start, infoBytes);
  uint8_t samplesHead[20];
  std::memcpy(samplesHead, "LIST", 4);
  // The sdta size counts its type, the smpl chunk header and the samples: 4 + 8 + 2 * newPoints.
  Put32(samplesHead + 4, 12 + 2 * newPoints);
  std::memcpy(samplesHead + 8, "sdtasmpl", 8);
  Put32(samplesHead + 16, 2 * newPoints);
  Hold(samplesHead);
  // Each merged run is a range of the original's samples, read only when Read reaches it.
  for (const TRun& run : merged) Refer(samplesAt + 2 * run.Begin, 2 * (run.End - run.Begin));
  uint8_t hydraHead[12];
  std::memcpy(hydraHead, "LIST", 4);
  Put32(hydraHead + 4, 4 + hydra.size());
  std::memcpy(hydraHead + 8, "pdta", 4);
  Hold(hydraHead);
  Hold(hydra);
  presets_ = static_cast<int>(presets.size());
}

void TSoundFontSubset::Hold(std::span<const uint8_t> bytes) {
  parts_.push_back({size_, bytes.size(), false, held_.size()});
  held_.insert(held_.end(), bytes.begin(), bytes.end());
  size_ += bytes.size();
}

void TSoundFontSubset::Refer(uint64_t source, uint64_t length) {
  parts_.push_back({size_, length, true, source});
  size_ += length;
}

// The bounds check is written so that neither side wraps: the subtraction runs only once offset is
// at most size_.
void TSoundFontSubset::Read(uint64_t offset, std::span<uint8_t> out, const TReadAt& readAt) const {
  if (offset > size_ || out.size() > size_ - offset) {
    throw std::out_of_range("read beyond the end of the cut-down SoundFont");
  }
  // Parts are sorted by At, since each begins where the previous one ended, so this finds the last
  // part starting at or before offset.
  auto part = std::prev(std::upper_bound(parts_.begin(), parts_.end(), offset,
                                         [](uint64_t at, const TPart& p) { return at < p.At; }));
  while (!out.empty()) {
    // Only the first part can be entered partway; after it, offset equals each part's At and into
    // is 0.
    const uint64_t into = offset - part->At;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(part->Length - into, out.size()));
    if (n > 0 && part->Original) {
      readAt(part->Source + into, out.first(n));
    } else if (n > 0) {
      std::memcpy(out.data(), held_.data() + part->Source + into, n);
    }
    out = out.subspan(n);
    offset += n;
    ++part;
  }
}

}  // namespace platform
