#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace doorsim {

// The units' time text: "%04d:%03d:%02d:%02d" with year, day of the year from 0, hour, minute.
std::string FormatUnitTime(std::time_t time);

// Reads a time text by its fixed columns, as a unit takes the time it is sent. Fails only when
// the fields make no calendar time.
bool ParseUnitTime(const std::string& text, std::time_t& time);

struct HourLabel {
    int day = 0; // day of the year from 0
    int hour = 0;
};

// Labels of the count complete hours before the hour that holds unitNow, oldest first. The unit
// clock knows no daylight saving: hours step back one by one across days and years.
std::vector<HourLabel> LabelsOfPastHours(std::time_t unitNow, int count);

} // namespace doorsim
