/*
 * Generates repeatable hourly counts and stores them as one archive run per year. For each unit,
 * FillTenYears has LatestHours compute the hours, wraps them with Collection and saves them
 * between beginRun and endRun. Check follows each archive call and ends the process on failure, so
 * a later step can rely on the earlier ones.
 */
#include "ten_year_archive.h"

#include "platform/local_time.h"

#include <cstdio>
#include <cstdlib>

namespace valdex::bench {
namespace {

// A count that varies by unit, day and hour, with an occasional corrected hour.
WrittenHour Hour(char unit, int day, int hour) {
    // The remainder keeps the count within 0 to 179 for days from 0 up: unit 'b', day 10, hour 5
    // gives 370 + 55 + 5 = 430, so 70.
    const int count = (day * 37 + hour * 11 + (unit - 'a') * 5) % 180;
    HourMarks marks;
    marks.zeroFilled = (day + hour) % 97 == 0;
    marks.merged = (day * 3 + hour) % 89 == 0;
    return {day, hour, count, marks};
}

} // namespace

void Check(const ArchiveResult& result) {
    if (result.ok)
        return;
    std::fprintf(stderr, "bench: %s\n", result.reason.c_str());
    std::exit(1);
}

// One unit's hours of the latest `hours` hours up to the end of day `lastDay`.
std::vector<WrittenHour> LatestHours(char unit, int lastDay, int hours) {
    std::vector<WrittenHour> written;
    // Counting down puts the oldest hour first: 26 hours up to day 5 run from day 4 hour 22 to day
    // 5 hour 23. Asking for more than (lastDay + 1) * 24 hours would give negative days.
    for (int index = hours - 1; index >= 0; --index)
        written.push_back(Hour(unit, lastDay - index / 24, 23 - index % 24));
    return written;
}

UnitCollection Collection(char unit, Today today, std::vector<WrittenHour> hours) {
    UnitCollection collection;
    collection.unit = unit;
    collection.outcome = {UnitResult::Saved};
    collection.receivedAt = 1;
    collection.dumpText = "D\r\nUNIT x H=256\r\nEND>";
    collection.today = today;
    collection.hours = std::move(hours);
    return collection;
}

std::int64_t FillTenYears(CountArchive& archive) {
    std::int64_t rows = 0;
    for (int year = kFirstYear; year < kFirstYear + kYears; ++year) {
        const int days = YearLength(year);
        std::int64_t run = 0;
        Check(archive.beginRun(0, run));
        for (char unit = 'a'; unit <= 'p'; ++unit) {
            UnitCollection collection =
                Collection(unit, Today{year, days - 1}, LatestHours(unit, days - 1, days * 24));
            rows += static_cast<std::int64_t>(collection.hours.size());
            Check(archive.saveUnit(run, collection));
        }
        Check(archive.endRun(run, 0, "abcdefghijklmnop", ""));
    }
    return rows;
}

} // namespace valdex::bench
