/*
 * Turns an argument list into one ProgramArguments value and holds the usage text; it prints
 * nothing itself. ParseProgramArguments lets QCommandLineParser separate options from words,
 * settles refusals, help and version, and passes the rest to CommandOrRun, which picks an archive
 * command, the reports or a run. A refusal is an ordinary return value with a reason, so a step
 * ends the parse by returning it. Nothing is kept between calls, so process_closer.cpp can put
 * another process's arguments through the same parse.
 */
#include "program_arguments.h"

#include "config/unit_letters.h"

#include <QCommandLineParser>
#include <QDate>

namespace valdex {
namespace {

// The status numbers in this text repeat the ExitStatus values of start_steps.h by hand; a change
// to one needs the same change in the other.
constexpr const char* kUsage =
    "Usage: valdex4 [--folder DIR] [options] [word [word]]\n"
    "       valdex4 [--folder DIR] --export-csv FILE [--from DATE] [--to DATE] [--unit x]\n"
    "       valdex4 [--folder DIR] --import-unit-files\n"
    "       valdex4 [--folder DIR] --report\n"
    "Collects the hourly counts of the door units on the configured serial line.\n"
    "Run it in the folder that holds valdex4.ini, or name that folder with --folder; the unit\n"
    "files a.txt..p.txt, error.txt, log.all and the count archive counts.sqlite are written\n"
    "there.\n"
    "  no words        one poll run, then the window stays open for manual work\n"
    "  any words       start minimised\n"
    "  x WORD          quit after the poll run; WORD 2 stores the raw dump text uncorrected\n"
    "Options:\n"
    "  -h, --help      this text\n"
    "  -v, --version   the version\n"
    "  --folder DIR    work in DIR, as if started there: every file named here, and a\n"
    "                  relative FILE of --export-csv, is read and written in DIR\n"
    "  --export-csv FILE\n"
    "                  write the archived hours as CSV to FILE (- for standard output) and\n"
    "                  quit; no poll run\n"
    "  --from DATE, --to DATE\n"
    "                  only the hours from or to DATE (YYYY-MM-DD, both included)\n"
    "  --unit x        only the hours of unit x (a to p)\n"
    "  --import-unit-files\n"
    "                  bring a.txt..p.txt of this folder into the count archive and quit\n"
    "  --report        show the reports window on this folder's count archive; needs a\n"
    "                  display, reads only, and leaves a running copy alone\n"
    "  --              the arguments after it are words, even those beginning with -\n"
    "Exit status (a collection's is that of its last poll run; 4 comes before 1):\n"
    "  0  the program ended normally; a repair such as TIME GAP is no failure\n"
    "  1  the run completed, but a unit was not collected: a known unit was not found, or\n"
    "     it gave NO ANSWER, DATA NOT SAVED or a format error, or no unit answered at all,\n"
    "     or the serial port was lost during the run; standard error has one line for each\n"
    "  2  the command line was not understood\n"
    "  3  valdex4.ini could not be read\n"
    "  4  the serial port could not be opened or set up\n"
    "  5  the window module valdex4-window.so could not be loaded, or --report found no\n"
    "     display\n"
    "  6  the count archive could not be read or written, or a unit file not imported\n"
    "  7  the folder of --folder does not exist or cannot be entered; nothing was done\n";

ProgramArguments Asked(ProgramRequest request) {
    ProgramArguments arguments;
    arguments.request = request;
    return arguments;
}

// Built afresh rather than from the request in progress, so nothing read before the fault, such as
// a csvPath, travels with the refusal.
ProgramArguments Refused(const std::string& reason) {
    ProgramArguments refused = Asked(ProgramRequest::Refuse);
    refused.reason = reason;
    return refused;
}

// A date option, when given, into `date`; false with the reason when it is no calendar date.
bool ReadDateOption(const QCommandLineParser& parser, const QString& name, std::string& date,
                    std::string& reason) {
    // An option that was not given is no error, and `date` keeps the value it came with.
    if (!parser.isSet(name))
        return true;
    const QString value = parser.value(name);
    // The length test refuses text after the date, which Qt's ISO parsing can let pass; isValid
    // refuses a day that does not exist, such as 2023-02-30, though it has ten characters.
    if (value.size() != 10 || !QDate::fromString(value, Qt::ISODate).isValid()) {
        reason = "--" + name.toStdString() + " needs a date YYYY-MM-DD, not '" +
                 value.toLocal8Bit().toStdString() + "'";
        return false;
    }
    date = value.toStdString();
    return true;
}

// The export and its filters, read from the parsed options.
ProgramArguments ExportRequest(const QCommandLineParser& parser) {
    ProgramArguments request = Asked(ProgramRequest::ExportCsv);
    request.csvPath = parser.value(QStringLiteral("export-csv")).toLocal8Bit().toStdString();
    // The parser accepts --export-csv= with nothing behind it as a given option, so the empty name
    // has to be caught here.
    if (request.csvPath.empty())
        return Refused("--export-csv needs a file name, or - for standard output");
    std::string reason;
    // --from is read first and a failure stops there, so with two bad dates the reason names
    // --from.
    if (!ReadDateOption(parser, QStringLiteral("from"), request.filter.fromDate, reason) ||
        !ReadDateOption(parser, QStringLiteral("to"), request.filter.toDate, reason))
        return Refused(reason);
    if (request.filter.fromDate > request.filter.toDate)
        return Refused("--from " + request.filter.fromDate + " is after --to " +
                       request.filter.toDate);
    if (parser.isSet(QStringLiteral("unit"))) {
        const std::string unit = parser.value(QStringLiteral("unit")).toLocal8Bit().toStdString();
        std::size_t slot = 0;
        // The size test must stay first: unit[0] is looked at only when there is exactly one
        // character. The slot number is not used afterwards; the filter keeps the letter.
        if (unit.size() != 1 || !UnitSlot(unit[0], slot))
            return Refused("--unit needs one unit letter a to p, not '" + unit + "'");
        request.filter.unit = unit[0];
    }
    return request;
}

// The archive's commands, the reports or a run, as the parsed options and words ask.
ProgramArguments CommandOrRun(const QCommandLineParser& parser) {
    const bool exporting = parser.isSet(QStringLiteral("export-csv"));
    const bool importing = parser.isSet(QStringLiteral("import-unit-files"));
    const bool reporting = parser.isSet(QStringLiteral("report"));
    const QStringList words = parser.positionalArguments();
    // Each flag counts as 0 or 1, so --export-csv FILE with --report gives 2 and is refused below.
    // Words are tested first: with a word added, the same line is refused for the word.
    const int commands = int{exporting} + int{importing} + int{reporting};
    if (commands > 0 && !words.isEmpty())
        return Refused("--export-csv, --import-unit-files and --report take no words");
    if (commands > 1)
        return Refused(
            "--export-csv, --import-unit-files and --report are separate commands; give one");
    // Without this a filter would be dropped unnoticed: --report --unit a has one command and no
    // words, so it passes both tests above.
    if (!exporting && (parser.isSet(QStringLiteral("from")) || parser.isSet(QStringLiteral("to")) ||
                       parser.isSet(QStringLiteral("unit"))))
        return Refused("--from, --to and --unit choose what --export-csv writes");
    // At most one of the three flags is set by now, so the order of these tests decides nothing.
    if (exporting)
        return ExportRequest(parser);
    if (importing)
        return Asked(ProgramRequest::ImportUnitFiles);
    if (reporting)
        return Asked(ProgramRequest::ShowReports);
    ProgramArguments run = Asked(ProgramRequest::Run);
    // The words are split from the joined text, not from the list, because valdex4_run_window gets
    // only that text and splits it again; both must come to the same result. A quoted argument "x
    // 2" therefore counts the same as x and 2.
    run.commandLine = words.join(' ').toLocal8Bit().toStdString();
    run.words = SplitCommandLine(run.commandLine);
    return run;
}

} // namespace

const char* UsageText() {
    return kUsage;
}

ProgramArguments ParseProgramArguments(const QStringList& arguments) {
    // Qt's own help option would bring --help-all, which this program has no use for.
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"v", "version"});
    // The value name is what makes an option take a value. The descriptions stay empty because the
    // help comes from kUsage, not from Qt.
    const QCommandLineOption exportCsv(QStringLiteral("export-csv"), {}, QStringLiteral("FILE"));
    const QCommandLineOption from(QStringLiteral("from"), {}, QStringLiteral("DATE"));
    const QCommandLineOption to(QStringLiteral("to"), {}, QStringLiteral("DATE"));
    const QCommandLineOption unit(QStringLiteral("unit"), {}, QStringLiteral("x"));
    const QCommandLineOption importUnitFiles(QStringLiteral("import-unit-files"));
    const QCommandLineOption report(QStringLiteral("report"));
    const QCommandLineOption folder(QStringLiteral("folder"), {}, QStringLiteral("DIR"));
    QCommandLineParser parser;
    parser.addOptions({help, version, exportCsv, from, to, unit, importUnitFiles, report, folder});
    // parse() reports an unknown option or a missing value by returning false, where process()
    // would end the program. This comes before the help test, so --help beside a mistyped option
    // is refused.
    if (!parser.parse(arguments))
        return Refused(parser.errorText().toLocal8Bit().toStdString());
    // Qt would keep the last of two values and drop the other without a word.
    for (const QCommandLineOption& option : {exportCsv, from, to, unit, folder}) {
        // Two equal values are refused as well. Options without a value are not in the list, since
        // repeating them changes nothing.
        if (parser.values(option).size() > 1)
            return Refused("--" + option.names().front().toStdString() + " may be given only once");
    }
    // Help, then version, win over everything checked below, so --help together with two archive
    // commands still shows the help.
    if (parser.isSet(help))
        return Asked(ProgramRequest::ShowHelp);
    if (parser.isSet(version))
        return Asked(ProgramRequest::ShowVersion);
    // An empty folder field means that --folder was not given, so an empty name could not be told
    // apart from that later.
    if (parser.isSet(folder) && parser.value(folder).isEmpty())
        return Refused("--folder needs the name of a folder");

    ProgramArguments request = CommandOrRun(parser);
    // Every accepted request that gets this far carries the folder, whichever command it is;
    // without --folder the value is empty.
    if (request.request != ProgramRequest::Refuse)
        request.folder = parser.value(folder).toLocal8Bit().toStdString();
    return request;
}

} // namespace valdex
