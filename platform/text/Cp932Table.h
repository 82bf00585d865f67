#pragma once
// Code page 932 from tables made at build time (tools/cp932_table.py), giving exactly what the
// C library's CP932 gives on Linux (glibc's iconv), for a system whose C library has none: the
// browser's (web/Cp932.cpp and web/LineConverter.cpp are these). Built on every system, so that
// the Linux build's tests hold every code of it against glibc's.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/TextEncoding.h"

namespace platform {

// The character Code stands for: one byte beyond ASCII, or a lead byte and the byte after it.
// 0 when it stands for none.
char32_t Cp932TableCharacter(std::string_view code);

// Appends the code of Character (beyond ASCII); false when code page 932 has none. Unicode's tag
// characters are true and append nothing: glibc drops them.
bool AppendCp932TableCode(char32_t character, std::string& out);

// What TCp932Converter::Convert gives (Cp932.h), in each direction; Keep as TInvalid::Keep.
std::string Cp932ToUtf8ByTable(std::string_view text, bool keep);
std::string Utf8ToCp932ByTable(std::string_view text, bool keep);

// What IsValidShiftJis (EncodingSteps.h) and TLineConverter::Convert (TextEncoding.h) give.
bool IsValidShiftJisByTable(std::span<const uint8_t> text);
void ConvertLineByTable(TTextEncoding encoding, std::span<const uint8_t> line, std::string& out,
                        TLineMarks* marks);

}  // namespace platform
