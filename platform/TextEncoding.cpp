#include "platform/TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"

namespace platform {

namespace {

constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCtrlZ = 0x1A;

// One character of the file's encoding as it stands at some place: how many bytes it takes and
// which character it is, or, when those bytes are no character, why not.
struct TStep {
  std::size_t Length = 1;
  char32_t Character = 0;
  const char* Why = nullptr;  // null: a character
  bool CutShort = false;      // the bytes end before the character does
};

// Bytes that would have made one character count as one, so that each becomes one mark: a lead
// byte with the continuation bytes that follow it, up to the length the lead byte announces.
TStep Utf8At(std::span<const uint8_t> text, std::size_t at) {
  const uint8_t lead = text[at];
  if (lead < 0x80) return {1, lead, nullptr};
  if (lead < 0xC0) return {1, 0, "a byte that continues a character where none began"};
  if (lead >= 0xF8) return {1, 0, "a byte that UTF-8 never uses"};
  const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t character = lead & (0x7Fu >> length);
  std::size_t taken = 1;
  for (; taken < length && at + taken < text.size() && (text[at + taken] & 0xC0) == 0x80; ++taken) {
    character = character << 6 | (text[at + taken] & 0x3Fu);
  }
  if (taken < length) return {taken, 0, "a character cut short", true};
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (character < least) return {length, 0, "an overlong form"};
  if (character >= 0xD800 && character <= 0xDFFF) {
    return {length, 0, "a surrogate, which UTF-8 may not hold"};
  }
  if (character > 0x10FFFF) return {length, 0, "a number beyond the last character, U+10FFFF"};
  return {length, character, nullptr};
}

char32_t Unit16(std::span<const uint8_t> text, std::size_t at, bool bigEndian) {
  return bigEndian ? char32_t{text[at]} << 8 | text[at + 1]
                   : char32_t{text[at + 1]} << 8 | text[at];
}

TStep Utf16At(std::span<const uint8_t> text, std::size_t at, bool bigEndian) {
  if (at + 1 >= text.size()) return {1, 0, "half a UTF-16 character at the end of the file"};
  const char32_t unit = Unit16(text, at, bigEndian);
  if (unit >= 0xDC00 && unit <= 0xDFFF) return {2, 0, "an unpaired surrogate"};
  if (unit < 0xD800 || unit > 0xDBFF) return {2, unit, nullptr};
  if (at + 3 < text.size()) {
    const char32_t low = Unit16(text, at + 2, bigEndian);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      return {4, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), nullptr};
    }
  }
  return {2, 0, "an unpaired surrogate"};
}

// Where the story in a file of one-byte line ends stops: at a Ctrl-Z that begins a line.
std::size_t StoryEnd(std::span<const uint8_t> file) {
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == kCtrlZ && (i == 0 || file[i - 1] == kLf)) return i;
  }
  return file.size();
}

class TIconv {
 public:
  TIconv(const char* to, const char* from) : d_(iconv_open(to, from)) {
    if (d_ == reinterpret_cast<iconv_t>(-1)) {
      throw EInOutError(std::string("iconv cannot convert from ") + from + " to " + to + ": " +
                        std::strerror(errno));
    }
  }
  ~TIconv() { iconv_close(d_); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  iconv_t Get() const { return d_; }

 private:
  iconv_t d_;
};

// Whether every byte of Text belongs to a character of code page 932, as drawing finds them:
// a text that is not shows replacement marks today.
bool IsValidShiftJis(std::span<const uint8_t> text) {
  TIconv iconv32("UTF-16LE", "CP932");
  // iconv's prototype takes char** for input it never writes.
  char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(text.data()));
  std::size_t inLeft = text.size();
  char out[16 * 1024];
  while (inLeft > 0) {
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    if (iconv(iconv32.Get(), &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
      return true;
    }
    if (errno != E2BIG) return false;
  }
  return true;
}

const char* IconvName(TTextEncoding encoding) {
  switch (encoding) {
    case TTextEncoding::Utf8:
      return "UTF-8";
    case TTextEncoding::Utf16Le:
      return "UTF-16LE";
    case TTextEncoding::Utf16Be:
      return "UTF-16BE";
    case TTextEncoding::ShiftJis:
      break;
  }
  return "CP932";
}

}  // namespace

TEncodingFound DetectTextEncoding(std::span<const uint8_t> file) {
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
  // UTF-8, does it matter whether the file is valid Shift-JIS, which takes a pass of iconv.
  const bool nearly = failed && characters >= 4 * failures;
  if (failed && !nearly) return found;
  const bool shiftJis = IsValidShiftJis(story);
  if (!failed && !shiftJis) {
    found.Encoding = TTextEncoding::Utf8;
    return found;
  }
  found.AlsoUtf8 = !failed;
  found.NearlyUtf8 = nearly && !shiftJis;
  return found;
}

std::size_t ByteOrderMarkSize(const TEncodingFound& found) {
  if (!found.ByteOrderMark) return 0;
  return found.Encoding == TTextEncoding::Utf8 ? 3 : 2;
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

TLineConverter::TLineConverter(TTextEncoding encoding) : encoding_(encoding) {
  iconv_t d = iconv_open("CP932", IconvName(encoding));
  if (d == reinterpret_cast<iconv_t>(-1)) {
    throw EInOutError(std::string("iconv cannot convert from ") + IconvName(encoding) +
                      " to CP932: " + std::strerror(errno));
  }
  descriptor_ = d;
}

TLineConverter::~TLineConverter() {
  iconv_close(static_cast<iconv_t>(descriptor_));
}

void TLineConverter::Convert(std::span<const uint8_t> line, std::string& out, TLineMarks* marks) {
  out.clear();
  if (marks != nullptr) *marks = TLineMarks{};
  const bool bigEndian = encoding_ == TTextEncoding::Utf16Be;
  const auto stepAt = [&](std::size_t at) {
    if (encoding_ == TTextEncoding::Utf8) return Utf8At(line, at);
    if (encoding_ == TTextEncoding::ShiftJis) return TStep{1, line[at], nullptr};
    return Utf16At(line, at, bigEndian);
  };
  // The whole line goes to iconv; where it stops, the bytes there are a character code page 932
  // cannot hold, or no character at all by the rules of Utf8At and Utf16At (which iconv's own
  // agree with). Either becomes one mark, and iconv goes on behind it.
  iconv_t d = static_cast<iconv_t>(descriptor_);
  iconv(d, nullptr, nullptr, nullptr, nullptr);
  char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(line.data()));
  std::size_t inLeft = line.size();
  while (inLeft > 0) {
    const std::size_t used = out.size();
    out.resize(used + inLeft + 16);
    char* outPtr = out.data() + used;
    std::size_t outLeft = out.size() - used;
    const std::size_t result = iconv(d, &in, &inLeft, &outPtr, &outLeft);
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    const auto at = static_cast<std::size_t>(reinterpret_cast<uint8_t*>(in) - line.data());
    const TStep step = stepAt(at);
    out.push_back(kNoShiftJisMark);
    if (marks != nullptr && marks->Count++ == 0) {
      // The column counts the characters before it, as an editor counts them.
      std::size_t column = 1;
      for (std::size_t before = 0; before < at; before += stepAt(before).Length) ++column;
      marks->Column = column;
      marks->Character = step.Why == nullptr ? step.Character : 0;
      marks->Bytes.assign(reinterpret_cast<const char*>(line.data() + at), step.Length);
      marks->Why = step.Why == nullptr ? std::string_view() : std::string_view(step.Why);
    }
    in += step.Length;
    inLeft -= step.Length;
    iconv(d, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace platform
