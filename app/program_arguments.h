#pragma once

#include <QStringList>
#include <string>

namespace valdex {

// What the program's arguments ask it to do.
enum class ProgramRequest { Run, ShowHelp, ShowVersion, Refuse };

struct ProgramArguments {
    ProgramRequest request = ProgramRequest::Run;
    // Run: the words joined with single spaces, the command line the main window splits.
    std::string commandLine;
    // Refuse: why, in one line.
    std::string reason;
};

// The usage text that --help prints and a refused command line is answered with.
const char* UsageText();

// Reads the arguments, the program's name first. The options are -h/--help and -v/--version;
// any other argument that begins with a dash is refused rather than taken as a word, so a
// mistyped option never starts a run. After "--" every argument is a word.
ProgramArguments ParseProgramArguments(const QStringList& arguments);

} // namespace valdex
