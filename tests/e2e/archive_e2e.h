#pragma once

// What the archive's end-to-end tests share: a folder collected by real runs of valdex4 against
// the simulator, the folder's CSV export, and the hours of unit files and exports compared as
// maps.
#include "harness.h"

#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace valdex::e2e {

inline constexpr milliseconds kRunLimit{60000};
inline constexpr const char* kCsvHeader = "store,unit,date,hour,count,flags,start\r\n";

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// "YYYY-MM-DD" of day `yearDay` (0: 1 January) of the year.
inline std::string DateOfYearDay(int year, int yearDay) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mday = yearDay + 1;
    fields.tm_hour = 12;
    fields.tm_isdst = -1;
    std::mktime(&fields);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &fields);
    return text;
}

// "date hour" to count, as a unit file of the year holds them.
using HourCounts = std::map<std::string, int>;

inline HourCounts UnitFileHours(const std::string& fileText, int year) {
    HourCounts hours;
    std::istringstream lines(fileText.size() > 17 ? fileText.substr(17) : std::string());
    std::string line;
    while (std::getline(lines, line)) {
        int day = 0;
        int hour = 0;
        int count = 0;
        if (std::sscanf(line.c_str(), "%d\t%d:00\t%d", &day, &hour, &count) == 3)
            hours[DateOfYearDay(year, day) + " " + std::to_string(hour)] = count;
    }
    return hours;
}

// The rows of an export of one unit, as "date hour" to count; a row seen twice fails the test.
inline HourCounts CsvHours(const std::string& csv) {
    HourCounts hours;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        char unit = 0;
        char date[11] = {};
        int hour = 0;
        int count = 0;
        const std::size_t storeEnd = line.find(',');
        if (storeEnd == std::string::npos ||
            std::sscanf(line.c_str() + storeEnd + 1, "%c,%10[0-9-],%d,%d", &unit, date, &hour,
                        &count) != 4) {
            ADD_FAILURE() << "not an hour row: " << line;
            continue;
        }
        const std::string key = std::string(date) + " " + std::to_string(hour);
        EXPECT_EQ(hours.count(key), 0U) << "archived twice: " << key;
        hours[key] = count;
    }
    return hours;
}

// A scratch folder collected by valdex4 runs, each against a simulator started for it at its
// own date.
class CollectedFolder {
  public:
    // Starts the simulator at `start` with the scenario's units, points valdex4.ini at it (made
    // with `firstIni` when there is none yet) and runs valdex4 with the words.
    ProcessResult collect(const char* start, const std::string& units, const IniValues& firstIni,
                          std::vector<std::string> words = {"x", "1"}) {
        sim = std::make_unique<Doorsim>();
        EXPECT_TRUE(sim->Start(std::string("clock-start ") + start + "\n" + units)) << sim->Log();
        if (!FileExists(folder.File("valdex4.ini")))
            WriteValdex4Ini(folder.path(), sim->slavePath(), firstIni);
        else
            pointIniAt(sim->slavePath());
        ProcessSpec launch = Valdex4Spec(folder.path(), std::move(words));
        launch.fakeTime = start;
        ProcessResult result = RunProcess(launch, kRunLimit);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, expectedStatus) << result.stderrText;
        return result;
    }

    // The exit status the next collections end with: 1 when a unit is not collected.
    int expectedStatus = 0;

    void pointIniAt(const std::string& port) {
        std::string ini = file("valdex4.ini");
        const std::size_t at = ini.find("PORT=");
        ASSERT_NE(at, std::string::npos);
        ini.replace(at + 5, ini.find('\r', at) - at - 5, port);
        WriteFile(folder.File("valdex4.ini"), ini);
    }

    // The export of the folder's archive, with its status.
    ProcessResult exportCsv(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {"--export-csv", "-"};
        args.insert(args.end(), options.begin(), options.end());
        return RunProcess(Valdex4Spec(folder.path(), args), kRunLimit);
    }

    std::string file(const std::string& name) const { return ReadFile(folder.File(name)); }

    ScratchFolder folder;
    std::unique_ptr<Doorsim> sim;
};

class ArchiveE2eTest : public ::testing::Test, protected CollectedFolder {};

} // namespace valdex::e2e
