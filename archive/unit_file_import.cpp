#include "unit_file_import.h"

#include "config/unit_letters.h"
#include "counts/label_date.h"
#include "counts/unit_file.h"
#include "counts/unit_file_read.h"
#include "platform/local_time.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace valdex {
namespace {

// A unit file holds a head and at most 512 hour lines; anything much larger is not one.
constexpr qint64 kLargestUnitFile = qint64{1024} * 1024;

// Reads one unit file into `collection`; nothing when it can be imported, else why not.
std::string ReadUnitFile(const QString& path, UnitCollection& collection) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "cannot read: " + file.errorString().toStdString();
    const QByteArray text = file.read(kLargestUnitFile + 1);
    if (file.error() != QFileDevice::NoError)
        return "cannot read: " + file.errorString().toStdString();
    if (text.size() > kLargestUnitFile)
        return "is larger than " + std::to_string(kLargestUnitFile) +
               " bytes, too large for a unit file";
    const CalTime written = QFileInfo(file).lastModified().toSecsSinceEpoch();
    file.close();

    const UnitFileHours read = ReadUnitFileHours(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!read.ok)
        return "line " + std::to_string(read.line) + ": " + read.reason;
    const LocalFields local = ToLocalFields(written);
    // A unit file says nothing of the unit's clock; its labels are taken as local time when
    // the file was written.
    collection.today = Today{local.year, local.yearDay};
    collection.frameOffsetSeconds = local.utcOffsetSeconds;
    collection.hours.clear();
    // A raw file is the dump as the unit sent it, power-out marks and repeated labels included:
    // its lines are no hourly counts yet. It is kept as a raw dump, as a raw run keeps it.
    if (text.endsWith('>')) {
        collection.raw = true;
        collection.dumpText.assign(text.constData(), static_cast<std::size_t>(text.size()));
        collection.receivedAt = written;
        collection.outcome = "imported raw";
        return {};
    }
    collection.outcome = "imported";
    for (const FileHour& hour : read.hours) {
        // Checked here, so that an undatable label leaves out its file, not the whole import.
        if (!LabelToDate(hour.day, hour.hour, collection.today))
            return "line " + std::to_string(hour.line) + ": day " + std::to_string(hour.day) +
                   " has no date in " + std::to_string(local.year) + " or the year before";
        collection.hours.push_back(WrittenHour{hour.day, hour.hour, hour.count, {}});
    }
    return {};
}

} // namespace

ArchiveResult ImportUnitFiles(CountArchive& archive, const std::string& folder,
                              ImportReport& report) {
    report = {};
    const QDir dir(QString::fromStdString(folder));
    if (!dir.exists())
        return {false, folder + ": there is no such folder"};
    std::vector<UnitCollection> collections;
    for (char unit = kFirstUnit; unit <= kLastUnit; ++unit) {
        const std::string name = UnitFileName(unit);
        const QString path = dir.filePath(QString::fromStdString(name));
        if (!QFileInfo::exists(path))
            continue;
        UnitCollection collection;
        collection.unit = unit;
        const std::string problem = ReadUnitFile(path, collection);
        if (problem.empty())
            collections.push_back(std::move(collection));
        else
            report.problems.push_back(std::string(name).append(": ").append(problem));
    }
    if (collections.empty())
        return {};

    const SystemClock clock;
    std::int64_t run = 0;
    ArchiveResult result = archive.beginRun(clock.now(), run);
    if (!result.ok)
        return result;
    std::string unitsFound;
    for (const UnitCollection& collection : collections) {
        result = archive.saveUnit(run, collection);
        if (!result.ok)
            break;
        unitsFound += collection.unit;
        ++report.files;
        report.hours += static_cast<std::int64_t>(collection.hours.size());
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
