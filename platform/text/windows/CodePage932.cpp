#include "platform/text/windows/CodePage932.h"

#include "platform/common/windows/Win32.h"

namespace platform::win32 {

namespace {

constexpr UINT kCodePage = 932;

// Characters the C library's CP932 writes as code page 932 bytes although Windows' table has
// another character there: the yen sign and overline of JIS X 0201, and the JIS X 0208 forms of
// the wave dash, dashes, minus and currency signs that Macs and Linux write.
struct TExtra {
  char32_t Character;
  const char* Bytes;
};
constexpr TExtra kExtras[] = {
    {0x00A2, "\x81\x91"}, {0x00A3, "\x81\x92"}, {0x00A5, "\x5C"},
    {0x00AC, "\x81\xCA"}, {0x2014, "\x81\x5C"}, {0x2016, "\x81\x61"},
    {0x203E, "\x7E"},     {0x2212, "\x81\x7C"}, {0x301C, "\x81\x60"},
};

}  // namespace

std::wstring DecodeCp932(const char* bytes, int count) {
  // Windows gives a character to a few single bytes that the C library leaves undefined (0x80,
  // 0xA0, 0xFD to 0xFF: a control and private-use characters); they stand for none here too.
  if (count == 1) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte == 0x80 || byte == 0xA0 || byte >= 0xFD) return {};
  }
  wchar_t wide[2];
  const int length = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, count, wide, 2);
  if (length <= 0) return {};
  return std::wstring(wide, static_cast<std::size_t>(length));
}

std::string EncodeCp932(char32_t character) {
  for (const TExtra& extra : kExtras) {
    if (extra.Character == character) return extra.Bytes;
  }
  // The other way round from DecodeCp932: those bytes' characters have none.
  if (character == 0x80 || (character >= 0xF8F0 && character <= 0xF8F3)) return {};
  if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return {};
  wchar_t wide[2];
  int units = 1;
  if (character >= 0x10000) {
    wide[0] = static_cast<wchar_t>(0xD800 + ((character - 0x10000) >> 10));
    wide[1] = static_cast<wchar_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
    units = 2;
  } else {
    wide[0] = static_cast<wchar_t>(character);
  }
  char bytes[4];
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, units, bytes,
                                         sizeof bytes, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return {};
  return std::string(bytes, static_cast<std::size_t>(length));
}

}  // namespace platform::win32
