#pragma once

#include "archive/count_archive.h"
#include "collector/command_line.h"

#include <QStringList>
#include <string>

namespace valdex {

// What the program's arguments ask it to do.
enum class ProgramRequest {
    Run,
    ShowHelp,
    ShowVersion,
    Refuse,
    ExportCsv,
    ImportUnitFiles,
    ShowReports
};

struct ProgramArguments {
    ProgramRequest request = ProgramRequest::Run;
    // Run: the words joined with single spaces, the command line the window module is given,
    // and what they ask for: manual mode or the run's options.
    std::string commandLine;
    CommandLineSplit words;
    // Refuse: why, in one line.
    std::string reason;
    // ExportCsv: the file to write ("-": standard output) and the hours it covers.
    std::string csvPath;
    HourFilter filter;
    // The folder of --folder, where the program works instead of the current folder; empty
    // without it.
    std::string folder;
};

// The usage text that --help prints and a refused command line is answered with.
const char* UsageText();

// Reads the arguments, the program's name first. The options are -h/--help, -v/--version,
// --folder DIR, --export-csv FILE with --from DATE, --to DATE and --unit x, --import-unit-files
// and --report; any other argument that begins with a dash is refused rather than taken as a
// word, so a mistyped option never starts a run. An option with a value is refused when given
// twice. After "--" every argument is a word. The archive commands take no words, and the
// export's filters need the export.
ProgramArguments ParseProgramArguments(const QStringList& arguments);

} // namespace valdex
