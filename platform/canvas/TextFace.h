#pragma once
// Finding the face text is drawn with, as the operating system offers its fonts (platform/linux:
// fontconfig; platform/windows: Windows' own Japanese fonts, then the one shipped beside the
// program). Looked up once per process by DefaultTextFace (Text.h).

#include <string>

namespace platform {

// Where the text face lives. File is empty when the system offers no font at all.
struct TFontFace {
  std::string File;
  int Index = 0;          // the face within a collection (.ttc)
  bool Japanese = false;  // whether fontconfig says the face covers Japanese
};

// The system's Japanese gothic face. When there is no Japanese face, or no face at all, writes
// one warning line to stderr saying what is drawn instead.
TFontFace LookUpTextFace();

// A face that has a glyph for Character, for the characters the Japanese face lacks (Latin
// letters with marks in some faces, Chinese, Korean, emoji), as the system would choose one for
// sans-serif text; File is empty when no face has one (and always on Windows, which draws such
// characters as the Japanese face does). Says nothing on stderr.
TFontFace LookUpFallbackFace(char32_t character);

}  // namespace platform
