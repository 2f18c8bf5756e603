#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace valdex::test {

// The unit's framing around the entry lines: 17 characters before, 4 after.
inline const std::string kDumpHead = "** DUMP DATA **\r\n";
inline const std::string kDumpTail = "END>";

// One hour as a test writes it; `mark` adds the power-out mark of the second line format.
struct Hour {
    int hour = 0;
    int count = 0;
    bool mark = false;
    int day = 100;
};

inline std::string HourText(const Hour& hour) {
    char line[64];
    std::snprintf(line, sizeof line, "%03d\t%02d:00\t%03d%s\r\n", hour.day, hour.hour, hour.count,
                  hour.mark ? "\tX" : "");
    return line;
}

inline std::string HoursText(const std::vector<Hour>& hours) {
    std::string text;
    for (const Hour& hour : hours)
        text += HourText(hour);
    return text;
}

inline std::string DumpText(const std::vector<Hour>& hours) {
    return kDumpHead + HoursText(hours) + kDumpTail;
}

} // namespace valdex::test
