/*
 * Times the archive's common operations one after another on a single CountArchive. FillTenYears
 * loads it first, since the later steps read or extend those hours; MedianMs then repeats a call
 * and returns its median time. The export gets the file's path instead of the open archive and is
 * timed once.
 */
#include "archive/count_archive.h"
#include "archive/csv_export.h"
#include "platform/local_time.h"
#include "ten_year_archive.h"

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Builds an archive of ten years of hourly counts of 16 units (about 1.4 million hours) in a
// scratch folder, then prints what the everyday operations cost on it: archiving one run,
// reading one day, a year of daily totals, and a CSV export of everything.

namespace {

using namespace valdex;
using namespace valdex::bench;
using Steady = std::chrono::steady_clock;

// An odd number, so the median is a measured time: of 9 sorted times, index 4 has four on either
// side.
constexpr int kRepeats = 9;
constexpr int kHoursPerDump = 256;

double MillisecondsSince(Steady::time_point begin) {
    return std::chrono::duration<double, std::milli>(Steady::now() - begin).count();
}

// The median time of `repeats` calls, in milliseconds; stops the bench when a call fails.
double MedianMs(int repeats, const std::function<ArchiveResult()>& call) {
    std::vector<double> times;
    for (int index = 0; index < repeats; ++index) {
        const Steady::time_point begin = Steady::now();
        const ArchiveResult result = call();
        times.push_back(MillisecondsSince(begin));
        if (!result.ok) {
            std::fprintf(stderr, "archive_bench: %s\n", result.reason.c_str());
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    // `repeats` must be at least 1, or this indexes an empty vector. An even number would give the
    // upper of the two middle times.
    return times[times.size() / 2];
}

// One everyday run: 16 units of 256 hours each, all of them hours archived before.
ArchiveResult ArchiveOneRun(CountArchive& archive) {
    const int lastYear = kFirstYear + kYears - 1;
    // Days count from 0, so the last day of a 365-day year is 364.
    const int lastDay = YearLength(lastYear) - 1;
    std::int64_t run = 0;
    ArchiveResult result = archive.beginRun(0, run);
    // The first failure ends the loop and stays in `result`, so the run is then not ended either.
    for (char unit = 'a'; unit <= 'p' && result.ok; ++unit)
        result = archive.saveUnit(run, Collection(unit, Today{lastYear, lastDay},
                                                  LatestHours(unit, lastDay, kHoursPerDump)));
    if (result.ok)
        result = archive.endRun(run, 0, "abcdefghijklmnop", "");
    return result;
}

} // namespace

int main() {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "archive_bench: no scratch folder\n");
        return 1;
    }
    const std::string path = folder.filePath(QStringLiteral("counts.sqlite")).toStdString();
    CountArchive archive;
    Check(archive.open(path));

    Steady::time_point begin = Steady::now();
    const std::int64_t rows = FillTenYears(archive);
    std::printf("fill:          %lld hours in %.1f s (16 units x %d years, one run a year)\n",
                static_cast<long long>(rows), MillisecondsSince(begin) / 1000, kYears);

    std::printf("archive a run: %.1f ms median of %d (16 units x %d hours)\n",
                MedianMs(kRepeats, [&archive] { return ArchiveOneRun(archive); }), kRepeats,
                kHoursPerDump);

    std::vector<ArchivedHour> day;
    std::printf("read a day:    %.2f ms median of %d",
                MedianMs(kRepeats, [&] { return archive.readDay("2019-06-15", day); }), kRepeats);
    // Printed by a call of its own: the order in which printf's arguments are evaluated is
    // unspecified, so day.size() beside MedianMs could be read before the day is.
    std::printf(" (%zu hours)\n", day.size());

    std::vector<DailyTotal> totals;
    HourFilter year;
    year.fromDate = "2019-01-01";
    year.toDate = "2019-12-31";
    const StoreHours storeHours;
    std::printf(
        "daily totals:  %.1f ms median of %d",
        MedianMs(kRepeats, [&] { return archive.readDailyTotals(year, storeHours, totals); }),
        kRepeats);
    // Printed apart from the timing for the same reason as the day's hours above.
    std::printf(" (a year of 16 units, %zu days)\n", totals.size());
    // Keeps the year's dates and narrows the filter to one unit, so the two timings differ in the
    // units alone.
    year.unit = 'c';
    std::printf(
        "  one unit:    %.1f ms median of %d\n",
        MedianMs(kRepeats, [&] { return archive.readDailyTotals(year, storeHours, totals); }),
        kRepeats);

    const std::string csv = folder.filePath(QStringLiteral("export.csv")).toStdString();
    ExportReport report;
    begin = Steady::now();
    Check(ExportCsv(path, HourFilter{}, "Main Street", csv, {path}, report));
    const double seconds = MillisecondsSince(begin) / 1000;
    std::printf("csv export:    %lld rows in %.2f s, %.0f rows/s, %.1f MB\n",
                static_cast<long long>(report.rows), seconds,
                static_cast<double>(report.rows) / seconds,
                static_cast<double>(std::filesystem::file_size(csv)) / 1e6);

    // Closed before the size is taken, so the figure is that of the file at rest. Megabytes here
    // are 1,000,000 bytes.
    archive.close();
    std::printf("archive file:  %.1f MB\n",
                static_cast<double>(std::filesystem::file_size(path)) / 1e6);
    return 0;
}
