// The reports window over a small archive: the figures each view draws, the units table, the
// CSV it exports, what it remembers, and that it only reads.
#include "report_fixture.h"
#include "report_window/day_view.h"
#include "report_window/period_view.h"
#include "report_window/units_view.h"
#include "reports/report_csv.h"
#include "tests/support/time_zone_scope.h"

#include <QAreaSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QTabWidget>

namespace valdex::test {
namespace {

// Returns the first series of the wanted type in the chart's own order, or nullptr when the chart
// has none. A chart that holds several series of one type, such as the two marks of the Day view
// or the two lines of the Period view, has to be searched by name or walked instead.
template <typename Series>
Series* SeriesOf(QChart* chart) {
    for (QAbstractSeries* series : chart->series()) {
        if (auto* found = qobject_cast<Series*>(series))
            return found;
    }
    return nullptr;
}

// Copies the points into a std::vector, so that a test can compare them in one step with a list it
// writes out. The series is dereferenced at once and must not be null.
std::vector<QPointF> PointsOf(const QXYSeries* series) {
    const QList<QPointF> points = series->points();
    return {points.begin(), points.end()};
}

// The index of a value is the position of its bar on the axis, so comparing the whole vector also
// checks how many bars the set has.
std::vector<qreal> ValuesOf(const QBarSet* set) {
    std::vector<qreal> values;
    values.reserve(static_cast<std::size_t>(set->count()));
    for (int i = 0; i < set->count(); ++i)
        values.push_back(set->at(i));
    return values;
}

using DayViewTest = ReportFixture;

// Unit 0 asks for all doors. The expected sums come from the fixture's rows of units a and b; unit
// c adds only zeros and changes no figure.
TEST_F(DayViewTest, AllDoorsSumsTheUnitsAndKeepsFilledAndOutageHoursApart) {
    DayView& day = window().dayView();
    day.showDay("2024-05-06", 0);

    QStackedBarSeries* bars = SeriesOf<QStackedBarSeries>(day.chart());
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 3);
    std::vector<qreal> counted(24, 0);
    std::vector<qreal> filled(24, 0);
    // Hour 8 is a's 10 + 8 plus b's 5. Hour 11 is a's 10 + 11 alone, since b has no row there.
    counted[8] = 23;
    counted[11] = 21;
    // A bar goes into one set as a whole: b's merged 7 makes hour 12 a filled one, so a's plain 22
    // is drawn there with it, as 29.
    filled[12] = 29;
    for (int hour = 13; hour < 21; ++hour)
        counted[static_cast<std::size_t>(hour)] = 10 + hour;
    EXPECT_EQ(ValuesOf(bars->barSets()[0]), counted);
    EXPECT_EQ(ValuesOf(bars->barSets()[1]), filled);
    EXPECT_EQ(bars->barSets()[2]->label().toStdString(), "Power outage");
    // The fixture's only outage hour holds a count of 0, so the outage set has its legend entry
    // but no bar with a height.
    EXPECT_EQ(ValuesOf(bars->barSets()[2]), std::vector<qreal>(24, 0));
    // Every filled and every outage hour is marked, a zero one too, where its bar would not show.
    std::vector<std::vector<QPointF>> marks;
    // Collected in the chart's order, which the expectation below relies on: first the marks of
    // the filled hours, then those of the outage hours. Each mark sits at the top of its bar, at
    // 29 for hour 12 and on the axis for hours 9, 10 and 7.
    for (QAbstractSeries* series : day.chart()->series()) {
        if (auto* scatter = qobject_cast<QScatterSeries*>(series))
            marks.push_back(PointsOf(scatter));
    }
    EXPECT_EQ(marks, (std::vector<std::vector<QPointF>>{
                         {QPointF(9, 0), QPointF(10, 0), QPointF(12, 29)}, {QPointF(7, 0)}}));
    // The title gives the day's total: 23 + 21 + 29 for hours 8, 11 and 12, and 212 for hours 13
    // to 20 (23 + 24 + ... + 30).
    EXPECT_NE(day.chart()->title().indexOf(QStringLiteral("285")), -1)
        << day.chart()->title().toStdString();
}

TEST_F(DayViewTest, StoreHoursAreShadedFromOpeningToClosing) {
    DayView& day = window().dayView();
    day.showDay("2024-05-06", 'a');
    QAreaSeries* store = SeriesOf<QAreaSeries>(day.chart());
    ASSERT_NE(store, nullptr);
    // A bar is centred on its index and reaches half a unit to each side. Store hours 8 to 21, the
    // end excluded, therefore shade from 7.5, the left edge of bar 8, to 20.5, the right edge of
    // bar 20.
    const std::vector<QPointF> upper = PointsOf(store->upperSeries());
    ASSERT_EQ(upper.size(), 2u);
    EXPECT_EQ(upper[0].x(), 7.5);
    EXPECT_EQ(upper[1].x(), 20.5);
    // Unit a's highest bar is 10 + 20 = 30 at hour 20, and the shade must be at least as tall.
    EXPECT_GE(upper[0].y(), 30);
}

TEST_F(DayViewTest, OneDoorAndTheHoverTexts) {
    DayView& day = window().dayView();
    day.showDay("2024-05-06", 'b');
    // Unit b has rows for hours 8 and 12 only. Hour 13 still has a bar with count 0, and only the
    // hover text tells it from an hour that counted 0.
    const DaySeries& series = day.series();
    EXPECT_EQ(series.hours[8].count, 5);
    EXPECT_EQ(series.hours[12].count, 7);
    EXPECT_TRUE(series.hours[12].filled);
    EXPECT_EQ(series.hours[13].count, 0);
    EXPECT_EQ(day.tipFor(8).toStdString(), "08:00  5 counted");
    EXPECT_EQ(day.tipFor(12).toStdString(), "12:00  7 filled by the correction");
    EXPECT_EQ(day.tipFor(13).toStdString(), "13:00  nothing archived");
    // A day of 24 bars ends at index 23; an index past the last bar gives an empty text, not an
    // error.
    EXPECT_EQ(day.tipFor(24).toStdString(), "");
    day.showDay("2024-05-06", 'a');
    EXPECT_EQ(day.tipFor(7).toStdString(), "07:00  power outage, 0 counted");
}

// Unit c has a row of 0 for each store hour and none outside them, so a bar is archived exactly
// when it is a store hour. The zeros are plain counts: none may pass for filled or missing.
TEST_F(DayViewTest, DeadSensorDayIsAFlatRowOfCountedZeros) {
    DayView& day = window().dayView();
    day.showDay("2024-05-06", 'c');
    for (const HourBar& bar : day.series().hours) {
        EXPECT_EQ(bar.count, 0) << bar.hour;
        EXPECT_EQ(bar.archived, bar.storeHour) << bar.hour;
        EXPECT_FALSE(bar.filled) << bar.hour;
    }
}

// A day of a clock change draws a bar for each of its hours, the axis labelled with every third
// bar's label and the store hours shaded over the bars of those local hours.
TEST_F(DayViewTest, ADayOfAClockChangeDrawsABarForEachOfItsHours) {
    // The opens and closes are positions on the axis, counted in bars, and not local hours: the
    // two differ after a clock change.
    struct Case {
        const char* date;
        int bars;
        QStringList axisLabels;
        qreal opens;
        qreal closes;
    };
    // In October bar 3 is the second 02:00, so the labels go on with 05:00 at bar 6, and 08:00 is
    // bar 9, shaded from 8.5. In March there is no 02:00: bar 3 is 04:00 and 08:00 is bar 7,
    // shaded from 6.5. The plain day in May shows the same figures without a shift.
    const Case cases[] = {
        {"2026-10-25",
         25,
         {"00:00", "02:00 +01:00", "05:00", "08:00", "11:00", "14:00", "17:00", "20:00", "23:00"},
         8.5,
         21.5},
        {"2026-03-29",
         23,
         {"00:00", "04:00", "07:00", "10:00", "13:00", "16:00", "19:00", "22:00"},
         6.5,
         19.5},
        {"2026-05-06",
         24,
         {"00:00", "03:00", "06:00", "09:00", "12:00", "15:00", "18:00", "21:00"},
         7.5,
         20.5},
    };
    // Set before window() first builds the window, so that the dates below are divided into hours
    // by Berlin's rules, whatever zone the machine is in.
    const TimeZoneScope zone("Europe/Berlin");
    DayView& day = window().dayView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        day.showDay(c.date, 0);
        QStackedBarSeries* bars = SeriesOf<QStackedBarSeries>(day.chart());
        ASSERT_NE(bars, nullptr);
        EXPECT_EQ(bars->barSets()[0]->count(), c.bars);
        EXPECT_EQ(bars->barSets()[1]->count(), c.bars);
        const QList<QAbstractAxis*> axes = day.chart()->axes(Qt::Horizontal);
        // The same view shows one case after the other, so a single axis also proves that a new
        // day replaces the axis of the day before.
        ASSERT_EQ(axes.size(), 1);
        auto* axis = qobject_cast<QCategoryAxis*>(axes.front());
        ASSERT_NE(axis, nullptr);
        // Half a bar of room on each side of the first and last centres: for 25 bars the axis runs
        // from -0.5 to 24.5.
        EXPECT_EQ(axis->min(), -0.5);
        EXPECT_EQ(axis->max(), c.bars - 0.5);
        EXPECT_EQ(axis->categoriesLabels(), c.axisLabels);
        const std::vector<QPointF> upper =
            PointsOf(SeriesOf<QAreaSeries>(day.chart())->upperSeries());
        ASSERT_EQ(upper.size(), 2u);
        EXPECT_EQ(upper[0].x(), c.opens);
        EXPECT_EQ(upper[1].x(), c.closes);
    }
    // Shown again because the loop ended on another date. The bars are 0 to 24, so 2 and 3 are the
    // two 02:00s, told apart by their offsets, and 25 is past the end.
    day.showDay("2026-10-25", 0);
    EXPECT_EQ(day.tipFor(2).toStdString(), "02:00 +02:00  nothing archived");
    EXPECT_EQ(day.tipFor(3).toStdString(), "02:00 +01:00  nothing archived");
    EXPECT_EQ(day.tipFor(25).toStdString(), "");
}

// Unit a's clock was set in summer time (+02:00) and unit b's in winter time (+01:00), so a's
// hours labelled 02:00 and 03:00 are the two local 02:00s of 25 October 2026 in Berlin, and b's
// 02:00 the second of them. All doors sum the rows that started at one instant; the period's
// total of the day counts every hour once.
TEST_F(DayViewTest, TheRepeatedHourOfAnAutumnDayIsTwoBarsSummedByInstant) {
    const TimeZoneScope zone("Europe/Berlin");
    // Days of the year count from 0, as kMay6 does: 25 October 2026 is the 298th day of its year.
    constexpr int kOctober25 = 297;
    // A second writer adds to the archive that SetUp filled. It is closed before window() is first
    // called, so the window is built over the new rows.
    CountArchive writer;
    ASSERT_TRUE(writer.open("counts.sqlite").ok);
    // The fixture's save() sets no frame offset and takes its today from 2024, so these rows need
    // a helper of their own. The offset is the one the unit's hour labels are counted in, in
    // seconds east of UTC.
    const auto saveInFrame = [&writer](char unit, int frameOffsetSeconds,
                                       std::vector<WrittenHour> hours) {
        std::int64_t run = 0;
        ASSERT_TRUE(writer.beginRun(At(10, 2), run).ok);
        UnitCollection collection;
        collection.unit = unit;
        collection.outcome = {UnitResult::Saved};
        // A written hour has a day but no year. The year 2026 comes in here, with the day after
        // the rows as today.
        collection.today = Today{2026, kOctober25 + 1};
        collection.frameOffsetSeconds = frameOffsetSeconds;
        collection.hours = std::move(hours);
        const ArchiveResult saved = writer.saveUnit(run, collection);
        ASSERT_TRUE(saved.ok) << saved.reason;
    };
    // Taking off the two hours of +02:00, a's labels 1 to 4 start at 23:00, 00:00, 01:00 and 02:00
    // UTC: Berlin's 01:00, first 02:00, second 02:00 and 03:00, which are bars 1 to 4.
    saveInFrame('a', 7200,
                {{kOctober25, 1, 4, {}},
                 {kOctober25, 2, 10, {}},
                 {kOctober25, 3, 20, {}},
                 {kOctober25, 4, 30, {}}});
    // Taking off one hour, b's labels 2 and 3 start at 01:00 and 02:00 UTC, the same instants as
    // a's labels 3 and 4.
    saveInFrame('b', 3600, {{kOctober25, 2, 1, {}}, {kOctober25, 3, 2, kMerged}});
    writer.close();

    DayView& day = window().dayView();
    day.showDay("2026-10-25", 0);
    QStackedBarSeries* bars = SeriesOf<QStackedBarSeries>(day.chart());
    ASSERT_NE(bars, nullptr);
    std::vector<qreal> counted(25, 0);
    std::vector<qreal> filled(25, 0);
    counted[1] = 4;
    counted[2] = 10;
    // a's 20 and b's 1 share bar 3. Matching the rows by their hour label would add b's 1 to a's
    // 10 in bar 2 instead.
    counted[3] = 21;
    // a's 30 and b's merged 2, filled as a whole because one of its rows is.
    filled[4] = 32;
    EXPECT_EQ(ValuesOf(bars->barSets()[0]), counted);
    EXPECT_EQ(ValuesOf(bars->barSets()[1]), filled);
    EXPECT_EQ(day.tipFor(2).toStdString(), "02:00 +02:00  10 counted");
    EXPECT_EQ(day.tipFor(3).toStdString(), "02:00 +01:00  21 counted");
    const std::string csv = day.csv();
    // The line break at the front ties the match to the start of a row, and the three rows must
    // follow each other directly. The hour column is 2 in both of the first two, so only the label
    // and the start with its offset tell them apart.
    EXPECT_NE(csv.find("\r\n2026-10-25,all,2,10,counted,0,02:00 +02:00,2026-10-25T02:00+02:00\r\n"
                       "2026-10-25,all,2,21,counted,0,02:00 +01:00,2026-10-25T02:00+01:00\r\n"
                       "2026-10-25,all,3,32,filled,0,03:00,2026-10-25T03:00+01:00\r\n"),
              std::string::npos)
        << csv;
    // The day's total in a period counts each of the 25 hours once.
    window().periodView().showPeriod("2026-10-25", "2026-10-25", 0, Comparison::None);
    ASSERT_EQ(window().periodView().series().days.size(), 1u);
    // 4 + 10 + 21 + 32, the same four bars as in the Day view.
    EXPECT_EQ(window().periodView().series().days[0].count, 67);
}

TEST_F(DayViewTest, StartsOnTheLastArchivedDate) {
    // No showDay() comes first, so this is the view's own choice: the newest archived date,
    // although today is 2024-05-10, and all doors. The header line and its line end take the first
    // 50 characters; a change to the header moves this position.
    EXPECT_EQ(window().dayView().csv().substr(50, 15), "2024-05-06,all,");
}

using PeriodViewTest = ReportFixture;

// 2024-05-06 is partial (unit b archived two of its store hours): it has a set of its own and
// no week average, where it averaged as a whole day of 285 before.
TEST_F(PeriodViewTest, WeekdaysInTheirOwnSetsWithTheWeekAverageAndLastWeekLaidOver) {
    PeriodView& period = window().periodView();
    // The period runs from a Monday to the Monday after it, eight days, so that a weekday's number
    // is also the index of its bar in the first week.
    period.showPeriod("2024-04-29", "2024-05-06", 0, Comparison::LastWeek);

    QStackedBarSeries* bars = SeriesOf<QStackedBarSeries>(period.chart());
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 8);
    for (int weekday = 0; weekday < 7; ++weekday) {
        // Each weekday's set spans the whole period and is zero on the other days. Only unit a has
        // rows from 2024-04-29 to 2024-05-05, 100 a day; units b and c hold nothing there, which
        // does not make those days partial.
        std::vector<qreal> expected(8, 0);
        expected[static_cast<std::size_t>(weekday)] = 100;
        EXPECT_EQ(bars->barSets()[weekday]->label().toStdString(), WeekdayName(weekday));
        EXPECT_EQ(ValuesOf(bars->barSets()[weekday]), expected) << weekday;
    }
    std::vector<qreal> partial(8, 0);
    partial[7] = 285; // 2024-05-06, a Monday: every unit of the day
    EXPECT_EQ(bars->barSets()[7]->label().toStdString(), "Partial day");
    EXPECT_EQ(ValuesOf(bars->barSets()[7]), partial);
    EXPECT_TRUE(period.series().days.back().partial);
    QLineSeries* average = nullptr;
    QLineSeries* compared = nullptr;
    // Both overlays are line series, so they are told apart by name.
    for (QAbstractSeries* series : period.chart()->series()) {
        if (series->name() == QStringLiteral("Weekly average"))
            average = qobject_cast<QLineSeries*>(series);
        if (series->name() == QStringLiteral("Last week"))
            compared = qobject_cast<QLineSeries*>(series);
    }
    ASSERT_NE(average, nullptr);
    ASSERT_NE(compared, nullptr);
    // The first week averages 700 / 7 = 100, drawn from the left edge of bar 0 to the right edge
    // of bar 6. The second week has only its partial Monday and gets no line.
    EXPECT_EQ(PointsOf(average), (std::vector<QPointF>{{-0.5, 100}, {6.5, 100}}));
    std::vector<QPointF> lastWeek;
    lastWeek.reserve(8);
    // Each day is compared with the one seven days before: 2024-04-22 to 2024-04-28 give 50 each,
    // and the last bar, 2024-05-06, is laid against the 100 of 2024-04-29.
    for (int i = 0; i < 7; ++i)
        lastWeek.emplace_back(i, 50);
    lastWeek.emplace_back(7, 100);
    EXPECT_EQ(PointsOf(compared), lastWeek);
}

TEST_F(PeriodViewTest, AnOverlongOrReversedPeriodIsRefusedWithAReason) {
    PeriodView& period = window().periodView();
    // The first pair ends a day before it starts; the second spans 491 days, beyond the limit of
    // 366. Both leave a series of a single day, so a refused span is never drawn.
    for (const auto& [from, to] :
         {std::pair{"2024-05-06", "2024-05-05"}, std::pair{"2023-01-01", "2024-05-05"}}) {
        period.showPeriod(from, to, 0, Comparison::None);
        EXPECT_EQ(period.series().days.size(), 1u) << from;
        bool told = false;
        // The reason may stand in any label of the view, but its wording must match exactly.
        for (const QLabel* label : period.findChildren<QLabel*>())
            told = told || label->text() == QStringLiteral("Choose a period of 1 to 366 days.");
        EXPECT_TRUE(told) << from;
    }
}

using UnitsViewTest = ReportFixture;

TEST_F(UnitsViewTest, TableShowsEachUnitsFiguresAndState) {
    window().showView(ReportWindow::View::Units);
    UnitsView& units = window().unitsView();
    // Unit b was last collected on 2024-05-01, yet its clock error of +3 min is from the unsaved
    // run of 2024-05-09: a run that saves no counts still updates the clock figure. Unit a's +12
    // min is reported in its state, b's +3 min is not.
    const std::vector<std::array<const char*, 8>> expected = {
        {"a", "2024-05-10 02:00:00", "+12 min", "1", "0", "0", "0",
         "Check: 1 power outage; clock off by +12 min"},
        {"b", "2024-05-01 02:00:00", "+3 min", "0", "1", "0", "0",
         "Fault: not collected since 2024-05-01; 1 run not saved"},
        {"c", "2024-05-10 02:00:00", "0 min", "0", "0", "0", "1", "Check: 1 dead-sensor day"},
    };
    QTableWidget* table = units.table();
    ASSERT_EQ(table->rowCount(), static_cast<int>(expected.size()));
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column)
            EXPECT_EQ(table->item(row, column)->text().toStdString(),
                      expected[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)])
                << row << "," << column;
    }
    EXPECT_EQ(units.rows()[0].state, UnitState::Check);
    EXPECT_EQ(units.rows()[1].state, UnitState::Fault);
    // Column 7 holds the state. A fault must not look like a check, so the two cells need
    // different backgrounds.
    EXPECT_NE(table->item(1, 7)->background().color(), table->item(0, 7)->background().color());
}

// A unit that answered no call of a night's run rated "Good" with 0 runs without answer. The run
// records it as not found, and that counts.
TEST_F(UnitsViewTest, AUnitNotFoundInARunIsARunWithoutAnswer) {
    {
        // The inner scope ends the writer before window() is first called and reads the archive.
        CountArchive writer;
        ASSERT_TRUE(writer.open("counts.sqlite").ok);
        save(writer, 'd', {UnitResult::Saved}, At(9, 2), 0, 0, {{kMay6, 12, 3, {}}});
        std::int64_t run = 0;
        ASSERT_TRUE(writer.beginRun(At(10, 2), run).ok);
        // A unit that was not found has neither hours nor a clock reading, so only its letter and
        // outcome are set.
        UnitCollection missing;
        missing.unit = 'd';
        missing.outcome = {UnitResult::NotFound};
        ASSERT_TRUE(writer.saveUnit(run, missing).ok);
    }
    window().showView(ReportWindow::View::Units);
    // Unit d comes after the fixture's a, b and c. Its collection on 2024-05-09, one day before
    // today, raises no fault, so the run without answer is the only reason in its state.
    const UnitRow& d = window().unitsView().rows().back();
    EXPECT_EQ(d.cells[0], "d");
    EXPECT_EQ(d.cells[5], "1");
    EXPECT_EQ(d.cells[7], "Check: 1 run without answer");
    EXPECT_EQ(d.state, UnitState::Check);
}

using ReportExportTest = ReportFixture;

TEST_F(ReportExportTest, CsvOfTheShownViewByteForByte) {
    // Unit b has rows on 2024-05-06 only: 5 + 7 = 12 in two store hours, archived but partial.
    // With no whole day in the span, the week average stays empty on each row, not 0.
    window().periodView().showPeriod("2024-05-04", "2024-05-06", 'b', Comparison::None);
    window().showView(ReportWindow::View::Period);
    // An empty string means the file was saved. saveCsv() takes the view that is shown, so
    // showView() has to come before it.
    ASSERT_TRUE(window().saveCsv(QStringLiteral("period.csv")).isEmpty());
    EXPECT_EQ(ReadTextFile("period.csv"),
              "date,weekday,unit,count,archived,partial,week_average\r\n"
              "2024-05-04,Sat,b,0,0,0,\r\n"
              "2024-05-05,Sun,b,0,0,0,\r\n"
              "2024-05-06,Mon,b,12,1,1,\r\n");

    window().showView(ReportWindow::View::Units);
    ASSERT_TRUE(window().saveCsv(QStringLiteral("units.csv")).isEmpty());
    EXPECT_EQ(
        ReadTextFile("units.csv"),
        "Unit,Last collected,Last clock error,Outages,Not saved,No answer,"
        "Dead-sensor days,State\r\n"
        "a,2024-05-10 02:00:00,+12 min,1,0,0,0,Check: 1 power outage; clock off by +12 min\r\n"
        "b,2024-05-01 02:00:00,+3 min,0,1,0,0,Fault: not collected since 2024-05-01; 1 run "
        "not saved\r\n"
        "c,2024-05-10 02:00:00,0 min,0,0,0,1,Check: 1 dead-sensor day\r\n");
}

TEST_F(ReportExportTest, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    // The name is relative to the test's working folder, which has no such subfolder. The message
    // must name the file, and the failed save must not create the folder on its way.
    const QString problem = window().saveCsv(QStringLiteral("missing/folder/day.csv"));
    EXPECT_NE(problem.indexOf(QStringLiteral("missing/folder/day.csv")), -1)
        << problem.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("missing")));
}

using ReportWindowTest = ReportFixture;

TEST_F(ReportWindowTest, RemembersItsSizeAndLastViewInItsOwnSettings) {
    {
        // The first window is closed and destroyed before the second is built, so the second can
        // know the size and view only from the saved settings.
        ReportWindow first(context);
        first.resize(812, 533);
        first.show();
        first.showView(ReportWindow::View::Units);
        first.close();
    }
    ReportWindow second(context);
    EXPECT_EQ(second.size(), QSize(812, 533));
    EXPECT_EQ(second.currentView(), ReportWindow::View::Units);
    // SetUp pointed the user settings at the working folder, so the file is found there and not in
    // the user's home.
    EXPECT_TRUE(
        QFileInfo::exists(QString::fromStdString(dir.path() + "/config/valdex/reports.conf")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("valdex4.ini")));
}

TEST_F(ReportWindowTest, ReadingLeavesTheArchiveAsItWas) {
    const QFileInfo before(QStringLiteral("counts.sqlite"));
    // Size and time are read out before any view is shown. A new QFileInfo is made for the second
    // reading because the class can keep what it read earlier.
    const QDateTime modified = before.lastModified();
    const qint64 size = before.size();
    window().showView(ReportWindow::View::Units);
    window().showView(ReportWindow::View::Period);
    window().dayView().showDay("2024-05-06", 'a');
    const QFileInfo after(QStringLiteral("counts.sqlite"));
    EXPECT_EQ(after.lastModified(), modified);
    EXPECT_EQ(after.size(), size);
}

TEST_F(ReportWindowTest, ChartsFollowADarkPalette) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Base, QColor(0x10, 0x10, 0x10));
    dark.setColor(QPalette::Text, Qt::white);
    // The light theme is checked first, so that the dark one below can only come from the new
    // palette. The charts must follow setPalette() by themselves: no day or period is shown again
    // in between.
    EXPECT_EQ(window().dayView().chart()->theme(), QChart::ChartThemeLight);
    window().setPalette(dark);
    EXPECT_EQ(window().dayView().chart()->theme(), QChart::ChartThemeDark);
    EXPECT_EQ(window().periodView().chart()->theme(), QChart::ChartThemeDark);
}

TEST_F(ReportWindowTest, EveryControlIsReachedWithTheKeyboard) {
    window().show();
    // findChildren() also returns the controls on tabs that are not in front, so one pass covers
    // the three views.
    for (QWidget* control : window().findChildren<QWidget*>()) {
        const bool isControl =
            qobject_cast<QComboBox*>(control) || qobject_cast<QDateEdit*>(control) ||
            qobject_cast<QPushButton*>(control) || qobject_cast<QTableWidget*>(control);
        if (isControl) {
            // The focus policy is a set of bits. Qt::StrongFocus contains the tab bit and passes,
            // while Qt::ClickFocus, reached by mouse only, does not.
            EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus)
                << control->metaObject()->className() << " " << control->objectName().toStdString();
        }
    }
    // Each view's tab has its Alt key.
    for (int index = 0; index < 3; ++index)
        EXPECT_TRUE(window().findChild<QTabWidget*>()->tabText(index).contains('&'));
}

// At twice the scale a 1280x800 screen is 640x400 in the window's units; the window and its
// frame must fit it with every view.
TEST_F(ReportWindowTest, FitsASmallScreenAtTwiceTheScale) {
    for (const ReportWindow::View view :
         {ReportWindow::View::Day, ReportWindow::View::Period, ReportWindow::View::Units}) {
        window().showView(view);
        const QSize least = window().minimumSizeHint();
        // The limits leave 20 units of the width and 40 of the height for the window's frame.
        EXPECT_LE(least.width(), 620) << static_cast<int>(view);
        EXPECT_LE(least.height(), 360) << static_cast<int>(view);
    }
}

TEST(ReportWithoutArchiveTest, ShowsWhyAndCreatesNoArchive) {
    ScopedWorkDir dir;
    // Must come before the window, since the path applies to settings objects made after it. This
    // test has no fixture to do it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir.path() + "/config"));
    CountArchive archive;
    ReportContext context;
    context.today = "2024-05-10";
    // Run before the window is built: it leaves its reason in the context, and the window shows
    // what it finds there.
    OpenReportArchive(archive, context);
    EXPECT_NE(context.archiveProblem.find("no count archive"), std::string::npos);
    ReportWindow window(context);
    const QList<QLabel*> labels = window.dayView().findChildren<QLabel*>();
    bool shown = false;
    for (const QLabel* label : labels)
        shown = shown || label->text().contains(QStringLiteral("no count archive"));
    EXPECT_TRUE(shown);
    // Even with no archive the day has its bars, so index 12 exists and holds 0.
    EXPECT_EQ(window.dayView().series().hours[12].count, 0);
    // Opening an SQLite file for writing would create it, so a missing file shows that the reports
    // side did not.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("counts.sqlite")));
}

TEST(ReportStoreHoursTest, ReadFromValdex4IniWithTheDefaultsKeptOtherwise) {
    struct Case {
        const char* ini; // empty: no file
        int start;
        int end;
    };
    // An end of 19:30 becomes 20, because the end is excluded and hour 19 must stay a store hour.
    // In the last case the end is missing, and then the given start of 10 is dropped too: both
    // defaults hold together.
    const Case cases[] = {
        {"", 8, 21},
        {"STORE_HOUR_START=07:00\r\nSTORE_HOUR_END=19:30\r\n#END\r\n", 7, 20},
        {"STORE_HOUR_START=10:00\r\nSTORE_HOUR_END=24:00\r\n#END\r\n", 10, 24},
        {"STORE_HOUR_START=10:00\r\n#END\r\n", 8, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        ScopedWorkDir dir;
        // Each case has a fresh working folder, so no file of an earlier case is read by the first
        // one or by a later one.
        if (*c.ini != '\0')
            WriteTextFile("valdex4.ini", c.ini);
        ReportContext context;
        ReadStoreHours(context);
        EXPECT_EQ(context.storeHourStart, c.start);
        EXPECT_EQ(context.storeHourEnd, c.end);
    }
}

} // namespace
} // namespace valdex::test
