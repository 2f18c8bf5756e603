#include "unit_file_import.h"

#include "config/unit_letters.h"
#include "counts/unit_file.h"
#include "csv_lines.h"
#include "platform/local_time.h"
#include "platform/regular_file_read.h"
#include "unit_file_text.h"

#include <filesystem>
#include <system_error>

namespace valdex {
namespace {

// A unit file holds a head and at most 512 hour lines; anything much larger is not one.
constexpr std::size_t kLargestUnitFile = std::size_t{1024} * 1024;

// A unit file read and parsed, ready to be saved, with the line of each of its hours.
struct UnitFileImport {
    std::string path;
    UnitCollection collection;
    std::vector<int> hourLines;
};

// Reads the unit file at path into `import`; nothing when it can be imported, else why not
// (the reason names the file). Hours that stand twice in it are added to problems.
std::string ReadUnitFile(const std::string& path, UnitFileImport& import,
                         std::vector<std::string>& problems) {
    RegularFileText file;
    if (FileResult read = ReadRegularFile(path, kLargestUnitFile, file); !read.ok)
        return read.reason;
    // A unit file says nothing of the unit's clock; its labels are taken as local time when
    // the file was written.
    const LocalFields local = ToLocalFields(file.modifiedAt);
    const Today written{local.year, local.yearDay};
    UnitFileContent content = ParseUnitFileText(file.text, written);
    if (!content.ok)
        return path + ": " + content.reason;
    for (const std::string& repeat : content.repeats)
        problems.push_back(std::string(path).append(": ").append(repeat));

    UnitCollection& collection = import.collection;
    collection.today = written;
    collection.frameOffsetSeconds = local.utcOffsetSeconds;
    // A raw file is kept as a raw dump, as a raw run keeps it.
    if (content.raw) {
        collection.raw = true;
        collection.dumpText = std::move(file.text);
        collection.receivedAt = file.modifiedAt;
        collection.outcome.result = UnitResult::ImportedRaw;
        return {};
    }
    collection.outcome.result = UnitResult::Imported;
    collection.hours = std::move(content.hours);
    import.hourLines = std::move(content.hourLines);
    return {};
}

// "a.txt: line 4: 2024-02-10T11:00+01:00 is archived with the count 13; the file's 23 is left
// out".
std::string Differing(const UnitFileImport& import, const DifferingHour& hour) {
    std::string text =
        import.path + ": line " + std::to_string(import.hourLines[hour.index]) + ": the hour ";
    AppendLocalStart(hour.start, hour.utcOffsetMinutes, text);
    return text + " is archived with the count " + std::to_string(hour.archivedCount) +
           "; the file's " + std::to_string(import.collection.hours[hour.index].count) +
           " is left out";
}

// The unit files present in folder: a link or anything else with such a name is there too, to
// be refused with its reason.
std::vector<UnitFileImport> FindUnitFiles(const std::string& folder) {
    std::vector<UnitFileImport> found;
    for (char unit = kFirstUnit; unit <= kLastUnit; ++unit) {
        const std::string name = UnitFileName(unit);
        const std::string path =
            folder == "." ? name : std::string(folder).append("/").append(name);
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
            continue;
        UnitFileImport& import = found.emplace_back();
        import.path = path;
        import.collection.unit = unit;
    }
    return found;
}

} // namespace

ArchiveResult ImportUnitFiles(CountArchive& archive, const std::string& folder,
                              ImportReport& report) {
    report = {};
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return {false, folder + ": there is no such folder"};
    std::vector<UnitFileImport> imports;
    for (UnitFileImport& import : FindUnitFiles(folder)) {
        const std::string problem = ReadUnitFile(import.path, import, report.problems);
        if (problem.empty())
            imports.push_back(std::move(import));
        else
            report.problems.push_back(problem);
    }
    if (imports.empty())
        return {};

    const SystemClock clock;
    std::int64_t run = 0;
    ArchiveResult result = archive.beginRun(clock.now(), run);
    if (!result.ok)
        return result;
    std::string unitsFound;
    for (const UnitFileImport& import : imports) {
        AddedHours added;
        result = archive.addUnit(run, import.collection, added);
        if (!result.ok)
            break;
        unitsFound += import.collection.unit;
        ++report.files;
        report.hours += added.added;
        report.alreadyArchived += added.alreadyArchived;
        for (const DifferingHour& hour : added.differing)
            report.problems.push_back(Differing(import, hour));
    }
    std::string errorText;
    for (const std::string& problem : report.problems)
        errorText += problem + "\r\n";
    if (!result.ok)
        errorText += result.reason + "\r\n";
    const ArchiveResult ended = archive.endRun(run, clock.now(), unitsFound, errorText);
    return result.ok ? ended : result;
}

} // namespace valdex
