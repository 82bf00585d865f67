#pragma once
// A line the reader should see without it stopping reading: that reading resumed where it was
// left, that a screenshot was kept, and the like.

#include <string>

// Shows Text (UTF-8) to the reader for a few seconds; a click or key takes it away. Also one line
// on stderr. (Defined in Reading.cpp: for now the note is shown in the window's title.)
void ShowReaderNote(const std::string& utf8Text);
