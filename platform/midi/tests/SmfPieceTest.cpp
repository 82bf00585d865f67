// Reading Standard MIDI Files into pieces: what is played, when, and what is refused and why.
// Files are put together chunk by chunk, so each case shows the one thing it is about.

#include "platform/midi/SmfPiece.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/SmfWriter.h"

namespace {

using namespace platform;
using smf::Header;
using smf::Join;
using smf::Track;

// Sample rate handed to every ReadSmf call; the refusal of dense files below quotes it back as "at
// most 44100 events a second can be sent", so it also bounds how many events may fall at one
// instant.
constexpr int kRate = 44100;
// With no tempo event the reader uses 500,000 µs a quarter, so kQuarter ticks come to 500,000 µs,
// the time expected for most second events below.
constexpr uint16_t kQuarter = 480;  // ticks a quarter note; at the default tempo 960 a second

// A note of one quarter at tick 0 on channel 1: note-on, note-off.
std::vector<uint8_t> OneNote() {
  // Each pair is a delta in ticks and the event's bytes, so the note-off lands at tick 480 =
  // 500,000 µs; its velocity of 64 is never compared, since Timed keeps only status and first data
  // byte.
  return Track({{0, {0x90, 60, 100}}, {kQuarter, {0x80, 60, 64}}});
}

// The parts of an event the cases compare; the second data byte and the sysex index are left out
// so that each expectation stays one short line.
struct TTimed {
  uint64_t micros;
  uint8_t status;
  uint8_t data1;
  bool operator==(const TTimed&) const = default;
};
// Lets gtest print a mismatching event with its status in hex rather than as raw bytes.
void PrintTo(const TTimed& e, std::ostream* out) {
  *out << "{" << e.micros << " us, 0x" << std::hex << int(e.status) << std::dec << ", "
       << int(e.data1) << "}";
}

// Keeps the piece's own order of events, so comparing with a case's list checks the order as well
// as the times.
std::vector<TTimed> Timed(const TSmfPiece& piece) {
  std::vector<TTimed> events;
  for (const TSmfEvent& e : piece.Events) events.push_back({e.Micros, e.Status, e.Data1});
  return events;
}

// The file is built by make at test time, so each run gets fresh bytes; events is the whole
// expected list in order, and lengthMicros the expected LengthMicros.
struct TPlayableCase {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  std::vector<TTimed> events;
  uint64_t lengthMicros;
};
// Prints only the name, so a failing case is named rather than dumping a std::function.
void PrintTo(const TPlayableCase& c, std::ostream* out) {
  *out << c.name;
}

// Files that FluidSynth's own reader refuses (and whose refusal once made its player spin
// without end), other valid ones, and the rules of timing. The note of OneNote() sounds from 0
// to half a second.
const TPlayableCase PlayableCases[] = {
    {"PlainFile",
     [] {
       // Format 0, one track, 480 ticks a quarter: the baseline the other cases vary one thing
       // from.
       return Join({Header(0, 1, kQuarter), OneNote()});
     },
     {{0, 0x90, 60}, {500000, 0x80, 60}},
     500000},
    {"HeaderLongerThanSixBytes",
     [] {
       // Two bytes past the usual six of the header; the reader must skip the header by its stated
       // length and still find the track.
       return Join({Header(0, 1, kQuarter, {0xAB, 0xCD}), OneNote()});
     },
     {{0, 0x90, 60}, {500000, 0x80, 60}},
     500000},
    {"UnknownChunkBeforeTheTrack",
     [] {
       // A chunk of unknown id must be skipped by its length and not be taken for a track.
       return Join({Header(0, 1, kQuarter), smf::Chunk("XFIH", {1, 2, 3, 4, 5}), OneNote()});
     },
     {{0, 0x90, 60}, {500000, 0x80, 60}},
     500000},
    {"UnknownChunkBetweenTracks",
     [] {
       // The header counts 2 tracks and both are found, so the junk chunk is not counted; track
       // two's note-on at 0 is merged in before track one's note-off at 500,000 µs.
       return Join({Header(1, 2, kQuarter), OneNote(), smf::Chunk("Junk", {0xFF, 0x00}),
                    Track({{0, {0x91, 64, 90}}})});
     },
     {{0, 0x90, 60}, {0, 0x91, 64}, {500000, 0x80, 60}},
     500000},
    // 25 frames a second of 40 ticks: a thousand ticks a second, whatever the tempo says.
    {"SmpteTime",
     [] {
       // 0xE7 read as a signed byte is -25 frames a second and 0x28 is 40 ticks a frame: 1000
       // ticks a second. Tick 250 is 250,000 µs, End-of-Track 750 ticks later gives 1,000,000 µs,
       // and the tempo meta changes nothing and is not kept as an event.
       return Join(
           {Header(0, 1, 0xE728),
            Track({{0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}}, {250, {0x90, 60, 100}}}, 750)});
     },
     {{250000, 0x90, 60}},
     1000000},
    {"SmpteTimeAt29Point97",
     [] {
       // 0xE3 is -29, which a Standard MIDI File reads as 29.97 frames a second, with 1 tick a
       // frame: 2997 ticks / 29.97 = 100 s, and the piece ends there because End-of-Track follows
       // with no delay.
       return Join({Header(0, 1, 0xE301), Track({{2997, {0x90, 60, 100}}})});
     },
     {{100000000, 0x90, 60}},
     100000000},
    {"TempoMetaTooShortIsPassedOver",
     [] {
       // A tempo meta must carry three bytes; this one carries two, so the default 500,000 µs a
       // quarter stays and the note falls at 500,000.
       return Join({Header(0, 1, kQuarter),
                    Track({{0, {0xFF, 0x51, 0x02, 0x07, 0xA1}}, {kQuarter, {0x90, 60, 1}}})});
     },
     {{500000, 0x90, 60}},
     500000},
    {"TimeSignatureTooShortIsPassedOver",
     [] {
       // A time signature must carry four bytes; with two it is skipped and timing is untouched.
       return Join({Header(0, 1, kQuarter),
                    Track({{0, {0xFF, 0x58, 0x02, 0x04, 0x02}}, {kQuarter, {0x90, 60, 1}}})});
     },
     {{500000, 0x90, 60}},
     500000},
    {"TempoOfZeroIsPassedOver",
     [] {
       // With a tempo of zero every later tick would fall at one instant; the default tempo stays
       // in force instead.
       return Join({Header(0, 1, kQuarter),
                    Track({{0, {0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}}, {kQuarter, {0x90, 60, 1}}})});
     },
     {{500000, 0x90, 60}},
     500000},
    {"F7EscapeIsNotSent",
     [] {
       // An F7 event with length 2 and bytes F3 01 is read over and not sent; only the note-on is
       // kept, and as all falls at tick 0 the length is 0.
       return Join(
           {Header(0, 1, kQuarter), Track({{0, {0xF7, 0x02, 0xF3, 0x01}}, {0, {0x90, 60, 1}}})});
     },
     {{0, 0x90, 60}},
     0},
    {"SystemExclusiveIsSent",
     [] {
       // A sysex event is kept as an event of status 0xF0 whose Data1 is 0; its bytes are held
       // apart (see SystemExclusiveKeepsItsDataWithoutTheFramingBytes).
       return Join({Header(0, 1, kQuarter),
                    Track({{0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}, {0, {0x90, 60, 1}}})});
     },
     {{0, 0xF0, 0}, {0, 0x90, 60}},
     0},
    {"RunningStatus",
     [] {
       // The second event holds only data bytes 62 and 100, so the reader reuses the last status
       // 0x90 for it.
       return Join({Header(0, 1, kQuarter), Track({{0, {0x90, 60, 100}}, {kQuarter, {62, 100}}})});
     },
     {{0, 0x90, 60}, {500000, 0x90, 62}},
     500000},
    // A tempo in the first track times the events of the others (format 1).
    {"TempoOfOneTrackTimesTheOthers",
     [] {
       // 0x03D090 is 250,000 µs a quarter; set at tick 0 of track one, it times track two's note
       // at tick 480 to 250,000 µs.
       return Join({Header(1, 2, kQuarter), Track({{0, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}}}),
                    Track({{kQuarter, {0x90, 60, 1}}})});
     },
     {{250000, 0x90, 60}},
     250000},
    // Half a second at 120 beats a minute, then a quarter note lasts a whole second.
    {"TempoChangeHalfway",
     [] {
       // The first 480 ticks take 500,000 µs at the default tempo; from the tempo event on, 480
       // more take 1,000,000 µs, so the note falls at 1,500,000.
       return Join({Header(0, 1, kQuarter), Track({{kQuarter, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}},
                                                   {kQuarter, {0x90, 60, 1}}})});
     },
     {{1500000, 0x90, 60}},
     1500000},
    // At one tick, track by track, each in its own order.
    {"SameTickTrackByTrack",
     [] {
       // Track one holds keys 1 and 2 at tick 480, track two key 3 at 0 and key 4 at 480; at
       // 500,000 µs track one's two come first, then track two's.
       return Join({Header(1, 2, kQuarter), Track({{kQuarter, {0x90, 1, 1}}, {0, {0x90, 2, 1}}}),
                    Track({{0, {0x91, 3, 1}}, {kQuarter, {0x91, 4, 1}}})});
     },
     {{0, 0x91, 3}, {500000, 0x90, 1}, {500000, 0x90, 2}, {500000, 0x91, 4}},
     500000},
    // The piece lasts until its longest track ends; a silent stretch at the end is kept.
    {"LengthIsTheLongestTrack",
     [] {
       // Track one ends at tick 480, the empty track two at 1920, four quarters: 4 × 500,000 =
       // 2,000,000 µs, though nothing sounds after 0.
       return Join({Header(1, 2, kQuarter), Track({{0, {0x90, 60, 1}}}, kQuarter),
                    Track({}, 4 * kQuarter)});
     },
     {{0, 0x90, 60}},
     2000000},
};

// Parameterized over PlayableCases; each case becomes one test named after it.
class SmfPlayableTest : public testing::TestWithParam<TPlayableCase> {};

// A playable file must read with an empty Problem; ASSERT stops there, so the events of a refused
// file are never compared.
TEST_P(SmfPlayableTest, IsReadWithItsTimes) {
  const TPlayableCase& c = GetParam();
  // make() runs here, so the bytes live only for this reading.
  const TSmfReading reading = ReadSmf(c.make(), kRate);
  ASSERT_EQ(reading.Problem, "");
  EXPECT_EQ(Timed(reading.Piece), c.events);
  EXPECT_EQ(reading.Piece.LengthMicros, c.lengthMicros);
}

// Names the tests after the cases, so each name must be unique and fit a gtest identifier.
INSTANTIATE_TEST_SUITE_P(Files, SmfPlayableTest, testing::ValuesIn(PlayableCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The sysex bytes sit in SysexData at the index the event's Sysex field holds; the 0xF0, the
// length byte 0x05 and the closing 0xF7 are dropped, leaving the four bytes between.
TEST(SmfPiece, SystemExclusiveKeepsItsDataWithoutTheFramingBytes) {
  const TSmfReading reading = ReadSmf(
      Join({Header(0, 1, kQuarter), Track({{0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}})}),
      kRate);
  ASSERT_EQ(reading.Problem, "");
  ASSERT_EQ(reading.Piece.Events.size(), 1u);
  EXPECT_EQ(reading.Piece.SysexData.at(reading.Piece.Events[0].Sysex),
            (std::vector<uint8_t>{0x7E, 0x7F, 0x09, 0x01}));
}

TEST(SmfPiece, TwoHundredTracksArePlayedTogether) {
  // The header counts 200 tracks; they are appended one by one after it rather than joined.
  std::vector<uint8_t> file = Header(1, 200, kQuarter);
  for (int i = 0; i < 200; ++i) {
    // Track i holds one note at tick i, so the tracks overlap in time and must be merged; keys
    // wrap at 128 to stay data bytes.
    const auto track =
        Track({{static_cast<uint32_t>(i), {0x90, static_cast<uint8_t>(i % 128), 1}}});
    file.insert(file.end(), track.begin(), track.end());
  }
  const TSmfReading reading = ReadSmf(file, kRate);
  ASSERT_EQ(reading.Problem, "");
  EXPECT_EQ(reading.Piece.Events.size(), 200u);
  // Only order by time is checked here, not the order of tracks at one tick.
  EXPECT_TRUE(
      std::is_sorted(reading.Piece.Events.begin(), reading.Piece.Events.end(),
                     [](const TSmfEvent& a, const TSmfEvent& b) { return a.Micros < b.Micros; }));
}

// Note-ons at one tick, each on its own key, as many as given.
std::vector<uint8_t> ChordOf(uint32_t notes) {
  // All at delta 0, on channel i % 16 with key i % 128, so every status and data byte stays valid
  // however many notes are asked for.
  std::vector<smf::TRawEvent> events;
  events.reserve(notes);
  for (uint32_t i = 0; i < notes; ++i) {
    events.push_back(
        {0, {static_cast<uint8_t>(0x90 | (i % 16)), static_cast<uint8_t>(i % 128), 100}});
  }
  return Join({Header(0, 1, kQuarter), Track(events)});
}

// 40,000 events in blocks of 64 make 625 blocks of 64 frames, 40,000 frames, 0.907 s at 44,100 Hz:
// within a second, so accepted, while 50,000 below is refused.
TEST(SmfPiece, AsManyEventsAtOnceAsCanBeSentWithinASecondArePlayed) {
  // Sent 64 to a block of 64 frames, 40,000 events take 0.91 s of output.
  const TSmfReading reading = ReadSmf(ChordOf(40'000), kRate);
  EXPECT_EQ(reading.Problem, "");
  EXPECT_EQ(reading.Piece.Events.size(), 40'000u);
}

// One file that must be refused, with the Problem text it must give.
struct TRefusedCase {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  const char* problem;  // the reading's problem, exactly or (ending in "...") as its start
};
void PrintTo(const TRefusedCase& c, std::ostream* out) {
  *out << c.name;
}

const TRefusedCase RefusedCases[] = {
    {"Empty", [] { return std::vector<uint8_t>{}; }, "not a Standard MIDI File"},
    {"Text",
     [] {
       // Plain text has no MThd at its start, so it is not taken for a Standard MIDI File.
       const std::string text = "this is not music, only words about it";
       return std::vector<uint8_t>(text.begin(), text.end());
     },
     "not a Standard MIDI File"},
    {"HeaderOfFourBytes",
     [] {
       // An MThd of four bytes cannot hold format, track count and division, so it is refused as
       // not a Standard MIDI File even though two tracks follow.
       return Join({smf::Chunk("MThd", {0, 0, 0, 1}), OneNote(), OneNote()});
     },
     "not a Standard MIDI File"},
    {"HeaderLongerThanTheFile",
     [] {
       auto file = Join({Header(0, 1, kQuarter), OneNote()});
       // Bytes 4 to 7 hold the header's length big-endian; setting the last to 200 makes the
       // header claim more bytes than the file has.
       file[7] = 200;
       return file;
     },
     "not a Standard MIDI File"},
    {"Format3",
     [] {
       // Format numbers stop at 2; the message names the format found.
       return Join({Header(3, 1, kQuarter), OneNote()});
     },
     "not a Standard MIDI File (format 3; there are formats 0, 1 and 2)"},
    {"NoTrackCounted",
     [] {
       // A count of 0 is refused though a track follows the header.
       return Join({Header(0, 0, kQuarter), OneNote()});
     },
     "damaged or truncated Standard MIDI File (the header counts no track)"},
    {"DivisionOfZero",
     [] {
       // A division of 0 ticks a quarter would give no time to any tick.
       return Join({Header(0, 1, 0), OneNote()});
     },
     "damaged or truncated Standard MIDI File (a time division of 0 ticks)"},
    {"SmpteWithoutTicks",
     [] {
       // 25 frames a second but 0 ticks a frame is refused with the same message as a division of
       // 0.
       return Join({Header(0, 1, 0xE700), OneNote()});
     },
     "damaged or truncated Standard MIDI File (a time division of 0 ticks)"},
    {"FewerTracksThanCounted",
     [] {
       // The header counts 2 tracks but only 1 follows; the message gives both numbers.
       return Join({Header(1, 2, kQuarter), OneNote()});
     },
     "damaged or truncated Standard MIDI File (the header counts 2 tracks, the file holds 1)"},
    {"TrackPastTheEndOfTheFile",
     [] {
       auto file = Join({Header(0, 1, kQuarter), OneNote()});
       // Dropping the last 3 bytes leaves the track chunk's stated length 3 bytes past the end.
       file.resize(file.size() - 3);
       return file;
     },
     "damaged or truncated Standard MIDI File (a chunk runs past the end of the file)"},
    {"TrackWithoutItsEnd",
     [] {
       // The false leaves off End-of-Track, so the track just stops after its note.
       return Join({Header(0, 1, kQuarter), Track({{0, {0x90, 60, 1}}}, 0, false)});
     },
     "damaged or truncated Standard MIDI File (track 1: no End-of-Track event)"},
    {"SecondTrackCutInsideAnEvent",
     [] {
       // The second track ends after delta 0, status 0x90 and one data byte, where a note-on needs
       // two.
       return Join({Header(1, 2, kQuarter), OneNote(), smf::Chunk("MTrk", {0x00, 0x90, 60})});
     },
     "damaged or truncated Standard MIDI File (track 2: cut short inside an event)"},
    {"DataByteWithoutAStatus",
     [] {
       // 60 at the start of a track has no earlier status for running status to reuse.
       return Join({Header(0, 1, kQuarter), Track({{0, {60, 100}}})});
     },
     "damaged or truncated Standard MIDI File (track 1: a data byte where an event should begin)"},
    {"SystemCommonMessage",
     [] {
       // 0xF2 is a system common message, which a file's track cannot hold.
       return Join({Header(0, 1, kQuarter), Track({{0, {0xF2, 0x00, 0x00}}})});
     },
     "damaged or truncated Standard MIDI File (track 1: a system message (0xF2) that a file "
     "cannot hold)"},
    {"StatusByteInsideTheData",
     [] {
       // The second data byte has its top bit set, so it is a status where data should be.
       return Join({Header(0, 1, kQuarter), Track({{0, {0x90, 60, 0x90}}})});
     },
     "damaged or truncated Standard MIDI File (track 1: a status byte inside the data of an "
     "event)"},
    {"DeltaTimeOfFiveBytes",
     [] {
       // Four bytes with the continuation bit set and a fifth: numbers in a Standard MIDI File may
       // take at most four.
       return Join({Header(0, 1, kQuarter),
                    smf::Chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})});
     },
     "damaged or truncated Standard MIDI File (track 1: a number longer than four bytes)"},
    // The dense file of a report: 600,000 note-ons at the first tick, which FluidSynth's player
    // spent some 35 s sending at once while the window waited.
    {"SixHundredThousandNotesAtOnce", [] { return ChordOf(600'000); },
     "MIDI file has too many events at once to be played in time (at 0:00.000; at most 44100 "
     "events a second can be sent)"},
    {"FiftyThousandNotesAtOnce", [] { return ChordOf(50'000); },
     "MIDI file has too many events at once to be played in time..."},
    {"DenseRunLaterInThePiece",
     [] {
       // At 960 ticks a second, a first event at tick 1920 falls at 2 s, where the dense run
       // begins, hence "at 0:02.000".
       std::vector<smf::TRawEvent> events = {{2 * 960, {0x90, 1, 1}}};
       // 50,000 note-offs at delta 0, all at that one instant: more than a second's worth at
       // 44,100 a second.
       for (int i = 0; i < 50'000; ++i) events.push_back({0, {0x80, 1, 1}});
       return Join({Header(0, 1, kQuarter), Track(events)});
     },
     "MIDI file has too many events at once to be played in time (at 0:02.000..."},
    {"MoreEventsThanAPieceMayHave",
     [] {
       // Spread out so that only their number is too many: one event a tick.
       std::vector<smf::TRawEvent> events(kMaxSmfEvents + 1, {1, {0xB0, 7, 100}});
       // kMaxSmfEvents + 1 events one tick apart never crowd one instant, so only the count is
       // over.
       return Join({Header(0, 1, kQuarter), Track(events)});
     },
     "MIDI file has too many events (more than 1000000 in all)"},
};

// Parameterized over RefusedCases; each case becomes one test named after it.
class SmfRefusedTest : public testing::TestWithParam<TRefusedCase> {};

// A refused file must give its Problem, exactly or by prefix, and leave the piece with no events.
TEST_P(SmfRefusedTest, IsRefusedWithTheReason) {
  const TRefusedCase& c = GetParam();
  const TSmfReading reading = ReadSmf(c.make(), kRate);
  const std::string expected = c.problem;
  // A problem ending in "..." is matched as a prefix, with the three dots cut off, for messages
  // whose tail depends on numbers not worth pinning.
  if (expected.ends_with("...")) {
    // On failure the actual Problem is printed beside the expectation.
    EXPECT_TRUE(reading.Problem.starts_with(expected.substr(0, expected.size() - 3)))
        << reading.Problem;
  } else {
    EXPECT_EQ(reading.Problem, expected);
  }
  // Refusal must leave no partly read events behind.
  EXPECT_TRUE(reading.Piece.Events.empty());
}

// Names the tests after the cases, as for the playable ones.
INSTANTIATE_TEST_SUITE_P(Files, SmfRefusedTest, testing::ValuesIn(RefusedCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
