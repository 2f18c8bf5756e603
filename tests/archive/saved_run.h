#pragma once

#include "archive/count_archive.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace valdex::test {

// Saves the hours of one unit, labels placed by `today`, in a run of their own; the run's id.
// A save that fails fails the current test.
inline std::int64_t SaveInNewRun(CountArchive& archive, char unit, std::vector<WrittenHour> hours,
                                 Today today) {
    std::int64_t run = 0;
    EXPECT_TRUE(archive.beginRun(0, run).ok);
    UnitCollection collection;
    collection.unit = unit;
    collection.outcome = {UnitResult::Saved};
    collection.today = today;
    collection.hours = std::move(hours);
    const ArchiveResult saved = archive.saveUnit(run, collection);
    EXPECT_TRUE(saved.ok) << saved.reason;
    return run;
}

} // namespace valdex::test
