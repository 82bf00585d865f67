#include "platform/text/Cp932Table.h"

#include <algorithm>
#include <iterator>

#include "platform/common/Utf8.h"
#include "platform/text/BeyondShiftJis.h"
#include "platform/text/Cp932.h"
#include "platform/text/EncodingSteps.h"
#include "platform/text/LineMarkNote.h"
#include "platform/text/ShiftJis.h"

namespace platform {

namespace {

#include "Cp932TableData.inc"

// The well-formed UTF-8 sequence at the start of Text: its length and character, or length 1
// and character 0 when there is none. Bytes iconv rejects as a whole (overlong forms,
// surrogates, beyond U+10FFFF) are skipped whole, so that they leave a single mark as there.
struct TUtf8Sequence {
  std::size_t Length;
  char32_t Character;
};

TUtf8Sequence Utf8SequenceAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[at + i]));
  };
  const char32_t lead = byte(0);
  const std::size_t length = lead < 0xC2   ? 1
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 1;
  if (length == 1 || length > text.size() - at) return {1, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {1, 0};
  }
  switch (length) {
    case 2:
      return {2, (lead & 0x1F) << 6 | (byte(1) & 0x3F)};
    case 3: {
      const char32_t c = (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
      return {3, c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) ? 0 : c};
    }
    default: {
      const char32_t c =
          (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
      return {4, c < 0x10000 || c > 0x10FFFF ? 0 : c};
    }
  }
}

}  // namespace

char32_t Cp932TableCharacter(std::string_view code) {
  const auto lead = static_cast<unsigned char>(code[0]);
  if (code.size() == 1) return lead >= 0x80 ? kCp932Singles[lead - 0x80] : 0;
  const auto* row = std::find(std::begin(kCp932Leads), std::end(kCp932Leads), lead);
  const auto trail = static_cast<unsigned char>(code[1]);
  if (row == std::end(kCp932Leads) || trail < kCp932FirstTrail ||
      trail >= kCp932FirstTrail + kCp932Trails) {
    return 0;
  }
  const auto index = static_cast<std::size_t>(row - std::begin(kCp932Leads)) * kCp932Trails +
                     (trail - kCp932FirstTrail);
  return kCp932Pairs[index];
}

bool AppendCp932TableCode(char32_t character, std::string& out) {
  if (character >= kCp932FirstTag && character <= kCp932LastTag) return true;
  if (character > 0xFFFF) return false;
  const auto found =
      std::lower_bound(std::begin(kCp932Codes), std::end(kCp932Codes), character,
                       [](const TCp932Code& entry, char32_t c) { return entry.Character < c; });
  if (found == std::end(kCp932Codes) || found->Character != character) return false;
  if (found->Code >= 0x100) out += static_cast<char>(found->Code >> 8);
  out += static_cast<char>(found->Code & 0xFF);
  return true;
}

std::string Cp932ToUtf8ByTable(std::string_view text, bool keep) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += text[i++];
      continue;
    }
    // A lead byte with a bad second byte is marked alone: the second byte may well be a
    // character of its own.
    const std::size_t length = CharLength(text, i);
    const char32_t character = Cp932TableCharacter(text.substr(i, length));
    if (character != 0) {
      AppendUtf8(character, out);
      i += length;
    } else if (const char32_t beyond = BeyondShiftJisAt(text, i); beyond != 0) {
      // A character beyond Shift-JIS in the form the story's lines keep it in.
      AppendUtf8(beyond, out);
      i += kBeyondShiftJisSize;
    } else {
      out += keep ? text.substr(i, 1) : kUtf8Replacement;
      ++i;
    }
  }
  return out;
}

std::string Utf8ToCp932ByTable(std::string_view text, bool keep) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += text[i++];
      continue;
    }
    const TUtf8Sequence sequence = Utf8SequenceAt(text, i);
    if (sequence.Character == 0 || !AppendCp932TableCode(sequence.Character, out)) {
      out += keep ? text.substr(i, sequence.Length) : std::string_view("?");
    }
    i += sequence.Length;
  }
  return out;
}

bool IsValidShiftJisByTable(std::span<const uint8_t> text) {
  const std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size());
  for (std::size_t at = 0; at < bytes.size();) {
    if (text[at] < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = CharLength(bytes, at);
    if (Cp932TableCharacter(bytes.substr(at, length)) == 0) return false;
    at += length;
  }
  return true;
}

void ConvertLineByTable(TTextEncoding encoding, std::span<const uint8_t> line, std::string& out,
                        TLineMarks* marks) {
  out.clear();
  if (marks != nullptr) *marks = TLineMarks{};
  const bool bigEndian = encoding == TTextEncoding::Utf16Be;
  const std::string_view bytes(reinterpret_cast<const char*>(line.data()), line.size());
  const auto stepAt = [&](std::size_t at) {
    if (encoding == TTextEncoding::Utf8) return Utf8At(line, at);
    if (encoding == TTextEncoding::ShiftJis) return TStep{1, line[at], nullptr};
    return Utf16At(line, at, bigEndian);
  };
  out.reserve(line.size());
  for (std::size_t at = 0; at < line.size();) {
    if (encoding == TTextEncoding::ShiftJis) {
      // A lead byte with a bad second byte is no character by itself; the second byte may be one.
      // A character goes in as the code glibc writes it: of two codes for one character (the
      // NEC and IBM rows share some), the one it prefers.
      if (line[at] < 0x80) {
        out += bytes[at++];
        continue;
      }
      const std::size_t length = CharLength(bytes, at);
      if (const char32_t character = Cp932TableCharacter(bytes.substr(at, length));
          character != 0 && AppendCp932TableCode(character, out)) {
        at += length;
        continue;
      }
    } else if (const TStep step = stepAt(at);
               step.Why == nullptr && !GivenBackAsAnother(step.Character)) {
      if (step.Character < 0x80) {
        out += static_cast<char>(step.Character);
        at += step.Length;
        continue;
      }
      if (AppendCp932TableCode(step.Character, out)) {
        at += step.Length;
        continue;
      }
    }
    at += AppendUnconverted(encoding, at, bytes, stepAt, out, marks);
  }
}

}  // namespace platform
