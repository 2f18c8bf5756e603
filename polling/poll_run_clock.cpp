#include "polling/unit_clock.h"
#include "ui/CMainDlg.h"

#include <QTreeWidgetItem>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t kUnitTimeLength = 14;

} // namespace

bool CMainDlg::ClockCheck(const std::string& unitTimeText) {
    const long long error =
        valdex::ClockErrorMinutes(unitTimeText, valdex::ToLocalFields(m_clock->now()));
    m_clockErrorMin = static_cast<int>(std::clamp<long long>(error, INT_MIN, INT_MAX));
    return std::llabs(error) <= m_maxClockErrorMin;
}

// The unit's time text stands in characters 2 to 15 of what it sent after "T". Its clock is then
// set to the PC's time, one character per echo. Every day of the year is treated alike.
void CMainDlg::readUnitClock() {
    m_clockOk = ClockCheck(m_rxText.substr(1, kUnitTimeLength));
    m_state = PollState::ClockSet;
    const valdex::CalTime now = m_clock->now();
    const int unitIndex = m_unit - 'a';
    if (!m_manualClockSet && unitIndex >= 0 && unitIndex < 16)
        m_newDumpTime[static_cast<std::size_t>(unitIndex)] = now;
    m_clockSetText = valdex::FormatUnitTime(valdex::ToLocalFields(now));
    m_clockSetPos = 0;
    sendNextClockCharacter();
    m_rxText.clear();
}

void CMainDlg::sendNextClockCharacter() {
    writeByte(m_clockSetText[static_cast<std::size_t>(m_clockSetPos)]);
    ++m_clockSetPos;
}

bool CMainDlg::finishClockSetting() {
    if (m_manualClockSet) {
        m_manualClockSet = false;
        m_rxText.clear();
        m_state = PollState::Idle;
        return false;
    }
    char result[64];
    std::snprintf(result, sizeof result, "Time Synchronized(error=%d min)", m_clockErrorMin);
    if (m_unitItem) {
        addTreeItem(m_unitItem, result, m_clockOk ? 3 : 4);
        if (!m_clockOk)
            m_unitItem->setExpanded(true);
    }
    m_rxText.clear();
    writeByte(m_arg2 == "2" ? 'A' : 'D');
    m_state = PollState::Dump;
    return true;
}
