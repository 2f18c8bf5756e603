#include "unit_time.h"

#include <cstdio>
#include <cstdlib>

namespace doorsim {
namespace {

std::tm LocalFields(std::time_t time) {
    std::tm fields{};
    localtime_r(&time, &fields);
    return fields;
}

int DaysInYear(int year) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 366 : 365;
}

int ColumnValue(const std::string& text, std::size_t first, std::size_t length) {
    return first < text.size() ? std::atoi(text.substr(first, length).c_str()) : 0;
}

} // namespace

std::string FormatUnitTime(std::time_t time) {
    const std::tm fields = LocalFields(time);
    char text[32];
    std::snprintf(text, sizeof text, "%04d:%03d:%02d:%02d", fields.tm_year + 1900, fields.tm_yday,
                  fields.tm_hour, fields.tm_min);
    return text;
}

bool ParseUnitTime(const std::string& text, std::time_t& time) {
    std::tm fields{};
    fields.tm_year = ColumnValue(text, 0, 4) - 1900;
    fields.tm_mday = ColumnValue(text, 5, 3) + 1; // mktime spreads the day of the year
    fields.tm_hour = ColumnValue(text, 9, 2);
    fields.tm_min = ColumnValue(text, 12, 2);
    fields.tm_isdst = -1;
    const std::time_t made = std::mktime(&fields);
    if (made == static_cast<std::time_t>(-1))
        return false;
    time = made;
    return true;
}

std::vector<HourLabel> LabelsOfPastHours(std::time_t unitNow, int count) {
    const std::tm now = LocalFields(unitNow);
    int year = now.tm_year + 1900;
    HourLabel label{now.tm_yday, now.tm_hour};
    std::vector<HourLabel> labels(count > 0 ? count : 0);
    for (auto slot = labels.rbegin(); slot != labels.rend(); ++slot) {
        if (--label.hour < 0) {
            label.hour = 23;
            if (--label.day < 0)
                label.day = DaysInYear(--year) - 1;
        }
        *slot = label;
    }
    return labels;
}

} // namespace doorsim
