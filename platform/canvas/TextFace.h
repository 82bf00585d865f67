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

}  // namespace platform
