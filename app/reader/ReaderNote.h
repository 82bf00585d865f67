#pragma once
// A note for the reader: a line drawn at the top of the window for a few seconds (and written
// to stderr as "morvi: ..."), over the story, which reads on beneath it. A click on the note
// takes it away; a click elsewhere reads on as ever. A note given before the window shows waits
// for it; a newer note replaces the one shown.

#include <string>

void ShowReaderNote(const std::string& utf8Text);
