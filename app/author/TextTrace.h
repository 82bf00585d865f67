#pragma once
// --trace: every line of text, as it is shown, also goes to stdout, for tools that follow the
// text (translation aids, tests). One line of UTF-8 per shown line, control characters escaped
// (platform/common/Printable.h): the stream carries the story's text, never commands to the
// terminal.

#include <string>

// Writes Line (Shift-JIS) and flushes. A line that cannot be written (a full disk, say) is
// reported once on stderr; the story plays on, and nothing more is written, since a trace with
// gaps would mislead whoever reads it.
void WriteTraceLine(const std::string& line);

// Whether a line could not be written; the program then ends with a failure status.
bool TraceWriteFailed();
