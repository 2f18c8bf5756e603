#include "poll_run.h"
#include "polling/unit_clock.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace valdex {
namespace {

constexpr std::size_t kUnitTimeLength = 14;

} // namespace

bool PollRun::ClockCheck(const std::string& unitTimeText) {
    const long long error = ClockErrorMinutes(unitTimeText, ToLocalFields(m_clock.now()));
    m_clockErrorMin = static_cast<int>(std::clamp<long long>(error, INT_MIN, INT_MAX));
    return std::llabs(error) <= m_maxClockErrorMin;
}

// The unit's time text stands in characters 2 to 15 of what it sent after "T". Its clock is then
// set to the PC's time, one character per echo. Every day of the year is treated alike.
void PollRun::readUnitClock() {
    m_clockOk = ClockCheck(m_rxText.substr(1, kUnitTimeLength));
    m_state = PollState::ClockSet;
    const CalTime now = m_clock.now();
    std::size_t slot = 0;
    if (!m_manualClockSet && UnitSlot(m_unit, slot)) {
        m_records.newDumpTime[slot] = now;
        m_records.clockErrorMin[slot] = m_clockErrorMin;
    }
    m_clockSetText = FormatUnitTime(ToLocalFields(now));
    m_clockSetPos = 0;
    sendNextClockCharacter();
    m_rxText.clear();
}

void PollRun::sendNextClockCharacter() {
    writeByte(m_clockSetText[static_cast<std::size_t>(m_clockSetPos)]);
    ++m_clockSetPos;
}

bool PollRun::finishClockSetting() {
    if (m_manualClockSet) {
        m_manualClockSet = false;
        m_rxText.clear();
        m_state = PollState::Idle;
        return false;
    }
    char result[64];
    std::snprintf(result, sizeof result, "Time Synchronized(error=%d min)", m_clockErrorMin);
    m_events.unitMessage(m_unit, result, m_clockOk ? Severity::Information : Severity::Warning,
                         !m_clockOk);
    m_rxText.clear();
    writeByte(m_options.rawDump ? 'A' : 'D');
    m_state = PollState::Dump;
    return true;
}

} // namespace valdex
