/*
 * Reads the system time in whole seconds for callers of the Clock interface.
 */
#include "clock.h"

#include <ctime>

namespace valdex {

CalTime SystemClock::now() const {
    return static_cast<CalTime>(std::time(nullptr));
}

} // namespace valdex
