#pragma once

#include <ctime>
#include <string>

namespace doorsim {

// The units' time text: "%04d:%03d:%02d:%02d" with year, day of the year from 0, hour, minute.
std::string FormatUnitTime(std::time_t time);

// Reads a time text by its fixed columns, as a unit takes the time it is sent. Fails only when
// the fields make no calendar time.
bool ParseUnitTime(const std::string& text, std::time_t& time);

// An hour of the unit clock. The unit clock knows no daylight saving: hours step one by one
// across days and years.
struct UnitHour {
    int year = 0;
    int day = 0; // of the year, from 0
    int hour = 0;

    static UnitHour Holding(std::time_t time);
    void StepBack();
    void StepOn();
};

} // namespace doorsim
