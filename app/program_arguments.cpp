#include "program_arguments.h"

#include <QCommandLineParser>

namespace valdex {
namespace {

constexpr const char* kUsage =
    "Usage: valdex4 [options] [word [word]]\n"
    "Collects the hourly counts of the door units on the configured serial line.\n"
    "Run it in the folder that holds valdex4.ini; the unit files a.txt..p.txt, error.txt and\n"
    "log.all are written there.\n"
    "  no words        one poll run, then the window stays open for manual work\n"
    "  any words       start minimised\n"
    "  x WORD          quit after the poll run; WORD 2 stores the raw dump text uncorrected\n"
    "Options:\n"
    "  -h, --help      this text\n"
    "  -v, --version   the version\n"
    "  --              the arguments after it are words, even those beginning with -\n"
    "Exit status:\n"
    "  0  the program ended normally; error.txt lists what went wrong with units\n"
    "  2  the command line was not understood\n"
    "  3  valdex4.ini could not be read\n"
    "  4  the serial port could not be opened or set up\n"
    "  5  the window could not be loaded (valdex4-window.so beside valdex4)\n";

} // namespace

const char* UsageText() {
    return kUsage;
}

ProgramArguments ParseProgramArguments(const QStringList& arguments) {
    // Qt's own help option would bring --help-all, which this program has no use for.
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"v", "version"});
    QCommandLineParser parser;
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(arguments))
        return {ProgramRequest::Refuse, {}, parser.errorText().toLocal8Bit().toStdString()};
    if (parser.isSet(help))
        return {ProgramRequest::ShowHelp, {}, {}};
    if (parser.isSet(version))
        return {ProgramRequest::ShowVersion, {}, {}};
    return {ProgramRequest::Run,
            parser.positionalArguments().join(' ').toLocal8Bit().toStdString(),
            {}};
}

} // namespace valdex
