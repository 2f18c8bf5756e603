/*
 * Gives a window started in a folder without a readable valdex4.ini a way to go on.
 * OfferFirstStart decides whether anyone can answer, and RunFirstStart then tries the file, asks
 * the operator, copies the example and opens the settings sheet. The steps share no variables:
 * they meet in the file in the working folder, so the copy must exist before the sheet loads it.
 */
#include "first_start.h"

#include "com_settings.h"
#include "config/config_text.h"
#include "config/config_values.h"
#include "config/problem_report.h"
#include "first_start_box.h"
#include "options_page.h"
#include "platform/file_rewrite.h"
#include "platform/new_file.h"
#include "platform/qt_message_boxes.h"
#include "platform/regular_file_read.h"
#include "settings_sheet.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace valdex {
namespace {

// The example is a short commented file; anything far larger is not it.
constexpr std::size_t kLargestExample = std::size_t{64} * 1024;

// symlink_status does not follow links, so a dangling link counts as taken. A failed lookup, such
// as a forbidden folder, gives a type other than not_found and counts as taken too.
bool PathTaken(const std::string& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

FirstStartFacts FactsFor(const std::string& reason, const std::string& examplePath) {
    FirstStartFacts facts;
    facts.folder = QDir::currentPath().toStdString();
    facts.reason = reason;
    facts.examplePath = examplePath;
    facts.exampleFound = QFileInfo::exists(QString::fromStdString(examplePath));
    facts.configMissing = !PathTaken(kConfigFileName);
    return facts;
}

FileResult CreateFromExample(const std::string& examplePath) {
    RegularFileText example;
    // Reading comes first, so an unreadable example leaves no valdex4.ini behind.
    if (FileResult read = ReadRegularFile(examplePath, kLargestExample, example); !read.ok)
        return read;
    return CreateNewFile(kConfigFileName, example.text);
}

// The new file's settings in the settings sheet until they are accepted with valid store hours
// or the sheet is cancelled. The port is not opened here: the poll run that follows opens it
// with what was chosen, and says so when it cannot.
void EditNewSettings(MessageBoxes& messages) {
    std::string text;
    ConfigValues values;
    if (!LoadConfigText(text).ok || !ReadConfigValues(text, values).ok)
        return;
    // Each round builds a new sheet from values, so refused entries come back for correction.
    // Hours 8 to 8 or 22 to 6 are refused, 8 to 22 ends the loop. Cancelling returns before
    // anything is written.
    for (;;) {
        SettingsSheet sheet(messages, nullptr);
        sheet.comPage().load(values);
        sheet.optionsPage().load(values);
        if (sheet.exec() != QDialog::Accepted)
            return;
        sheet.comPage().applyTo(values);
        sheet.optionsPage().applyTo(values);
        if (values.storeHourEnd > values.storeHourStart)
            break;
        messages.show("Store Hour end time should be later than start time", MessageKind::Warning);
    }
    WriteSettingsKeys(text, values);
    if (const FileResult saved = RewriteFileSafely(kConfigFileName, text, Links::FollowOwn);
        !saved.ok) {
        // A failed save is only reported; RunFirstStart still returns true, because the file was
        // created.
        ReportProblem(saved.reason);
        messages.show("The settings could not be written into valdex4.ini", MessageKind::Error,
                      saved.reason);
    }
}

} // namespace

std::string InstalledExamplePath() {
    // Resolving the link gives the program's real folder, whatever the working folder is.
    const QDir programFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return QDir::cleanPath(programFolder.filePath(QStringLiteral(VALDEX4_EXAMPLE_FROM_BINDIR)))
        .toStdString();
}

bool OfferFirstStart(bool manualMode, MessageBoxes& messages) {
    if (!manualMode || RunningWithoutDisplay())
        return true;
    return RunFirstStart(InstalledExamplePath(), messages);
}

bool RunFirstStart(const std::string& examplePath, MessageBoxes& messages) {
    std::string text;
    // Only the result matters here; EditNewSettings loads the text again after the file is
    // created.
    const FileResult loaded = LoadConfigText(text);
    if (loaded.ok)
        return true;
    ReportProblem(loaded.reason);
    if (!AskToCreateFromExample(FactsFor(loaded.reason, examplePath)))
        return false;
    if (const FileResult created = CreateFromExample(examplePath); !created.ok) {
        ReportProblem(created.reason);
        messages.show("valdex4.ini could not be created from the example", MessageKind::Error,
                      created.reason);
        return false;
    }
    EditNewSettings(messages);
    return true;
}

} // namespace valdex
