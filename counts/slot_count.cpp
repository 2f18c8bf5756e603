#include "slot_count.h"

#include <limits>

namespace valdex {

std::int64_t SlotCount(CalTime lastDump, CalTime clockRead) {
    constexpr std::int64_t kSecondsPerHour = 3600;
    std::int64_t seconds = 0;
    // Stored times come from a file; a difference that overflows saturates instead.
    if (__builtin_sub_overflow(clockRead, lastDump, &seconds))
        seconds = clockRead > lastDump ? std::numeric_limits<std::int64_t>::max()
                                       : std::numeric_limits<std::int64_t>::min();
    return seconds / kSecondsPerHour;
}

} // namespace valdex
