#pragma once
// The running program: where its file is, for finding what was installed beside it, the name it
// gives itself in reports, and its command line.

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

}  // namespace platform
