#pragma once

#include "config/unit_letters.h"
#include "platform/clock.h"

#include <array>
#include <optional>
#include <string>

namespace valdex {

// What one poll run found, for the run records written at exit.
struct RunRecords {
    int unitCount = 0;
    std::string unitsFound; // letters in the order they answered
    // Per unit: it answered its call in this run.
    std::array<bool, kUnitSlots> unitDone{};
    // Per unit: its dump was received and saved in this run. Only these units get a new
    // last-dump time at exit, so hours whose counts were never saved are collected again.
    std::array<bool, kUnitSlots> unitDumped{};
    // Per unit: the PC time at which its clock was read, its next last-dump time.
    std::array<CalTime, kUnitSlots> newDumpTime{};
    // Per unit: its clock minus the PC's, in minutes, when its clock was read.
    std::array<int, kUnitSlots> clockErrorMin{};
    bool anyDumpDone = false;
    // Letters known from the previous run that did not answer, in letter order; set when the
    // poll run ends.
    std::string unitsMissing;
};

// The last-dump time each unit moves on to after the run: the time its clock was read when its
// dump was saved, zero for every other unit. Nothing moves (no value) when the run found no unit
// or received no dump: the records of the last run that did stay as they were.
std::optional<std::array<CalTime, kUnitSlots>> SavedDumpTimes(const RunRecords& records);

} // namespace valdex
