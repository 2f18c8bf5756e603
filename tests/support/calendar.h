#pragma once

#include "platform/clock.h"
#include "platform/local_time.h"

#include <gtest/gtest.h>

namespace valdex::test {

// The local time of a date and hour; a date that forms no local time fails the test.
inline CalTime LocalTime(int year, int month, int day, int hour, int minute) {
    CalTime time = 0;
    EXPECT_TRUE(MakeLocalTime(year, month, day, hour, minute, 0, time));
    return time;
}

} // namespace valdex::test
