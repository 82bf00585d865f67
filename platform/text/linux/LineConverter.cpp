// Story lines to Shift-JIS, and the check for valid Shift-JIS, with glibc's iconv.

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/common/Errors.h"
#include "platform/text/BeyondShiftJis.h"
#include "platform/text/EncodingSteps.h"
#include "platform/text/LineMarkNote.h"
#include "platform/text/TextEncoding.h"

namespace platform {

// iconv's name for code page 932.
constexpr const char* kIconvCp932 = "CP932";

namespace {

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
  return kIconvCp932;
}

}  // namespace

bool IsValidShiftJis(std::span<const uint8_t> text) {
  TIconv iconv32("UTF-16LE", kIconvCp932);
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

TLineConverter::TLineConverter(TTextEncoding encoding) : encoding_(encoding) {
  iconv_t d = iconv_open(kIconvCp932, IconvName(encoding));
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
  if (encoding_ == TTextEncoding::ShiftJis) {
    ConvertRun(line, out, marks);
    return;
  }
  if (marks != nullptr) *marks = TLineMarks{};
  out.clear();
  const bool bigEndian = encoding_ == TTextEncoding::Utf16Be;
  // The line in runs between the characters code page 932 would give back as others, which are
  // kept as written; the marks of every run are told as the line's.
  std::size_t runStart = 0;
  std::size_t columns = 0;     // characters before At
  std::size_t runColumns = 0;  // characters before RunStart
  std::string piece;
  TLineMarks pieceMarks;
  const auto convertRun = [&](std::size_t end, bool last) {
    if (end == runStart) return;
    ConvertRun(line.subspan(runStart, end - runStart), piece,
               marks != nullptr ? &pieceMarks : nullptr);
    out += piece;
    if (marks == nullptr || pieceMarks.Count == 0) return;
    if (marks->Count == 0) {
      marks->Column = runColumns + pieceMarks.Column;
      marks->Character = pieceMarks.Character;
      marks->Bytes = pieceMarks.Bytes;
      marks->Why = pieceMarks.Why;
    }
    marks->Count += pieceMarks.Count;
    marks->CutAtTheEnd = marks->CutAtTheEnd || (last && pieceMarks.CutAtTheEnd);
  };
  for (std::size_t at = 0; at < line.size();) {
    const TStep step =
        encoding_ == TTextEncoding::Utf8 ? Utf8At(line, at) : Utf16At(line, at, bigEndian);
    if (step.Why == nullptr && GivenBackAsAnother(step.Character)) {
      convertRun(at, false);
      AppendBeyondShiftJis(step.Character, out);
      runStart = at + step.Length;
      runColumns = columns + 1;
    }
    at += step.Length;
    ++columns;
  }
  convertRun(line.size(), true);
}

void TLineConverter::ConvertRun(std::span<const uint8_t> line, std::string& out,
                                TLineMarks* marks) {
  if (marks != nullptr) *marks = TLineMarks{};
  const bool bigEndian = encoding_ == TTextEncoding::Utf16Be;
  const auto stepAt = [&](std::size_t at) {
    if (encoding_ == TTextEncoding::Utf8) return Utf8At(line, at);
    if (encoding_ == TTextEncoding::ShiftJis) return TStep{1, line[at], nullptr};
    return Utf16At(line, at, bigEndian);
  };
  // Code page 932 takes no more bytes for a character than UTF-8 or UTF-16 do, and a mark takes
  // one byte for one or more, so the line's own size holds its conversion. Grown all the same
  // should that ever not hold.
  out.resize(line.size());
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const auto grow = [&] {
    const auto written = static_cast<std::size_t>(outPtr - out.data());
    out.resize(2 * out.size() + 16);
    outPtr = out.data() + written;
    outLeft = out.size() - written;
  };
  // The line goes to iconv a piece at a time; where it stops, the bytes there are a character
  // code page 932 cannot hold, or no character at all by the rules of Utf8At and Utf16At (which
  // iconv's own agree with). Either becomes one mark, and iconv goes on behind it. The pieces
  // keep the work linear: glibc converts ahead into a buffer of its own (some 8,000
  // characters) and converts all of that again to find where it stopped, so a line of marks
  // given whole would cost that much at every mark. A piece starts small after a mark and
  // doubles while the text converts.
  constexpr std::size_t kFirstPiece = 64;
  std::size_t piece = kFirstPiece;
  iconv_t d = static_cast<iconv_t>(descriptor_);
  iconv(d, nullptr, nullptr, nullptr, nullptr);
  char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(line.data()));
  std::size_t inLeft = line.size();
  while (inLeft > 0) {
    const std::size_t given = std::min(piece, inLeft);
    const bool toTheEnd = given == inLeft;
    std::size_t givenLeft = given;
    const std::size_t result = iconv(d, &in, &givenLeft, &outPtr, &outLeft);
    const int error = errno;
    inLeft -= given - givenLeft;
    if (result != static_cast<std::size_t>(-1)) {
      piece *= 2;
      continue;
    }
    if (error == E2BIG) {
      grow();
      continue;
    }
    // A character that runs on past the piece: a larger piece holds it.
    if (error == EINVAL && !toTheEnd) {
      piece *= 2;
      continue;
    }
    const auto at = static_cast<std::size_t>(reinterpret_cast<uint8_t*>(in) - line.data());
    const TStep step = stepAt(at);
    if (encoding_ != TTextEncoding::ShiftJis && step.Why == nullptr && step.Character >= 0x80) {
      // A character code page 932 has no form for is kept as it is (BeyondShiftJis.h).
      std::string beyond;
      AppendBeyondShiftJis(step.Character, beyond);
      while (outLeft < beyond.size()) grow();
      std::copy(beyond.begin(), beyond.end(), outPtr);
      outPtr += beyond.size();
      outLeft -= beyond.size();
      in += step.Length;
      inLeft -= step.Length;
      piece = kFirstPiece;
      iconv(d, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    if (outLeft == 0) grow();
    *outPtr++ = kNoShiftJisMark;
    --outLeft;
    NoteMark(marks, step, at,
             std::string_view(reinterpret_cast<const char*>(line.data()), line.size()), stepAt);
    in += step.Length;
    inLeft -= step.Length;
    piece = kFirstPiece;
    iconv(d, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(static_cast<std::size_t>(outPtr - out.data()));
}

}  // namespace platform
