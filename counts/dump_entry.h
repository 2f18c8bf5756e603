#pragma once

namespace valdex {

// One hour as the unit reported it; (day, hour) is its label, day 0 being 1 January.
struct DumpEntry {
    int day = 0;
    int hour = 0;
    int count = 0;
    bool powerOut = false;
};

} // namespace valdex
