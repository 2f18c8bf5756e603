#pragma once

#include <ctime>
#include <string>

namespace doorsim {

// A unit's clock knows no daylight saving: it shows a naive wall time, which runs on linearly
// from whatever it was last set to. Naive times are kept as seconds counted as if the wall time
// were UTC, so a unit's clock is the real time plus its frame (naive time minus real UTC).

// The units' time text of a naive time: "%04d:%03d:%02d:%02d" with year, day of the year from
// 0, hour, minute.
std::string FormatUnitTime(std::time_t naiveTime);

// Reads a time text by its fixed columns, as a unit takes the time it is sent, into a naive
// time. Fails only when the fields make no calendar time.
bool ParseUnitTime(const std::string& text, std::time_t& naiveTime);

// An hour of the unit clock: hours step one by one across days and years.
struct UnitHour {
    int year = 0;
    int day = 0; // of the year, from 0
    int hour = 0;

    static UnitHour Holding(std::time_t naiveTime);
    void StepBack();
    void StepOn();
};

} // namespace doorsim
