/*
 * Tells the system time, or a chosen start advanced by whole seconds of the steady clock, and the
 * local offset from UTC.
 */
#include "pc_clock.h"

namespace doorsim {

std::time_t PcClock::At(SteadyTime now) const {
    if (!m_start)
        return std::time(nullptr);
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - m_startedAt);
    return *m_start + static_cast<std::time_t>(elapsed.count());
}

std::time_t UtcOffsetAt(std::time_t instant) {
    std::tm fields{};
    localtime_r(&instant, &fields);
    return fields.tm_gmtoff;
}

} // namespace doorsim
