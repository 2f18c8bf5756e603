#pragma once

#include "platform/local_time.h"
#include "report_window/report_context.h"
#include "report_window/report_window.h"
#include "tests/support/temp_dir.h"

#include <QSettings>
#include <gtest/gtest.h>
#include <memory>

namespace valdex::test {

// 2024-05-06 is day 126 of 2024 (a Monday), 2024-05-10 day 130: the "today" of these tests.
constexpr int kMay6 = 126;
constexpr Today kToday{2024, 130};
constexpr HourMarks kZeroFilled{true, false, false};
constexpr HourMarks kMerged{false, true, false};
constexpr HourMarks kGapFilled{false, false, true};
constexpr HourMarks kOutage{.outage = true};

// A small archive in a fresh working folder, read by a reports window:
// - 2024-05-06: unit a counts 10 + hour in store hours 8..20, with hour 9 zero-filled (0) and
//   hour 10 gap-filled (0), and a power outage at 7 (0), as a unit's first collection leaves it;
//   unit b counts 5 at 8 and a merged 7 at 12, a partial day; unit c counts 0 in every store
//   hour, its sensor dead;
// - unit a counts 100 at hour 12 and 0 in its other store hours on 2024-04-29 to 2024-05-05, and
//   50 at hour 12 on 2024-04-22 to 2024-04-28 (the week before);
// - runs: a saved on 2024-05-10 02:00 with a clock error of +12 min; b "not saved" on 2024-05-09
//   and saved on 2024-05-01; c saved on 2024-05-10 with clock error 0.
class ReportFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.path() + "/config"));
        CountArchive writer;
        ASSERT_TRUE(writer.open("counts.sqlite").ok);
        std::vector<WrittenHour> a;
        for (int hour = 8; hour < 21; ++hour)
            a.push_back({kMay6, hour, 10 + hour, {}});
        a[1] = {kMay6, 9, 0, kZeroFilled};
        a[2] = {kMay6, 10, 0, kGapFilled};
        a.push_back({kMay6, 7, 0, kOutage});
        for (int day = kMay6 - 14; day < kMay6; ++day) {
            for (int hour = 8; hour < 21; ++hour)
                a.push_back({day, hour, hour != 12 ? 0 : day < kMay6 - 7 ? 50 : 100, {}});
        }
        std::vector<WrittenHour> c;
        for (int hour = 8; hour < 21; ++hour)
            c.push_back({kMay6, hour, 0, {}});
        save(writer, 'a', {UnitResult::Saved, Verdict::Gap}, At(10, 2), 12, 1, a);
        save(writer, 'b', {UnitResult::Saved}, At(1, 2), 0, 0,
             {{kMay6, 8, 5, {}}, {kMay6, 12, 7, kMerged}});
        save(writer, 'b', {UnitResult::NotSaved}, At(9, 2), 3, 0, {});
        save(writer, 'c', {UnitResult::Saved}, At(10, 2), 0, 0, c);
        writer.close();
        context.today = "2024-05-10";
        context.storeHourStart = 8;
        context.storeHourEnd = 21;
        OpenReportArchive(reader, context);
        ASSERT_TRUE(context.archiveProblem.empty()) << context.archiveProblem;
    }

    static CalTime At(int mayDay, int hour) {
        CalTime time = 0;
        EXPECT_TRUE(MakeLocalTime(2024, 5, mayDay, hour, 0, 0, time));
        return time;
    }

    static void save(CountArchive& writer, char unit, UnitOutcome outcome, CalTime clockReadAt,
                     int clockError, int outages, std::vector<WrittenHour> hours) {
        std::int64_t run = 0;
        ASSERT_TRUE(writer.beginRun(clockReadAt, run).ok);
        UnitCollection collection;
        collection.unit = unit;
        collection.outcome = outcome;
        collection.clockReadAt = clockReadAt;
        collection.clockErrorMinutes = clockError;
        collection.powerOutages = outages;
        collection.today = kToday;
        collection.hours = std::move(hours);
        const ArchiveResult saved = writer.saveUnit(run, collection);
        ASSERT_TRUE(saved.ok) << saved.reason;
    }

    ReportWindow& window() {
        if (!m_window)
            m_window = std::make_unique<ReportWindow>(context);
        return *m_window;
    }

    ScopedWorkDir dir;
    CountArchive reader;
    ReportContext context;

  private:
    std::unique_ptr<ReportWindow> m_window;
};

} // namespace valdex::test
