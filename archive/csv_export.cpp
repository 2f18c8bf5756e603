/*
 * Streams the hours a filter selects out of an archive as CSV rows, to standard output or to a
 * file. The store's name and the target are checked before the archive is opened, so a refused
 * export reads no hours. Rows gather in one shared buffer that is sent when it reaches the chunk
 * size and once more at the end; a file target takes effect only with the final commit.
 */
#include "csv_export.h"

#include "csv_lines.h"
#include "platform/file_replacement.h"
#include "platform/same_file.h"
#include "platform/standard_output.h"
#include "store_name.h"

#include <string_view>

namespace valdex {
namespace {

// Lines gather in memory and go out in pieces of about this size.
constexpr std::size_t kChunk = std::size_t{256} * 1024;

ArchiveResult FromFile(const FileResult& result) {
    return {result.ok, result.reason};
}

ArchiveResult RefuseOwnFiles(const std::string& path, const std::vector<std::string>& ownFiles) {
    for (const std::string& own : ownFiles) {
        if (NamesSameFile(path, own))
            return {false, std::string(path)
                               .append(": is the program's own file ")
                               .append(own)
                               .append(", not an export's")};
    }
    return {};
}

} // namespace

ArchiveResult ExportCsv(const std::string& archivePath, const HourFilter& filter,
                        const std::string& store, const std::string& path,
                        const std::vector<std::string>& ownFiles, ExportReport& report) {
    report = {};
    if (!store.empty()) {
        if (ArchiveResult named = CheckStoreName(store); !named.ok)
            return named;
    }
    // A file is written aside and renamed over the old one on commit; standard output is
    // written through.
    const bool toStandardOutput = path == "-";
    FileReplacement file;
    if (!toStandardOutput) {
        if (ArchiveResult own = RefuseOwnFiles(path, ownFiles); !own.ok)
            return own;
        if (FileResult opened = file.open(path, Links::Refuse); !opened.ok)
            return FromFile(opened);
    }
    CountArchive archive;
    if (ArchiveResult opened = archive.openForReading(archivePath); !opened.ok)
        return opened;
    const auto send = [&file, toStandardOutput](std::string_view text) {
        return toStandardOutput ? WriteStandardOutput(text) : file.write(text);
    };

    std::string storeField;
    AppendCsvText(store, storeField);
    std::string lines;
    lines.reserve(kChunk + 1024);
    // The header is in the buffer from the start, so an export without hours still writes this one
    // line.
    lines += kCsvHeader;
    FileResult written;
    const auto writeOut = [&send, &lines, &written] {
        written = send(lines);
        lines.clear();
        return written.ok;
    };
    ArchiveResult read = archive.forEachHour(filter, [&](const ArchivedHour& hour) {
        AppendHourRow(storeField, hour, lines);
        // Counts rows put in the buffer; after a failed write it can include rows that never went
        // out.
        ++report.rows;
        return lines.size() < kChunk || writeOut();
    });
    // Uncommitted, the replacement removes what it wrote and leaves the old file as it was.
    if (!read.ok)
        return read;
    // The order matters: if a piece failed during the walk, another writeOut would overwrite its
    // reason in `written`. Otherwise the second test sends the remainder, which has to go out
    // before the commit.
    if (!written.ok || !writeOut())
        return FromFile(written);
    if (!toStandardOutput)
        return FromFile(file.commit());
    return {};
}

} // namespace valdex
