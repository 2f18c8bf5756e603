#include "csv_export.h"

#include "csv_lines.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <cstdio>

namespace valdex {
namespace {

// Lines gather in memory and go out in pieces of about this size.
constexpr std::size_t kChunk = std::size_t{256} * 1024;

} // namespace

ArchiveResult ExportCsv(const CountArchive& archive, const HourFilter& filter,
                        const std::string& store, const std::string& path, ExportReport& report) {
    report = {};
    // A file is written aside and renamed over the old one on commit; standard output is
    // written through.
    const bool toStandardOutput = path == "-";
    QSaveFile file(QString::fromStdString(path));
    QFile standardOutput;
    QFileDevice& target = toStandardOutput ? static_cast<QFileDevice&>(standardOutput) : file;
    const auto cannotWrite = [&target, &path, toStandardOutput] {
        return ArchiveResult{false, (toStandardOutput ? std::string("standard output") : path) +
                                        ": cannot write: " + target.errorString().toStdString()};
    };
    const bool opened = toStandardOutput ? standardOutput.open(stdout, QIODevice::WriteOnly)
                                         : file.open(QIODevice::WriteOnly);
    if (!opened)
        return cannotWrite();

    std::string storeField;
    AppendCsvField(store, storeField);
    std::string lines;
    lines.reserve(kChunk + 1024);
    lines += kCsvHeader;
    bool written = true;
    const auto writeOut = [&target, &lines, &written] {
        const auto size = static_cast<qint64>(lines.size());
        written = target.write(lines.data(), size) == size;
        lines.clear();
        return written;
    };
    ArchiveResult read = archive.forEachHour(filter, [&](const ArchivedHour& hour) {
        AppendHourRow(storeField, hour, lines);
        ++report.rows;
        return lines.size() < kChunk || writeOut();
    });
    // Uncommitted, the save file removes what it wrote and leaves the old file as it was.
    if (!read.ok)
        return read;
    if (!written || !writeOut() || !target.flush())
        return cannotWrite();
    if (!toStandardOutput && !file.commit())
        return cannotWrite();
    return {};
}

} // namespace valdex
