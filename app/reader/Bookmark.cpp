/*
 * Turns a bookmark into text and back again. The text holds a format line, then the folder, story,
 * read and (in format 2) lines records. An optional place follows, with its music, picture and
 * scene tables and the history written as runs. Last comes an end record with a checksum of
 * everything before it. WriteBookmark drops the oldest history entries to stay within maxBytes.
 * ReadBookmark checks the end record first, then parses the records in a fixed order with TReader
 * (lines) and TWords (space-separated words). Any malformed input throws EBookmarkError, naming
 * the line where it can.
 */
#include "app/reader/Bookmark.h"

#include <charconv>
#include <cstdio>

namespace {

// The first line is this text followed by the format number; ReadBookmark accepts 1 up to kFormat.
constexpr std::string_view kMagic = "morvi bookmark ";
// Format 1 has no "lines" record; format 2 has it.
constexpr int kFormat = 2;

// Bounds of what a bookmark may claim, far above what a story of 9,999 lines needs; they keep a
// forged file from asking for memory without end.
constexpr uint64_t kMostPictures = 100'000;
constexpr uint64_t kMostScenes = 100'000;
constexpr uint64_t kMostPicturesInAScene = 4'096;
constexpr uint64_t kMostMusic = 65'535;
constexpr uint64_t kLargestSide = 1'000'000;

// Bytes outside this range, including the space and '%', are written as %XX. This keeps each name
// a single word when TWords splits the record on spaces.
bool Plain(unsigned char byte) {
  return byte > 0x20 && byte < 0x7F && byte != '%';
}

// A space becomes "%20", with upper-case digits; Name reverses this.
std::string Escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (Plain(byte)) {
      text.push_back(c);
    } else {
      text.push_back('%');
      text.push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 0xF]);
    }
  }
  return text;
}

// Always 16 zero-padded lower-case digits, which is the exact width HexNumber demands.
std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Counts decimal digits, so 0 gives 1 and 4096 gives 4. FirstThatFits uses it to price the text of
// Runs without building it.
std::size_t Digits(uint64_t value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// {1, 2, 3, 7} gives " 1-3 7". Each part brings its own leading space, so an empty list leaves the
// record as a bare "read".
std::string ReadRanges(const std::vector<int32_t>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t j = i;
    while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1) ++j;
    text += " " + std::to_string(lines[i]);
    if (j > i) text += "-" + std::to_string(lines[j]);
    i = j + 1;
  }
  return text;
}

// The history's runs, from entry First on: each run a line naming its scene and music, then the
// lines shown with them.
std::string Runs(const std::vector<THistoryEntry>& entries, std::size_t first) {
  std::string text;
  for (std::size_t i = first; i < entries.size(); ++i) {
    const THistoryEntry& entry = entries[i];
    if (i == first || entry.Scene != entries[i - 1].Scene || entry.Music != entries[i - 1].Music) {
      if (i != first) text += "\n";
      text += "run " + std::to_string(entry.Scene) + " " + std::to_string(entry.Music);
    }
    text += " " + std::to_string(entry.Line);
  }
  if (!text.empty()) text += "\n";
  return text;
}

// The first entry to keep so that the runs take at most Budget bytes.
std::size_t FirstThatFits(const std::vector<THistoryEntry>& entries, std::size_t budget) {
  std::size_t cost = 0;
  // Walks back from the newest entry, so it is always the oldest entries that are dropped.
  for (std::size_t i = entries.size(); i-- > 0;) {
    const THistoryEntry& entry = entries[i];
    cost += 1 + Digits(entry.Line);
    const bool lastOfRun = i + 1 == entries.size() || entries[i + 1].Scene != entry.Scene ||
                           entries[i + 1].Music != entry.Music;
    // A run's header is charged at its last entry, which is the first one met going back. So the
    // run in which the cut lands has its header paid for already, even though Runs writes it again
    // at the first kept entry.
    if (lastOfRun) cost += 6 + Digits(entry.Scene) + Digits(entry.Music);  // "run S M" and "\n"
    // The entry that overflowed is dropped along with everything older; 0 means all entries fit.
    if (cost > budget) return i + 1;
  }
  return 0;
}

// ---- reading

class TReader {
 public:
  explicit TReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ >= text_.size(); }

  // The next line without its line end.
  std::string_view Line() {
    const std::string_view line = Peek();
    // The +1 steps over the newline. On a last line without one, at_ passes the end of the text,
    // which AtEnd still counts as the end.
    at_ += line.size() + 1;
    // The 1-based number of the line just taken, used in error messages.
    ++number_;
    return line;
  }
  std::string_view Peek() const {
    if (AtEnd()) return {};
    const std::size_t end = std::min(text_.find('\n', at_), text_.size());
    return text_.substr(at_, end - at_);
  }
  int Number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int number_ = 0;
};

// The words of a record, separated by single spaces.
class TWords {
 public:
  TWords(std::string_view line, int number) : line_(line), number_(number) {}

  [[noreturn]] void Fail(const std::string& what) const {
    throw EBookmarkError("line " + std::to_string(number_) + ": " + what);
  }
  bool More() const { return at_ < line_.size(); }
  // A word is the text up to the next single space. Empty words (two spaces in a row) and a space
  // at the end of the line are refused.
  std::string_view Word() {
    if (!More()) Fail("a value is missing");
    const std::size_t end = std::min(line_.find(' ', at_), line_.size());
    const std::string_view word = line_.substr(at_, end - at_);
    if (word.empty()) Fail("two spaces in a row");
    at_ = end < line_.size() ? end + 1 : end;
    if (end < line_.size() && at_ == line_.size()) Fail("a space at the end");
    return word;
  }
  void Keyword(std::string_view expected) {
    if (Word() != expected) Fail("'" + std::string(expected) + "' expected");
  }
  uint64_t Number(uint64_t most) { return NumberOf(Word(), most); }
  uint64_t NumberOf(std::string_view word, uint64_t most) const {
    uint64_t value = 0;
    const auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be decimal digits, and the value may be no more than Most; a message
    // quotes at most 40 bytes of the word.
    if (error != std::errc() || stop != word.data() + word.size() || word[0] == '+') {
      Fail("'" + std::string(word.substr(0, 40)) + "' is not a number");
    }
    if (value > most) Fail(std::to_string(value) + " is out of range");
    return value;
  }
  uint64_t HexNumber() {
    const std::string_view word = Word();
    uint64_t value = 0;
    const auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    // Exactly 16 hexadecimal digits, matching what Hex writes.
    if (word.size() != 16 || error != std::errc() || stop != word.data() + word.size()) {
      Fail("a checksum of 16 hexadecimal digits expected");
    }
    return value;
  }
  std::string Name() {
    const std::string_view word = Word();
    std::string bytes;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const auto byte = static_cast<unsigned char>(word[i]);
      if (byte != '%') {
        if (!Plain(byte)) Fail("a byte that should have been written as %XX");
        bytes.push_back(static_cast<char>(byte));
        continue;
      }
      unsigned value = 0;
      const char* from = word.data() + i + 1;
      const auto [stop, error] =
          std::from_chars(from, word.data() + std::min(i + 3, word.size()), value, 16);
      // A '%' needs two hexadecimal digits after it, so "%4" at the end of a word and "%G1" are
      // both refused.
      if (i + 2 >= word.size() || error != std::errc() || stop != from + 2) Fail("a broken %XX");
      bytes.push_back(static_cast<char>(value));
      i += 2;
    }
    return bytes;
  }
  void Done() const {
    if (More()) Fail("more values than the record has");
  }

 private:
  std::string_view line_;
  int number_;
  std::size_t at_ = 0;
};

// Each word is "N" or "N-M". Ranges must rise and must not touch or overlap: "1-3 5" is read as 1,
// 2, 3, 5, while "1-3 3" and "5 4" are refused.
std::vector<int32_t> ParseReadLines(TWords& words) {
  std::vector<int32_t> lines;
  int64_t previous = -1;
  while (words.More()) {
    const std::string_view word = words.Word();
    const std::size_t dash = word.find('-');
    const int64_t first =
        static_cast<int64_t>(words.NumberOf(word.substr(0, dash), kBookmarkLineSlots - 1));
    const int64_t last =
        dash == std::string_view::npos
            ? first
            : static_cast<int64_t>(words.NumberOf(word.substr(dash + 1), kBookmarkLineSlots - 1));
    if (first <= previous || last < first) words.Fail("read lines out of order");
    for (int64_t line = first; line <= last; ++line) lines.push_back(static_cast<int32_t>(line));
    previous = last;
  }
  return lines;
}

TBookmarkPlace ParsePlace(TReader& reader, TWords& place) {
  TBookmarkPlace result;
  // Position and LineCount may each be up to kBookmarkLineSlots, and PageBreak may only be 0 or 1.
  result.Position = static_cast<int32_t>(place.Number(kBookmarkLineSlots));
  result.LineCount = static_cast<int32_t>(place.Number(kBookmarkLineSlots));
  result.PageBreak = place.Number(1) == 1;
  place.Done();

  THistoryTables& history = result.History;
  // Index 0 of music and of scenes is a blank entry that is never written. The numbered records
  // therefore have to start at 1, while pictures start at 0.
  history.Music.emplace_back();
  history.Scenes.emplace_back();
  const auto records = [&](std::string_view keyword, auto&& parse) {
    // Takes lines while they begin with the keyword and a space, so any other record ends the
    // group. The groups must appear in the order music, pictures, scenes.
    while (!reader.AtEnd() && reader.Peek().starts_with(std::string(keyword) + " ")) {
      TWords words(reader.Line(), reader.Number());
      words.Keyword(keyword);
      parse(words);
      words.Done();
    }
  };
  records("music", [&](TWords& words) {
    // Records must be numbered one after another; a gap or repeat fails.
    if (words.Number(kMostMusic) != history.Music.size()) words.Fail("music out of order");
    history.Music.push_back(words.Name());
  });
  records("picture", [&](TWords& words) {
    if (words.Number(kMostPictures) != history.Pictures.size()) {
      words.Fail("pictures out of order");
    }
    TPictureRecord picture;
    picture.Width = static_cast<int32_t>(words.Number(kLargestSide));
    picture.Height = static_cast<int32_t>(words.Number(kLargestSide));
    picture.Name = words.Name();
    history.Pictures.push_back(std::move(picture));
  });
  records("scene", [&](TWords& words) {
    if (words.Number(kMostScenes) != history.Scenes.size()) words.Fail("scenes out of order");
    std::vector<uint32_t> stack;
    while (words.More()) {
      if (stack.size() >= kMostPicturesInAScene) words.Fail("too many pictures in a scene");
      const uint64_t picture = words.Number(kMostPictures);
      // A scene may name only pictures that have already been read, and it must name at least one.
      if (picture >= history.Pictures.size()) words.Fail("a scene names no known picture");
      stack.push_back(static_cast<uint32_t>(picture));
    }
    if (stack.empty()) words.Fail("a scene without pictures");
    history.Scenes.push_back(std::move(stack));
  });

  if (reader.AtEnd()) throw EBookmarkError("the history is missing");
  TWords head(reader.Line(), reader.Number());
  head.Keyword("history");
  // Both at most MaxEntries, so they fit a size where it has 32 bits (the web build).
  const auto count = static_cast<std::size_t>(head.Number(TReadingHistory::MaxEntries));
  history.Cursor = static_cast<std::size_t>(head.Number(TReadingHistory::MaxEntries));
  head.Done();
  // The count must be above 0 and the cursor must be below it.
  if (count == 0 || history.Cursor >= count) head.Fail("no entry, or none on display");
  history.Entries.reserve(count);
  while (history.Entries.size() < count) {
    if (reader.AtEnd()) throw EBookmarkError("the history is cut short");
    TWords run(reader.Line(), reader.Number());
    run.Keyword("run");
    // Both tables hold at least their blank entry, so size - 1 cannot wrap, and index 0 is
    // allowed.
    const uint64_t scene = run.Number(history.Scenes.size() - 1);
    const uint64_t music = run.Number(history.Music.size() - 1);
    if (!run.More()) run.Fail("a run without lines");
    while (run.More()) {
      // Reading stops at exactly Count entries; a run that carries past that is refused.
      if (history.Entries.size() == count) run.Fail("more entries than the history has");
      history.Entries.push_back(
          THistoryEntry{static_cast<uint16_t>(run.Number(kBookmarkLineSlots - 1)),
                        static_cast<uint16_t>(music), static_cast<uint32_t>(scene)});
    }
  }
  return result;
}

}  // namespace

uint64_t Checksum(std::string_view bytes, uint64_t start) {
  uint64_t hash = start;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string WriteBookmark(const TBookmark& bookmark, std::size_t maxBytes) {
  // Without line checksums the bookmark is written as format 1, which has no "lines" record.
  std::string text =
      std::string(kMagic) + std::to_string(bookmark.LineSums.empty() ? 1 : kFormat) + "\n";
  text += "folder " + Escaped(bookmark.Folder) + "\n";
  text += "story " + std::to_string(bookmark.StorySize) + " " + Hex(bookmark.StoryChecksum) + "\n";
  text += "read" + ReadRanges(bookmark.ReadLines) + "\n";
  if (!bookmark.LineSums.empty()) {
    text += "lines";
    for (const uint64_t sum : bookmark.LineSums) text += " " + Hex(sum);
    text += "\n";
  }
  // A place whose history has no entries is left out entirely.
  if (bookmark.Place && !bookmark.Place->History.Entries.empty()) {
    const TBookmarkPlace& place = *bookmark.Place;
    const THistoryTables& history = place.History;
    std::string head = "place " + std::to_string(place.Position) + " " +
                       std::to_string(place.LineCount) + " " + (place.PageBreak ? "1" : "0") + "\n";
    // Starts at 1, which skips the blank entries that ParsePlace adds back.
    for (std::size_t i = 1; i < history.Music.size(); ++i) {
      head += "music " + std::to_string(i) + " " + Escaped(history.Music[i]) + "\n";
    }
    for (std::size_t i = 0; i < history.Pictures.size(); ++i) {
      const TPictureRecord& picture = history.Pictures[i];
      head += "picture " + std::to_string(i) + " " + std::to_string(picture.Width) + " " +
              std::to_string(picture.Height) + " " + Escaped(picture.Name) + "\n";
    }
    for (std::size_t i = 1; i < history.Scenes.size(); ++i) {
      head += "scene " + std::to_string(i);
      for (uint32_t picture : history.Scenes[i]) head += " " + std::to_string(picture);
      head += "\n";
    }
    // Room for the history's own line and the end line as well.
    const std::size_t fixed = text.size() + head.size() + 40 + 21;
    // When the fixed part leaves no room, or no entry fits, the place is dropped and the rest of
    // the bookmark is still written.
    if (fixed < maxBytes) {
      const std::size_t first = FirstThatFits(history.Entries, maxBytes - fixed);
      if (first < history.Entries.size()) {
        // The cursor is shifted by the dropped entries. With first at 5, a cursor of 8 becomes 3,
        // and a cursor of 3 (already dropped) becomes 0.
        const std::size_t cursor = std::max(history.Cursor, first) - first;
        text += head;
        text += "history " + std::to_string(history.Entries.size() - first) + " " +
                std::to_string(cursor) + "\n";
        text += Runs(history.Entries, first);
      }
    }
  }
  // The sum covers every byte before the end line. ReadBookmark recomputes it over exactly that
  // span.
  text += "end " + Hex(Checksum(text)) + "\n";
  return text;
}

TBookmark ReadBookmark(std::string_view bytes) {
  if (!bytes.starts_with(kMagic)) throw EBookmarkError("it is not a morvi bookmark");
  int format = 0;
  {
    const std::string_view first = bytes.substr(0, bytes.find('\n'));
    const std::string_view version = first.substr(kMagic.size());
    const auto [stop, error] =
        std::from_chars(version.data(), version.data() + version.size(), format);
    if (error != std::errc() || stop != version.data() + version.size() || format < 1) {
      throw EBookmarkError("it is not a morvi bookmark");
    }
    if (format > kFormat) {
      throw EBookmarkError("it was written by a newer morvi (bookmark format " +
                           std::to_string(format) + ")");
    }
  }
  // The end record and its checksum first: a file cut short or changed in any byte says so,
  // whatever else it looks like.
  if (!bytes.ends_with('\n')) throw EBookmarkError("it is cut short");
  // Searching from size - 2 skips the final newline. If there is no other newline, rfind yields
  // npos, which plus one is 0. The last line then starts with the magic, not "end ", and is
  // refused.
  const std::size_t lastStart = bytes.rfind('\n', bytes.size() - 2) + 1;
  const std::string_view last = bytes.substr(lastStart, bytes.size() - 1 - lastStart);
  if (!last.starts_with("end ")) throw EBookmarkError("it is cut short");
  {
    TWords end(last, 0);
    end.Keyword("end");
    uint64_t sum = 0;
    // Any fault in the end record is reported with a single message.
    try {
      sum = end.HexNumber();
      end.Done();
    } catch (const EBookmarkError&) {
      throw EBookmarkError("its end record is damaged");
    }
    if (sum != Checksum(bytes.substr(0, lastStart))) {
      throw EBookmarkError("it is damaged (its checksum does not match its contents)");
    }
  }

  TReader reader(bytes.substr(0, lastStart));
  TBookmark bookmark;
  reader.Line();  // the first line, read above
  if (reader.AtEnd()) throw EBookmarkError("the story folder is missing");
  TWords folder(reader.Line(), reader.Number());
  folder.Keyword("folder");
  bookmark.Folder = folder.Name();
  folder.Done();

  if (reader.AtEnd()) throw EBookmarkError("the story's checksum is missing");
  TWords story(reader.Line(), reader.Number());
  story.Keyword("story");
  bookmark.StorySize = story.Number(UINT64_MAX);
  bookmark.StoryChecksum = story.HexNumber();
  story.Done();

  if (reader.AtEnd()) throw EBookmarkError("the read lines are missing");
  const std::string_view readLine = reader.Line();
  if (readLine != "read" && !readLine.starts_with("read ")) {
    TWords(readLine, reader.Number()).Fail("'read' expected");
  }
  // A bare "read" gives an empty list; otherwise the words start after "read ".
  TWords read(readLine.substr(readLine.size() == 4 ? 4 : 5), reader.Number());
  bookmark.ReadLines = ParseReadLines(read);

  if (format >= 2) {
    if (reader.AtEnd()) throw EBookmarkError("the lines' checksums are missing");
    TWords lines(reader.Line(), reader.Number());
    lines.Keyword("lines");
    while (lines.More()) {
      // There can be no more checksums than kBookmarkLineSlots, and at least one is required.
      if (bookmark.LineSums.size() >= static_cast<std::size_t>(kBookmarkLineSlots)) {
        lines.Fail("more lines than a story holds");
      }
      bookmark.LineSums.push_back(lines.HexNumber());
    }
    if (bookmark.LineSums.empty()) lines.Fail("no checksum of a line");
  }

  // The place is optional; if it is there, it must come right after the lines, or after the read
  // record in format 1.
  if (!reader.AtEnd()) {
    TWords place(reader.Line(), reader.Number());
    place.Keyword("place");
    bookmark.Place = ParsePlace(reader, place);
  }
  if (!reader.AtEnd()) {
    // Peek does not move the reader, so the line it shows is numbered one past Number.
    TWords(reader.Peek(), reader.Number() + 1).Fail("a record out of place");
  }
  return bookmark;
}
