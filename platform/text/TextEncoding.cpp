#include "platform/text/TextEncoding.h"

#include <algorithm>
#include <optional>

#include "platform/text/EncodingSteps.h"

namespace platform {

namespace {

constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCtrlZ = 0x1A;

char32_t Unit16(std::span<const uint8_t> text, std::size_t at, bool bigEndian) {
  return bigEndian ? char32_t{text[at]} << 8 | text[at + 1]
                   : char32_t{text[at + 1]} << 8 | text[at];
}

char32_t Unit32(std::span<const uint8_t> text, std::size_t at, bool bigEndian) {
  return bigEndian ? char32_t{text[at]} << 24 | char32_t{text[at + 1]} << 16 |
                         char32_t{text[at + 2]} << 8 | text[at + 3]
                   : char32_t{text[at + 3]} << 24 | char32_t{text[at + 2]} << 16 |
                         char32_t{text[at + 1]} << 8 | text[at];
}

// Where the story in a file of one-byte line ends stops: at a Ctrl-Z that begins a line.
std::size_t StoryEnd(std::span<const uint8_t> file) {
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == kCtrlZ && (i == 0 || file[i - 1] == kLf)) return i;
  }
  return file.size();
}

}  // namespace

TStep Utf16At(std::span<const uint8_t> text, std::size_t at, bool bigEndian) {
  if (at + 1 >= text.size()) return {1, 0, "half a UTF-16 character at the end of the file", true};
  const char32_t unit = Unit16(text, at, bigEndian);
  if (unit >= 0xDC00 && unit <= 0xDFFF) return {2, 0, "an unpaired surrogate"};
  if (unit < 0xD800 || unit > 0xDBFF) return {2, unit, nullptr};
  if (at + 3 < text.size()) {
    const char32_t low = Unit16(text, at + 2, bigEndian);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      return {4, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), nullptr};
    }
  }
  // A high surrogate last: the end came before its low half could.
  return {2, 0, "an unpaired surrogate", at + 3 >= text.size()};
}

namespace {

// The encoding by the rule of TextEncoding.h.
TEncodingFound ReadByTheRule(std::span<const uint8_t> file) {
  TEncodingFound found;
  const auto begins = [&](std::initializer_list<uint8_t> mark) {
    return file.size() >= mark.size() && std::equal(mark.begin(), mark.end(), file.begin());
  };
  if (begins({0xEF, 0xBB, 0xBF})) {
    found.Encoding = TTextEncoding::Utf8;
  } else if (begins({0xFF, 0xFE})) {
    found.Encoding = TTextEncoding::Utf16Le;
  } else if (begins({0xFE, 0xFF})) {
    found.Encoding = TTextEncoding::Utf16Be;
  }
  if (found.Encoding != TTextEncoding::ShiftJis) {
    found.ByteOrderMark = true;
    return found;
  }

  const std::span<const uint8_t> story = file.first(StoryEnd(file));
  std::size_t characters = 0;  // beyond ASCII, valid
  std::size_t failures = 0;
  bool failed = false;
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at < story.size();) {
    const TStep step = Utf8At(story, at);
    if (story[at] == kLf) {
      ++line;
      lineStart = at + 1;
    }
    // The end of the file may cut the last character short: a story saved halfway, say.
    const bool cutByTheEnd = step.CutShort && at + step.Length == story.size();
    if (step.Why == nullptr) {
      characters += step.Length > 1 ? 1 : 0;
    } else if (!cutByTheEnd) {
      if (!failed) {
        found.Utf8FailLine = line;
        found.Utf8FailColumn = at - lineStart + 1;
        found.Utf8FailWhy = step.Why;
      }
      failed = true;
      // Shift-JIS text breaks UTF-8's rules at nearly every character: once it has broken them
      // more often than kept them, the rest of the file cannot change what it is.
      if (++failures >= 16 && failures > characters) return found;
    }
    at += step.Length;
  }
  if (characters == 0) return found;  // ASCII reads the same either way
  // Real Shift-JIS text breaks UTF-8's rules at nearly every character; a file that keeps them
  // but for a few places was most likely meant as UTF-8. Only then, or for a file valid as
  // UTF-8, does it matter whether the file is valid Shift-JIS, which takes a pass of its own.
  const bool nearly = failed && characters >= 4 * failures;
  if (failed && !nearly) return found;
  const bool shiftJis = IsValidShiftJis(story);
  if (!failed) {
    found.Encoding = TTextEncoding::Utf8;
    found.AlsoShiftJis = shiftJis;
    return found;
  }
  found.NearlyUtf8 = nearly && !shiftJis;
  return found;
}

// Text of UTF-16 or UTF-32 (Width 2 or 4 bytes a unit): how many characters it holds, how many
// of them are ASCII, and whether one is LF.
struct TWideText {
  std::size_t Characters = 0;
  std::size_t Ascii = 0;
  bool Lf = false;
};

// Text read as UTF-16 or UTF-32; nothing when it is no valid text of that encoding throughout,
// or holds a NUL character.
std::optional<TWideText> ReadWide(std::span<const uint8_t> text, std::size_t width,
                                  bool bigEndian) {
  if (text.size() % width != 0) return std::nullopt;
  TWideText wide;
  for (std::size_t at = 0; at < text.size();) {
    const TStep step =
        width == 2 ? Utf16At(text, at, bigEndian) : TStep{4, Unit32(text, at, bigEndian), nullptr};
    if (width == 4 &&
        (step.Character > 0x10FFFF || (step.Character >= 0xD800 && step.Character <= 0xDFFF))) {
      return std::nullopt;
    }
    if (step.Why != nullptr || step.Character == 0) return std::nullopt;
    ++wide.Characters;
    wide.Ascii += step.Character < 0x80 ? 1 : 0;
    wide.Lf = wide.Lf || step.Character == '\n';
    at += step.Length;
  }
  return wide;
}

// Of the two byte orders of unmarked UTF-16 or UTF-32, the one the file seems to be in: text
// with line ends, at least one character in 32 ASCII, and more of them ASCII than in the other.
TSeemingEncoding UnmarkedWide(std::span<const uint8_t> file, std::size_t width,
                              TSeemingEncoding little, TSeemingEncoding big) {
  const auto ascii = [&](bool bigEndian) -> std::ptrdiff_t {
    const std::optional<TWideText> text = ReadWide(file, width, bigEndian);
    if (!text || !text->Lf || text->Ascii * 32 < text->Characters) return -1;
    return static_cast<std::ptrdiff_t>(text->Ascii);
  };
  const std::ptrdiff_t le = ascii(false);
  const std::ptrdiff_t be = ascii(true);
  return le > be ? little : be > le ? big : TSeemingEncoding::None;
}

// What a file the rule has read seems to be instead (TextEncoding.h).
void FindWhatItSeems(std::span<const uint8_t> file, TEncodingFound& found) {
  // UTF-16 and UTF-32 write ASCII, and so LF, with NUL bytes; a story in Shift-JIS or UTF-8
  // holds none.
  if (std::find(file.begin(), file.end(), uint8_t{0}) == file.end()) return;
  const auto begins = [&](std::initializer_list<uint8_t> mark) {
    return file.size() >= mark.size() && std::equal(mark.begin(), mark.end(), file.begin());
  };
  const auto marked32 = [&](TSeemingEncoding seems, bool bigEndian) {
    if (!ReadWide(file.subspan(4), 4, bigEndian)) return;
    found.Seems = seems;
    found.SeemsMarked = true;
  };
  if (found.ByteOrderMark) {
    if (found.Encoding == TTextEncoding::Utf16Le && begins({0xFF, 0xFE, 0x00, 0x00})) {
      marked32(TSeemingEncoding::Utf32Le, false);
    }
    return;
  }
  if (begins({0x00, 0x00, 0xFE, 0xFF})) {
    marked32(TSeemingEncoding::Utf32Be, true);
    return;
  }
  found.Seems = UnmarkedWide(file, 4, TSeemingEncoding::Utf32Le, TSeemingEncoding::Utf32Be);
  if (found.Seems == TSeemingEncoding::None) {
    found.Seems = UnmarkedWide(file, 2, TSeemingEncoding::Utf16Le, TSeemingEncoding::Utf16Be);
  }
}

}  // namespace

TEncodingFound DetectTextEncoding(std::span<const uint8_t> file) {
  TEncodingFound found = ReadByTheRule(file);
  FindWhatItSeems(file, found);
  return found;
}

std::size_t ByteOrderMarkSize(const TEncodingFound& found) {
  if (!found.ByteOrderMark) return 0;
  return found.Encoding == TTextEncoding::Utf8 ? 3 : 2;
}

std::string SeemingEncodingName(const TEncodingFound& found) {
  std::string name;
  switch (found.Seems) {
    case TSeemingEncoding::None:
      return "";
    case TSeemingEncoding::Utf16Le:
      name = "UTF-16 little-endian";
      break;
    case TSeemingEncoding::Utf16Be:
      name = "UTF-16 big-endian";
      break;
    case TSeemingEncoding::Utf32Le:
      name = "UTF-32 little-endian";
      break;
    case TSeemingEncoding::Utf32Be:
      name = "UTF-32 big-endian";
      break;
  }
  return name + (found.SeemsMarked ? " with" : " without") + " a byte-order mark";
}

std::string EncodingName(const TEncodingFound& found) {
  switch (found.Encoding) {
    case TTextEncoding::ShiftJis:
      return "Shift-JIS (code page 932)";
    case TTextEncoding::Utf8:
      return found.ByteOrderMark ? "UTF-8 with a byte-order mark" : "UTF-8";
    case TTextEncoding::Utf16Le:
      return "UTF-16 little-endian";
    case TTextEncoding::Utf16Be:
      return "UTF-16 big-endian";
  }
  return "";
}

}  // namespace platform
