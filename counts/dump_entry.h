#pragma once

namespace valdex {

// What an hour went through: what the correction did to its count, and whether the unit lost
// power in it. The count archive keeps these with the count.
struct HourMarks {
    bool zeroFilled = false; // an outage hour the unit reported, its count set to 0
    bool merged = false;     // holds the sum of the partial hours around an outage
    bool gapFilled = false;  // an hour the unit never reported, filled with a count of 0
    // The unit marked a power outage in this hour: its power-out entry stands here, or the hour
    // that took the entry's place when the correction dropped or merged it.
    bool outage = false;

    bool operator==(const HourMarks&) const = default;
};

// One hour as the unit reported it; (day, hour) is its label, day 0 being 1 January.
struct DumpEntry {
    int day = 0;
    int hour = 0;
    int count = 0;
    bool powerOut = false;
    HourMarks marks{}; // travels with the count when a repair moves it
};

} // namespace valdex
