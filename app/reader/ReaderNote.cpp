#include "app/reader/ReaderNote.h"

#include <cstdio>

#include "app/reader/ReaderOverlay.h"
#include "platform/common/Printable.h"

void ShowReaderNote(const std::string& utf8Text) {
  std::fprintf(stderr, "morvi: %s\n", platform::Printable(utf8Text).c_str());
  std::fflush(stderr);
  NoteForReader(utf8Text);
}
