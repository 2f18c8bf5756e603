// A day's hour bars: one bar per start instant in time order on days of 23, 24 and 25 hours,
// labels that tell a repeated hour apart, one unit or all summed, the correction's marks, store
// hours, bad hours, and the hover texts.
#include "day_shapes.h"
#include "reports/day_series.h"

#include <climits>
#include <gtest/gtest.h>

namespace valdex::test {
namespace {

constexpr HourMarks kPlain{};
// The three values in order are the marks for zero-filled, merged and gap-filled, the kinds of
// work the correction does. The outage mark is a field of its own and can be set together with one
// of them.
constexpr HourMarks kZeroFilled{true, false, false};
constexpr HourMarks kMerged{false, true, false};
constexpr HourMarks kGapFilled{false, false, true};
constexpr HourMarks kOutage{.outage = true};

// Unit `unit` counting 1, 2, 3, ... in the given hours.
std::vector<ArchivedHour> Counting(char unit, const std::vector<LocalHourStart>& hours) {
    // Each row gets a different count, so a row that is dropped, doubled or put into the wrong bar
    // shows up in the compared counts.
    std::vector<ArchivedHour> rows;
    for (std::size_t i = 0; i < hours.size(); ++i)
        rows.push_back(Row(unit, hours[i], static_cast<int>(i) + 1));
    return rows;
}

// Takes one field from each bar in bar order, as the two functions below do, so that one
// comparison checks the number of bars, their order and their values.
std::vector<std::string> Labels(const DaySeries& series) {
    std::vector<std::string> labels;
    for (const HourBar& bar : series.hours)
        labels.push_back(bar.label);
    return labels;
}

// Kept as long long, like the bar's count, because the sum over several units can go beyond an
// int.
std::vector<long long> Counts(const DaySeries& series) {
    std::vector<long long> counts;
    for (const HourBar& bar : series.hours)
        counts.push_back(bar.count);
    return counts;
}

// Tells a bar with an archived 0 from a bar with no row, which the counts alone cannot do.
std::vector<bool> Archived(const DaySeries& series) {
    std::vector<bool> archived;
    for (const HourBar& bar : series.hours)
        archived.push_back(bar.archived);
    return archived;
}

// "00:00", "01:00", ... (with ":30", "01:30", "02:30", ...) for the local hours from `first` to
// `last`, both included. Built by appending: GCC 12 at -O3 takes `"0" + std::to_string(...)` for
// an overlapping copy (a false -Wrestrict).
std::vector<std::string> HourLabels(int first, int last, const char* minutes = ":00") {
    std::vector<std::string> labels;
    for (int hour = first; hour <= last; ++hour) {
        std::string label(hour < 10 ? "0" : "");
        label += std::to_string(hour);
        label += minutes;
        labels.push_back(label);
    }
    return labels;
}

// Joins the parts in the order given, so that a day's labels can be written as regular runs around
// the hours of a clock change.
std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The counts that Counting() gives to a day of `last` hours.
std::vector<long long> OneTo(long long last) {
    std::vector<long long> counts;
    for (long long count = 1; count <= last; ++count)
        counts.push_back(count);
    return counts;
}

TEST(DayBarsTest, OneBarPerStartInstantInTimeOrderLabelledByItsLocalStart) {
    // A unit of 0 asks for all units summed, a letter for that unit alone.
    struct Case {
        const char* name;
        std::vector<ArchivedHour> rows;
        std::vector<LocalHourStart> dateHours;
        char unit;
        std::vector<std::string> labels;
        std::vector<long long> counts;
        std::vector<bool> archived;
    };
    // Two hours before the change, the two 02:00s and the 21 hours from 03:00 make 25 labels. Only
    // the repeated hour carries its offset.
    const std::vector<std::string> autumnLabels =
        Concat({HourLabels(0, 1), {"02:00 +02:00", "02:00 +01:00"}, HourLabels(3, 23)});
    // Unit a counts 10 and unit b 1 in the first 02:00, a 20 and b 2 in the second.
    const std::vector<LocalHourStart> autumn = BerlinAutumnDay();
    // The rows come unit by unit and not in time order, so the bars have to be put in order and
    // summed by start instant: 10 + 1 and 20 + 2.
    const std::vector<ArchivedHour> repeatedHour = {Row('a', autumn[2], 10),
                                                    Row('a', autumn[3], 20), Row('b', autumn[2], 1),
                                                    Row('b', autumn[3], 2)};
    std::vector<long long> repeatedSum(25, 0);
    repeatedSum[2] = 11;
    repeatedSum[3] = 22;
    std::vector<bool> repeatedArchived(25, false);
    repeatedArchived[2] = repeatedArchived[3] = true;
    // In spring 02:00 is simply absent, and no label needs an offset. After the 30-minute change
    // the unit's hours are 00:00 and 01:00, then 01:30 to 23:30, 25 in all; they take the place of
    // the date's whole hours they overlap. In the last case b's rows are left out, but the day
    // still has its 24 bars, all empty.
    const Case cases[] = {
        {"a 24-hour day", Counting('a', PlainDay()), PlainDay(), 'a', HourLabels(0, 23), OneTo(24),
         std::vector<bool>(24, true)},
        {"the 25-hour autumn day", Counting('a', autumn), autumn, 'a', autumnLabels, OneTo(25),
         std::vector<bool>(25, true)},
        {"the 23-hour spring day", Counting('a', BerlinSpringDay()), BerlinSpringDay(), 'a',
         Concat({HourLabels(0, 1), HourLabels(3, 23)}), OneTo(23), std::vector<bool>(23, true)},
        {"all units summed across the repeated hour", repeatedHour, autumn, 0, autumnLabels,
         repeatedSum, repeatedArchived},
        {"an empty 25-hour day",
         {},
         autumn,
         0,
         autumnLabels,
         std::vector<long long>(25, 0),
         std::vector<bool>(25, false)},
        {"a unit's hours starting at half past after a 30-minute change",
         Counting('a', LordHoweUnitHours()), LordHoweAutumnDay(), 'a',
         Concat({HourLabels(0, 1), HourLabels(1, 23, ":30")}), OneTo(25),
         std::vector<bool>(25, true)},
        {"only another unit's rows", Counting('b', PlainDay()), PlainDay(), 'a', HourLabels(0, 23),
         std::vector<long long>(24, 0), std::vector<bool>(24, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DaySeries series = DayBars(c.rows, c.dateHours, c.unit, 8, 21);
        EXPECT_EQ(Labels(series), c.labels);
        EXPECT_EQ(Counts(series), c.counts);
        EXPECT_EQ(Archived(series), c.archived);
        // Strictly rising starts rule out both a wrong order and two bars for one instant.
        for (std::size_t i = 1; i < series.hours.size(); ++i)
            EXPECT_LT(series.hours[i - 1].start, series.hours[i].start) << "bar " << i;
    }
}

TEST(DayBarsTest, TheTwoBarsOfARepeatedHourKeepTheirStartsAndOffsets) {
    const std::vector<LocalHourStart> autumn = BerlinAutumnDay();
    // Only the second 02:00 has a row, so the first bar gets its hour, start and offset from the
    // date's hours alone.
    const DaySeries series = DayBars({Row('a', autumn[3], 7)}, autumn, 0, 8, 21);
    ASSERT_EQ(series.hours.size(), 25u);
    const HourBar& first = series.hours[2];
    const HourBar& second = series.hours[3];
    EXPECT_EQ(first.hour, 2);
    // 00:00 UTC with an offset of 120 minutes and 01:00 UTC with 60 are both 02:00 in Berlin, one
    // hour apart.
    EXPECT_EQ(first.start, UtcAt(2026, 10, 25, 0));
    EXPECT_EQ(first.utcOffsetMinutes, 120);
    EXPECT_FALSE(first.archived);
    EXPECT_EQ(second.hour, 2);
    EXPECT_EQ(second.start, UtcAt(2026, 10, 25, 1));
    EXPECT_EQ(second.utcOffsetMinutes, 60);
    EXPECT_EQ(second.count, 7);
}

// The date's hours that no archived hour overlaps are bars of their own, nothing archived; an
// hour that a unit's half-past hour overlaps is not.
TEST(DayBarsTest, HoursNoRowCoversAreEmptyBars) {
    struct Case {
        const char* name;
        std::vector<ArchivedHour> rows;
        std::vector<LocalHourStart> dateHours;
        std::vector<std::string> labels;
        std::vector<bool> archived;
    };
    const std::vector<LocalHourStart> plain = PlainDay();
    const std::vector<LocalHourStart> unitHours = LordHoweUnitHours();
    std::vector<bool> morning(24, false);
    morning[8] = morning[9] = true;
    std::vector<bool> lordHowe(24, false);
    // The eight rows are bars 2 to 9, after the empty 00:00 and 01:00. The 01:00 hour stays
    // because it ends at the very instant the first row starts. After the rows come the 14 empty
    // bars from 10:00 to 23:00, 24 in all.
    for (std::size_t i = 2; i < 10; ++i)
        lordHowe[i] = true;
    const Case cases[] = {
        {"a day collected in part",
         {Row('a', plain[8], 1), Row('a', plain[9], 2)},
         plain,
         HourLabels(0, 23),
         morning},
        // Rows from 01:30 to 08:30: the date's 02:00 to 09:00 lie within them.
        {"half-past hours among whole ones",
         Counting('a', {unitHours.begin() + 2, unitHours.begin() + 10}), LordHoweAutumnDay(),
         Concat({HourLabels(0, 1), HourLabels(1, 8, ":30"), HourLabels(10, 23)}), lordHowe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DaySeries series = DayBars(c.rows, c.dateHours, 0, 8, 21);
        EXPECT_EQ(Labels(series), c.labels);
        EXPECT_EQ(Archived(series), c.archived);
    }
}

TEST(DayBarsTest, SumsEveryUnitOrTakesOnlyTheChosenOne) {
    // Two units on one day: hour 8 both plain, hour 9 only b merged, hour 10 a zero-filled and
    // b plain, hour 11 only a gap-filled, hour 23 only b; nothing for the other hours.
    const std::vector<LocalHourStart> day = PlainDay();
    const std::vector<ArchivedHour> rows = {
        Row('a', day[8], 10), Row('a', day[10], 0, kZeroFilled), Row('a', day[11], 0, kGapFilled),
        Row('b', day[8], 5),  Row('b', day[9], 7, kMerged),      Row('b', day[10], 4),
        Row('b', day[23], 2),
    };
    // The flags belong to the bar, not to a single row: with unit 0 they combine what the units
    // hold for that hour.
    struct Case {
        char unit;
        int hour;
        long long count;
        bool filled;
        bool archived;
    };
    // One filled row is enough to mark the sum: hour 10 is filled for all units because of a's 0,
    // though its count of 4 is b's plain one, and is not filled for b alone. Hour 11 shows that a
    // filled 0 is archived, hour 12 that no row is not. Unit c has no rows at all and still gets
    // its bars.
    const Case cases[] = {
        {0, 8, 15, false, true},    {0, 9, 7, true, true},     {0, 10, 4, true, true},
        {0, 11, 0, true, true},     {0, 23, 2, false, true},   {0, 0, 0, false, false},
        {0, 12, 0, false, false},   {'a', 8, 10, false, true}, {'a', 9, 0, false, false},
        {'a', 10, 0, true, true},   {'a', 11, 0, true, true},  {'a', 23, 0, false, false},
        {'b', 8, 5, false, true},   {'b', 9, 7, true, true},   {'b', 10, 4, false, true},
        {'b', 11, 0, false, false}, {'b', 23, 2, false, true}, {'c', 8, 0, false, false},
    };
    for (const Case& c : cases) {
        // Unit 0 is printed as a star, since a zero character would not show in the message.
        SCOPED_TRACE(testing::Message()
                     << "unit " << (c.unit == 0 ? '*' : c.unit) << " hour " << c.hour);
        const DaySeries series = DayBars(rows, day, c.unit, 8, 21);
        ASSERT_EQ(series.hours.size(), 24u);
        const HourBar& bar = series.hours.at(static_cast<std::size_t>(c.hour));
        EXPECT_EQ(bar.hour, c.hour);
        EXPECT_EQ(bar.count, c.count);
        EXPECT_EQ(bar.filled, c.filled);
        EXPECT_EQ(bar.archived, c.archived);
    }
}

// A unit's first collection archived its power-out mark 255 as a count, drawn as 255 visitors
// counted at 07:00. Now an hour with a power outage is a kind of its own, whatever the correction
// did to its count, and a bar of several doors is one when any of them is.
TEST(DayBarsTest, AnOutageHourIsItsOwnKind) {
    const std::vector<LocalHourStart> day = PlainDay();
    // Hours 12 and 13 carry a mark of the correction and the outage mark together, to show which
    // of the two decides the kind.
    const std::vector<ArchivedHour> rows = {
        Row('a', day[7], 0, kOutage),
        Row('b', day[7], 5),
        Row('a', day[12], 14, {.merged = true, .outage = true}),
        Row('a', day[13], 0, {.zeroFilled = true, .outage = true}),
        Row('a', day[14], 0, kZeroFilled),
    };
    struct Case {
        char unit;
        int hour;
        long long count;
        HourKind kind;
    };
    // At hour 7 unit b alone is a plain 5; summed with a's outage row the bar keeps the 5 but
    // becomes an outage. Hour 14 is filled only and hour 15 has no row, so the other two kinds are
    // still told apart.
    const Case cases[] = {
        {'a', 7, 0, HourKind::Outage},  {'b', 7, 5, HourKind::Counted},
        {0, 7, 5, HourKind::Outage},    {'a', 12, 14, HourKind::Outage},
        {'a', 13, 0, HourKind::Outage}, {'a', 14, 0, HourKind::Filled},
        {'a', 15, 0, HourKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "unit " << (c.unit == 0 ? '*' : c.unit) << " hour " << c.hour);
        const HourBar& bar =
            DayBars(rows, day, c.unit, 8, 21).hours.at(static_cast<std::size_t>(c.hour));
        EXPECT_EQ(bar.count, c.count);
        EXPECT_EQ(KindOf(bar), c.kind);
    }
}

TEST(DayBarsTest, SumsBeyondTheRangeOfOneUnitsCount) {
    const std::vector<LocalHourStart> day = PlainDay();
    std::vector<ArchivedHour> rows;
    // The 16 units from a to p each count 2147483647, which makes 34359738352, far beyond an int.
    // The expected value is multiplied as long long for the same reason.
    for (char unit = 'a'; unit <= 'p'; ++unit)
        rows.push_back(Row(unit, day[12], INT_MAX));
    EXPECT_EQ(DayBars(rows, day, 0, 8, 21).hours.at(12).count, 16LL * INT_MAX);
}

TEST(DayBarsTest, MarksStoreHoursByTheLocalHourFromStartIncludedToEndExcluded) {
    struct Case {
        const char* day;
        std::vector<LocalHourStart> dateHours;
        int start;
        int end;
        std::vector<int> storeHours; // the local hours of the flagged bars, in order
    };
    // The end is excluded, so 8 to 21 stops at 20 and equal bounds give nothing. Reversed bounds
    // do not wrap past midnight, and hours from 24 on match no bar. Going by the local hour, 1 to
    // 3 takes both 02:00s of the autumn day, 1 to 4 has no 2 on the spring day, and 1 to 2 takes
    // both 01:00 and 01:30 after the 30-minute change.
    const Case cases[] = {
        {"24 hours", PlainDay(), 8, 21, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"24 hours", PlainDay(), 0, 1, {0}},
        {"24 hours", PlainDay(), 23, 24, {23}},
        {"24 hours", PlainDay(), 9, 9, {}},
        {"24 hours", PlainDay(), 21, 8, {}},
        {"24 hours", PlainDay(), 24, 30, {}},
        {"25 hours", BerlinAutumnDay(), 1, 3, {1, 2, 2}},
        {"23 hours", BerlinSpringDay(), 1, 4, {1, 3}},
        {"half past", LordHoweUnitHours(), 1, 2, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.day << " " << c.start << ".." << c.end);
        // A row for each hour makes the bars follow the case's own list, the half-past hours
        // included.
        std::vector<ArchivedHour> rows;
        for (const LocalHourStart& hour : c.dateHours)
            rows.push_back(Row('a', hour, 1));
        std::vector<int> flagged;
        for (const HourBar& bar : DayBars(rows, c.dateHours, 0, c.start, c.end).hours) {
            if (bar.storeHour)
                flagged.push_back(bar.hour);
        }
        EXPECT_EQ(flagged, c.storeHours);
    }
}

TEST(DayBarsTest, IgnoresRowsWhoseHourIsNotOfTheDay) {
    const std::vector<LocalHourStart> day = PlainDay();
    std::vector<ArchivedHour> rows;
    for (const int badHour : {-1, 24, INT_MIN, INT_MAX}) {
        // The row keeps the valid start of 05:00 and only its hour is wrong. It must be dropped
        // because of the hour, and not counted in bar 5 by its start.
        ArchivedHour row = Row('a', day[5], 100, kMerged);
        row.hour = badHour;
        rows.push_back(row);
    }
    // The first and last hours of the day lie right beside the refused -1 and 24, and must still
    // count.
    rows.push_back(Row('a', day[0], 1));
    rows.push_back(Row('b', day[23], 2));
    const DaySeries series = DayBars(rows, day, 0, 8, 21);
    std::vector<long long> counts(24, 0);
    counts[0] = 1;
    counts[23] = 2;
    EXPECT_EQ(Counts(series), counts);
    // The dropped rows were marked as merged, so a filled bar would show that a mark got through
    // without its count.
    for (const HourBar& bar : series.hours)
        EXPECT_FALSE(bar.filled) << bar.label;
}

TEST(HourTipTest, TheBarsLabelThenWhatItHolds) {
    const std::vector<LocalHourStart> autumn = BerlinAutumnDay();
    // After the repeated hour a bar's index is one more than its local hour: index 14 is 13:00.
    const DaySeries series =
        DayBars({Row('a', autumn[3], 0, kGapFilled), Row('a', autumn[14], 123)}, autumn, 0, 8, 21);
    ASSERT_EQ(series.hours.size(), 25u);
    EXPECT_EQ(HourTip(series.hours[2]), "02:00 +02:00  nothing archived");
    // A gap-filled 0 is named as filled, while the bar before it, with no row, has nothing
    // archived. Both counts are 0.
    EXPECT_EQ(HourTip(series.hours[3]), "02:00 +01:00  0 filled by the correction");
    EXPECT_EQ(HourTip(series.hours[14]), "13:00  123 counted");
    const std::vector<LocalHourStart> day = PlainDay();
    const DaySeries outages = DayBars(
        {Row('a', day[7], 0, kOutage), Row('a', day[12], 14, {.merged = true, .outage = true})},
        day, 0, 8, 21);
    EXPECT_EQ(HourTip(outages.hours[7]), "07:00  power outage, 0 counted");
    // The outage is named first, and the rest of the text still tells whether the count was filled
    // or counted.
    EXPECT_EQ(HourTip(outages.hours[12]), "12:00  power outage, 14 filled by the correction");
}

TEST(LocalStartTextTest, LocalDateAndTimeWithTheOffset) {
    struct Case {
        CalTime start;
        int offsetMinutes;
        const char* text;
    };
    // The offset is added to the UTC start before the date is taken, so the date can move either
    // way: 22:00 on 24 October plus 120 minutes is midnight on the 25th, and 03:00 on 6 May minus
    // 210 minutes is 23:30 on the 5th. Offsets are written in hours and minutes with a sign, 630
    // as +10:30 and zero as +00:00.
    const Case cases[] = {
        {UtcAt(2026, 10, 25, 0), 120, "2026-10-25T02:00+02:00"},
        {UtcAt(2026, 10, 25, 1), 60, "2026-10-25T02:00+01:00"},
        {UtcAt(2026, 10, 24, 22), 120, "2026-10-25T00:00+02:00"},
        {UtcAt(2026, 4, 4, 15), 630, "2026-04-05T01:30+10:30"},
        {UtcAt(2026, 5, 6, 3), -210, "2026-05-05T23:30-03:30"},
        {UtcAt(2026, 5, 6, 3), 0, "2026-05-06T03:00+00:00"},
    };
    for (const Case& c : cases) {
        // Only the start and the offset are set. The text has to come from these two, without the
        // bar's hour or label.
        HourBar bar;
        bar.start = c.start;
        bar.utcOffsetMinutes = c.offsetMinutes;
        EXPECT_EQ(LocalStartText(bar), c.text);
    }
}

} // namespace
} // namespace valdex::test
