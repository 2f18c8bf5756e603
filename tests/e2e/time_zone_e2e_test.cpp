// valdex4 collecting door units night after night across daylight saving changes, and in zones
// whose offsets are not whole hours: every person a unit counted is archived exactly once, at the
// hour of the instant it was counted in.
//
// Each row is a zone and the UTC instants of a store's runs. Before each run doorsim starts with
// the units holding the hours since the run before, counted on their clocks: those clocks know
// no daylight saving, so they run on in the UTC offset of the previous run, when valdex4 last set
// them. valdex4 and doorsim run in the row's zone, with the faked clock at the run's instant.
#include "harness.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace valdex::e2e {
namespace {

constexpr milliseconds kRunLimit{60000};
constexpr std::time_t kHour = 3600;
constexpr int kUnitBDriftMinutes = -4; // unit b's clock has fallen behind since it was set
constexpr int kUnitBCountsAbove = 100; // unit b counts 100 more than unit a in the same hour
constexpr char kUnits[] = {'a', 'b'};

// A local day the runs cover whole: the number of its hours and, on an autumn day, the hour that
// comes twice with its two UTC offsets in the order they came.
struct LocalDay {
    const char* date;
    int hours;
    int repeatedHour = -1;
    std::vector<int> repeatedOffsets = {}; // minutes east of UTC
};

struct ZoneRunsCase {
    const char* name;
    const char* zone;
    // "YYYY-MM-DD hh:mm" UTC: the previous run, which left valdex4.ini as it is, then each run.
    std::vector<const char*> instants;
    std::vector<LocalDay> days;
};

void PrintTo(const ZoneRunsCase& row, std::ostream* out) {
    *out << row.name;
}

std::time_t UtcInstant(const char* text) {
    std::tm fields{};
    std::sscanf(text, "%d-%d-%d %d:%d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                &fields.tm_hour, &fields.tm_min);
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    return timegm(&fields);
}

std::string Formatted(const std::tm& fields, const char* format) {
    char text[64];
    std::strftime(text, sizeof text, format, &fields);
    return text;
}

std::string UtcText(std::time_t instant) {
    std::tm fields{};
    gmtime_r(&instant, &fields);
    return Formatted(fields, "%Y-%m-%d %H:%M UTC");
}

// Local time in the zone the test has set for itself (TZ), as valdex4 sees it in the same zone.
std::tm LocalFields(std::time_t instant) {
    std::tm fields{};
    localtime_r(&instant, &fields);
    return fields;
}

std::time_t UtcOffsetAt(std::time_t instant) {
    return LocalFields(instant).tm_gmtoff;
}

// "2026-10-25T02:05:00+02:00", as valdex4 keeps the instant of a unit's last clock reading.
std::string LastDumpAt(std::time_t instant) {
    const std::tm fields = LocalFields(instant);
    const long minutes = fields.tm_gmtoff / 60;
    const long east = minutes < 0 ? -minutes : minutes;
    char offset[32];
    std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", minutes < 0 ? '-' : '+', east / 60,
                  east % 60);
    return Formatted(fields, "%Y-%m-%dT%H:%M:%S") + offset;
}

// The real start of the hour of a unit clock running in `frame` (its time minus UTC) that holds
// the instant.
std::time_t UnitHourStart(std::time_t instant, std::time_t frame) {
    return (instant + frame) / kHour * kHour - frame;
}

// The counts of a unit file's hour lines, oldest first.
std::vector<int> UnitFileCounts(const std::string& text) {
    std::vector<int> counts;
    std::istringstream lines(text.size() > 17 ? text.substr(17) : std::string());
    std::string line;
    while (std::getline(lines, line)) {
        int day = 0;
        int hour = 0;
        int count = 0;
        if (std::sscanf(line.c_str(), "%3d\t%2d:00\t%3d", &day, &hour, &count) == 3)
            counts.push_back(count);
    }
    return counts;
}

struct ArchivedHour {
    char unit = 0;
    std::time_t start = 0;
    std::string date;
    int hour = 0;
    int utcOffset = 0; // minutes
    int count = 0;
};

std::vector<ArchivedHour> ArchivedHours(const std::string& path) {
    const QString connection = QStringLiteral("time-zone-e2e");
    std::vector<ArchivedHour> hours;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QString::fromStdString(path));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            ADD_FAILURE() << path << ": " << db.lastError().text().toStdString();
        } else {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("SELECT unit, start, date, hour, utc_offset, count "
                                           "FROM hours ORDER BY unit, start")))
                ADD_FAILURE() << query.lastError().text().toStdString();
            while (query.next()) {
                const std::string unit = query.value(0).toString().toStdString();
                hours.push_back(
                    ArchivedHour{unit.empty() ? '?' : unit[0], query.value(1).toLongLong(),
                                 query.value(2).toString().toStdString(), query.value(3).toInt(),
                                 query.value(4).toInt(), query.value(5).toInt()});
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return hours;
}

using HourCounts = std::map<std::time_t, int>; // start of the hour (UTC seconds): count

// Each hour counted but not archived with its count, and each archived hour nobody counted.
std::string Differences(const HourCounts& counted, const HourCounts& archived) {
    std::string text;
    for (const auto& [start, count] : counted) {
        const auto found = archived.find(start);
        if (found == archived.end())
            text += UtcText(start) + ": counted " + std::to_string(count) + ", not archived\n";
        else if (found->second != count)
            text += UtcText(start) + ": counted " + std::to_string(count) + ", archived " +
                    std::to_string(found->second) + "\n";
    }
    for (const auto& [start, count] : archived) {
        if (!counted.count(start))
            text += UtcText(start) + ": archived " + std::to_string(count) + ", never counted\n";
    }
    return text;
}

std::string CountList(const std::vector<int>& counts) {
    std::string text;
    for (int count : counts)
        text += (text.empty() ? "" : ",") + std::to_string(count);
    return text;
}

class ZoneRuns : public ::testing::TestWithParam<ZoneRunsCase> {
  protected:
    // The test's own local time is the row's zone, for the expected local dates and hours.
    void SetUp() override {
        if (const char* zone = std::getenv("TZ"))
            m_testZone = zone;
        ::setenv("TZ", GetParam().zone, 1);
        ::tzset();
        // A starting valdex4 closes an older copy of the same name on the same line: under a name
        // of its own it neither closes nor is closed by a copy that something else runs. Its
        // window module goes beside it, as beside valdex4, for a run where there is a display.
        const std::filesystem::path built(kValdex4Path);
        m_valdex4 = m_program.File("valdex4-zones-" + std::to_string(::getpid()));
        for (const auto& [from, to] :
             {std::pair{built, std::filesystem::path(m_valdex4)},
              std::pair{built.parent_path() / "valdex4-window.so",
                        std::filesystem::path(m_program.File("valdex4-window.so"))}}) {
            std::error_code error;
            std::filesystem::copy_file(from, to, error);
            ASSERT_FALSE(error) << from << ": " << error.message();
        }
    }

    void TearDown() override {
        if (m_testZone)
            ::setenv("TZ", m_testZone->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    // Runs valdex4 at `at`, the units holding what they counted since the run at `previous`.
    void collect(std::time_t previous, std::time_t at) {
        SCOPED_TRACE("run at " + UtcText(at) + " (" + LastDumpAt(at) + ")");
        // valdex4 set the clocks to the local time of the previous run.
        const std::time_t frame = UtcOffsetAt(previous);
        const std::time_t hourNow = UnitHourStart(at, frame);
        const int hours = static_cast<int>((hourNow - UnitHourStart(previous, frame)) / kHour);
        ASSERT_EQ(UtcOffsetAt(at - hours * kHour), frame)
            << "doorsim takes the clocks' offset from `hours` before the run: the row's runs must "
               "not fall within an hour after a change";
        std::map<char, std::vector<int>> sent;
        for (int entry = 0; entry < hours; ++entry, ++m_nextCount) {
            const std::time_t start = hourNow - (hours - entry) * kHour;
            sent['a'].push_back(m_nextCount);
            sent['b'].push_back(m_nextCount + kUnitBCountsAbove);
            m_counted['a'][start] = m_nextCount;
            m_counted['b'][start] = m_nextCount + kUnitBCountsAbove;
        }
        const std::string scenario =
            "clock-start @" + std::to_string(at) + "\nunit a hours=" + std::to_string(hours) +
            " counts=" + CountList(sent['a']) + "\nunit b hours=" + std::to_string(hours) +
            " offset=" + std::to_string(kUnitBDriftMinutes) + " counts=" + CountList(sent['b']) +
            "\n";
        Doorsim sim;
        ASSERT_TRUE(sim.Start(scenario, {}, {{"TZ", GetParam().zone}})) << sim.Log();
        pointIniAt(sim.slavePath());

        ProcessSpec launch = Valdex4Spec(m_folder.path(), {"x", "1"});
        launch.program = m_valdex4;
        launch.env.emplace_back("TZ", GetParam().zone);
        // libfaketime reads the start as seconds since 1970: an instant, whatever the zone.
        launch.env.emplace_back("FAKETIME_FMT", "%s");
        launch.fakeTime = std::to_string(at);
        const ProcessResult result = RunProcess(launch, kRunLimit);
        ASSERT_FALSE(result.timedOut);
        ASSERT_EQ(result.exitCode, 0) << result.stderrText;

        const std::string errors = file("error.txt");
        EXPECT_EQ(errors.find("TIME GAP"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("TIME OVERLAP"), std::string::npos) << errors;
        for (char unit : kUnits) {
            EXPECT_EQ(UnitFileCounts(file(std::string(1, unit) + ".txt")), sent[unit])
                << "unit " << unit << "'s file holds the hours it sent; error.txt: " << errors;
        }
    }

    void pointIniAt(const std::string& port) {
        if (!FileExists(m_folder.File("valdex4.ini"))) {
            ASSERT_TRUE(WriteValdex4Ini(m_folder.path(), port, m_firstIni));
            return;
        }
        std::string ini = file("valdex4.ini");
        const std::size_t at = ini.find("PORT=");
        ASSERT_NE(at, std::string::npos);
        ini.replace(at + 5, ini.find('\r', at) - at - 5, port);
        ASSERT_TRUE(WriteFile(m_folder.File("valdex4.ini"), ini));
    }

    // valdex4.ini as the run at `previous` left it.
    void seedIni(std::time_t previous) {
        const std::tm local = LocalFields(previous);
        m_firstIni = {{"UNITS_FOUND", "ab"}};
        for (const char* key : {"A", "B"}) {
            m_firstIni.emplace_back(std::string("LAST_DUMP_TIME_") + key,
                                    Formatted(local, "%Y:%m:%d:%H"));
            m_firstIni.emplace_back(std::string("LAST_DUMP_AT_") + key, LastDumpAt(previous));
        }
    }

    std::string file(const std::string& name) const { return ReadFile(m_folder.File(name)); }

    ScratchFolder m_program;
    std::string m_valdex4;
    ScratchFolder m_folder;
    IniValues m_firstIni;
    std::map<char, HourCounts> m_counted;
    int m_nextCount = 1;

  private:
    std::optional<std::string> m_testZone;
};

TEST_P(ZoneRuns, ArchiveEveryCountedHourOnceAtItsInstant) {
    const ZoneRunsCase& row = GetParam();
    std::vector<std::time_t> instants;
    for (const char* text : row.instants)
        instants.push_back(UtcInstant(text));
    seedIni(instants.front());
    for (std::size_t run = 1; run < instants.size(); ++run) {
        collect(instants[run - 1], instants[run]);
        if (HasFatalFailure())
            return;
    }

    const std::vector<ArchivedHour> rows = ArchivedHours(m_folder.File("counts.sqlite"));
    std::map<char, HourCounts> archived;
    for (const ArchivedHour& hour : rows) {
        archived[hour.unit][hour.start] = hour.count;
        const std::tm local = LocalFields(hour.start);
        EXPECT_EQ(hour.date + " " + std::to_string(hour.hour) + " " +
                      std::to_string(hour.utcOffset),
                  Formatted(local, "%Y-%m-%d") + " " + std::to_string(local.tm_hour) + " " +
                      std::to_string(local.tm_gmtoff / 60))
            << "local date, hour and offset of unit " << hour.unit << "'s hour from "
            << UtcText(hour.start);
    }
    for (char unit : kUnits)
        EXPECT_EQ(Differences(m_counted[unit], archived[unit]), "") << "unit " << unit;

    for (const LocalDay& day : row.days) {
        for (char unit : kUnits) {
            int hours = 0;
            std::vector<int> repeatedOffsets;
            for (const ArchivedHour& hour : rows) {
                if (hour.unit != unit || hour.date != day.date)
                    continue;
                ++hours;
                if (hour.hour == day.repeatedHour)
                    repeatedOffsets.push_back(hour.utcOffset);
            }
            EXPECT_EQ(hours, day.hours) << "unit " << unit << " on " << day.date;
            if (day.repeatedHour >= 0) {
                EXPECT_EQ(repeatedOffsets, day.repeatedOffsets)
                    << "unit " << unit << " on " << day.date << " at " << day.repeatedHour;
            }
        }
    }
}

// The changes of 2026, in UTC: Berlin 29 March 01:00 (02:00 CET to 03:00 CEST) and 25 October
// 01:00 (03:00 CEST back to 02:00 CET); New York 8 March 07:00 and 1 November 06:00; Sydney
// 4 April 16:00 (autumn) and 3 October 16:00 (spring); Lord Howe Island 4 April 15:00 (02:00 back
// to 01:30) and 3 October 15:30 (02:00 on to 02:30). Kolkata keeps +05:30 all year.
const ZoneRunsCase kZoneRunsCases[] = {
    {"BerlinNightlyAcrossSpring",
     "Europe/Berlin",
     {"2026-03-28 01:05", "2026-03-29 01:05", "2026-03-30 00:05"}, // 02:05, 03:05, 02:05
     {{"2026-03-29", 23}}},
    {"BerlinNightlyAcrossAutumn",
     "Europe/Berlin",
     {"2026-10-24 00:05", "2026-10-25 00:05", "2026-10-26 01:05"}, // 02:05, first 02:05, 02:05
     {{"2026-10-25", 25, 2, {120, 60}}}},
    {"BerlinInsideTheRepeatedHour",
     "Europe/Berlin",
     // 02:30 the night before, the first 02:30, the second 02:30, 02:30 the next night
     {"2026-10-24 00:30", "2026-10-25 00:30", "2026-10-25 01:30", "2026-10-26 01:30"},
     {{"2026-10-25", 25, 2, {120, 60}}}},
    {"BerlinAroundTheSkippedHour",
     "Europe/Berlin",
     // 01:30 the night before, 01:30 just before the change, 03:30 an hour later, 02:30
     {"2026-03-28 00:30", "2026-03-29 00:30", "2026-03-29 01:30", "2026-03-30 00:30"},
     {{"2026-03-29", 23}}},
    {"BerlinMissedNightAcrossAutumn",
     "Europe/Berlin",
     {"2026-10-24 00:05", "2026-10-26 01:05"}, // 02:05 CEST, two nights later 02:05 CET
     {{"2026-10-25", 25, 2, {120, 60}}}},
    {"NewYorkNightlyAcrossSpring",
     "America/New_York",
     {"2026-03-07 07:05", "2026-03-08 07:05", "2026-03-09 06:05"}, // 02:05, 03:05, 02:05
     {{"2026-03-08", 23}}},
    {"NewYorkNightlyAcrossAutumn",
     "America/New_York",
     {"2026-10-31 06:05", "2026-11-01 07:05", "2026-11-02 07:05"}, // 02:05 each night
     {{"2026-11-01", 25, 1, {-240, -300}}}},
    {"NewYorkInsideTheRepeatedHour",
     "America/New_York",
     {"2026-10-31 05:30", "2026-11-01 05:30", "2026-11-01 06:30"}, // 01:30, first and second 01:30
     {}},
    {"NewYorkMissedNightAcrossSpring",
     "America/New_York",
     {"2026-03-07 07:05", "2026-03-09 06:05"}, // 02:05 EST, two nights later 02:05 EDT
     {{"2026-03-08", 23}}},
    {"SydneyNightlyAcrossAutumn",
     "Australia/Sydney",
     {"2026-04-03 15:05", "2026-04-04 15:05", "2026-04-05 16:05"}, // 02:05, first 02:05, 02:05
     {{"2026-04-05", 25, 2, {660, 600}}}},
    {"SydneyNightlyAcrossSpring",
     "Australia/Sydney",
     {"2026-10-02 16:05", "2026-10-03 16:05", "2026-10-04 15:05"}, // 02:05, 03:05, 02:05
     {{"2026-10-04", 23}}},
    {"KolkataNightlyAndAMissedNight",
     "Asia/Kolkata",
     {"2026-10-23 20:35", "2026-10-24 20:35", "2026-10-26 20:35"}, // 02:05 each time
     {{"2026-10-25", 24}}},
    {"LordHoweNightlyAcrossAutumn",
     "Australia/Lord_Howe",
     {"2026-04-03 15:05", "2026-04-04 15:35", "2026-04-05 15:35"}, // 02:05 each night
     {}},
    {"LordHoweNightlyAcrossSpring",
     "Australia/Lord_Howe",
     {"2026-10-02 16:05", "2026-10-03 16:05", "2026-10-04 15:35"}, // 02:35, 03:05, 02:35
     {}},
    {"LordHoweAcrossTheHalfHourGoingBack",
     "Australia/Lord_Howe",
     // 01:05 +11:00, then 02:35 +10:30: its hours from 01:00 +11:00 and 01:30 +10:30 both fall
     // in local hour 1
     {"2026-04-04 14:05", "2026-04-04 16:05"},
     {{"2026-04-05", 2, 1, {660, 630}}}},
};
INSTANTIATE_TEST_SUITE_P(E2e, ZoneRuns, ::testing::ValuesIn(kZoneRunsCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valdex::e2e
