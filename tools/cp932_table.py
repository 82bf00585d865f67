#!/usr/bin/env python3
"""Writes code page 932 as the C library's iconv (glibc's "CP932") has it, as C++ tables, for
systems whose C library has no CP932 (the browser's): platform/text/Cp932Table.cpp reads them.

Usage: cp932_table.py OUTPUT

The tables come from Python's own "cp932" codec, with the few ways glibc's CP932 differs from it:
- single bytes 0x80, 0xA0 and 0xFD to 0xFF are no characters in glibc (Python gives them
  U+0080 and the private-use U+F8F0 to U+F8F3, as Windows does);
- where the NEC-selected IBM extensions (rows 0xED and 0xEE) and the IBM extensions (0xFA to
  0xFC) hold the same character, glibc writes the IBM code, Python the NEC-selected one;
- glibc also takes the yen sign and the overline of JIS X 0201 (as 0x5C and 0x7E) and the em
  dash (as the horizontal bar's code), which Python refuses;
- glibc drops Unicode's tag characters (U+E0000 to U+E007F) without a trace.
platform/text/tests/Cp932TableTest.cpp compares every code both ways with glibc's iconv, so any
other difference fails there.
"""

import sys

NOT_CHARACTERS = {0x80, 0xA0, 0xFD, 0xFE, 0xFF}
IBM_ROWS = range(0xFA, 0xFD)
NEC_SELECTED_ROWS = (0xED, 0xEE)
ALSO_WRITTEN_AS = {0x00A5: "\\", 0x203E: "~", 0x2014: "\u2015"}
TAGS = (0xE0000, 0xE007F)
LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAILS = range(0x40, 0xFD)


def decode(code):
    try:
        text = code.decode("cp932")
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def main():
    singles = [0] * 0x80
    for byte in range(0x80, 0x100):
        if byte not in NOT_CHARACTERS and byte not in LEADS:
            singles[byte - 0x80] = decode(bytes([byte])) or 0
    pairs = []
    for lead in LEADS:
        for trail in TRAILS:
            pairs.append(decode(bytes([lead, trail])) or 0)

    # Each character's code: Python's, but one of the IBM rows where the NEC-selected rows hold
    # the same character, and none for the bytes that are no characters in glibc.
    ibm = {}
    for index, character in enumerate(pairs):
        lead = LEADS[index // len(TRAILS)]
        if character and lead in IBM_ROWS:
            ibm.setdefault(character, lead << 8 | TRAILS[index % len(TRAILS)])
    codes = {}
    for character in range(0x80, 0x10000):
        try:
            written = chr(character).encode("cp932")
        except UnicodeEncodeError:
            continue
        if len(written) == 1:
            if written[0] not in NOT_CHARACTERS:
                codes[character] = written[0]
        elif written[0] in NEC_SELECTED_ROWS and character in ibm:
            codes[character] = ibm[character]
        else:
            codes[character] = written[0] << 8 | written[1]
    for character, like in ALSO_WRITTEN_AS.items():
        codes[character] = codes[ord(like)] if ord(like) >= 0x80 else ord(like)

    out = ["// Made by tools/cp932_table.py from Python's cp932 codec: do not edit.", ""]
    out.append("// The characters of the single bytes 0x80 to 0xFF (0: none, or a lead byte).")
    out.append("constexpr char16_t kCp932Singles[0x80] = {")
    out += wrap(singles)
    out.append("};")
    out.append(f"constexpr unsigned char kCp932Leads[] = {{{', '.join(hex(b) for b in LEADS)}}};")
    out.append(f"constexpr unsigned kCp932FirstTrail = {TRAILS.start:#x};")
    out.append(f"constexpr unsigned kCp932Trails = {len(TRAILS)};")
    out.append("// The characters of lead and second byte, lead by lead (0: none).")
    out.append(f"constexpr char16_t kCp932Pairs[{len(pairs)}] = {{")
    out += wrap(pairs)
    out.append("};")
    out.append("// Every character's code (one byte below 0x100), in the characters' order.")
    out.append("struct TCp932Code {")
    out.append("  char16_t Character;")
    out.append("  unsigned short Code;")
    out.append("};")
    out.append(f"constexpr TCp932Code kCp932Codes[{len(codes)}] = {{")
    out += wrap([f"{{{c:#x}, {codes[c]:#x}}}" for c in sorted(codes)], 6)
    out.append("};")
    out.append(f"constexpr char32_t kCp932FirstTag = {TAGS[0]:#x};")
    out.append(f"constexpr char32_t kCp932LastTag = {TAGS[1]:#x};")
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def wrap(values, per_line=12):
    text = [str(v) if isinstance(v, str) else f"{v:#x}" for v in values]
    return ["    " + ", ".join(text[i:i + per_line]) + "," for i in range(0, len(text), per_line)]


if __name__ == "__main__":
    main()
