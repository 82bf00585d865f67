/*
 * Passes a note to the application's output and to the reader's overlay.
 */
#include "app/reader/ReaderNote.h"

#include "app/reader/ReaderOverlay.h"
#include "platform/components/Application.h"

void ShowReaderNote(const std::string& utf8Text) {
  platform::Application.WriteNote(utf8Text);
  NoteForReader(utf8Text);
}
