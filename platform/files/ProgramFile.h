#pragma once
// The running program: where its file is, for finding what was installed beside it, the name it
// gives itself in reports, its command line, and whether it hears of its end.

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The running program's file, with links resolved; empty when the system does not say.
std::filesystem::path ProgramFile();

// The name the program was started by, without a folder (and, on Windows, without ".exe").
std::string ProgramName();

// The arguments after the program's name, in UTF-8. On Windows they are read from the system's
// UTF-16 command line (Argv holds them in an old code page), and the standard streams are made
// ready to write UTF-8 as they stand: in binary mode, so that output is byte for byte what the
// Linux build writes, and on the console the program was started from.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Where the files that come with Program (a program's file) are: the demo story, and on Windows
// the fallback font and the MIDI patches. Linux: share/morvi beside the program's bin folder;
// Windows: the program's own folder.
std::filesystem::path ProgramDataFolder(const std::filesystem::path& program);

// Whether the program may be stopped at any moment without a word to it, so that what it keeps
// for the reader must be written as it changes rather than when the window closes: true in the
// web page, which the reader leaves or reloads without the player being told; false where
// closing the window reaches the program.
bool StoppedWithoutNotice();

}  // namespace platform
