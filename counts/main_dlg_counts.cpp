/*
 * Connects the dialog to the dump correction. CorrectDump turns the unit's letter into an index
 * for its two stored times, passes their slot count and the date to CorrectDumpText, and spreads
 * the result over the dialog's members, tree and log. Both it and ShiftEntryHours take the date
 * from today(), which reads m_clock anew at each call.
 */
#include "counts/dump_correction.h"
#include "counts/dump_entry.h"
#include "counts/shift_hours.h"
#include "counts/slot_count.h"
#include "platform/local_time.h"
#include "ui/CMainDlg.h"

#include <QTreeWidgetItem>

namespace {

constexpr char kFirstUnit = 'a';
constexpr int kUnitSlots = 16;

} // namespace

int CMainDlg::CorrectDump(const std::string& dumpText, std::string& output) {
    const int unitIndex = m_unit - kFirstUnit;
    // The run only dumps units a to p; any other letter has no stored times.
    const bool knownUnit = unitIndex >= 0 && unitIndex < kUnitSlots;
    // The index is used only once it is known to be in range; an unknown unit goes on with 0
    // slots.
    const std::int64_t slotCount =
        knownUnit ? valdex::SlotCount(m_lastDumpTime[static_cast<std::size_t>(unitIndex)],
                                      m_newDumpTime[static_cast<std::size_t>(unitIndex)])
                  : 0;
    const valdex::DumpCorrection result =
        valdex::CorrectDumpText(dumpText, m_boxVersion, m_unit, slotCount, today());

    // These three are set before the early return, so they hold for every status; error text
    // accumulates, while output is replaced.
    output = result.output;
    m_errorText += result.errorText;
    m_dumpRejected = result.status == valdex::DumpStatus::Rejected;
    if (result.status != valdex::DumpStatus::Corrected)
        return 0;

    const auto addUnitMessage = [this](const std::string& text, int image) {
        addTreeItem(m_unitItem, text, image);
        if (m_unitItem)
            m_unitItem->setExpanded(true);
    };
    LogText(result.report);
    addUnitMessage(result.summary, result.summaryImage);
    LogText("//// " + result.summary + "\r\n");
    if (!result.verdictItem.empty()) {
        addUnitMessage(result.verdictItem, valdex::kErrorImage);
        LogText("//// " + result.verdictText + "\r\n");
    }
    return result.powerOuts;
}

void CMainDlg::ShiftEntryHours(int hours, valdex::DumpEntry& entry) {
    valdex::ShiftEntryHours(hours, entry, today());
}

valdex::Today CMainDlg::today() const {
    const valdex::LocalFields now = valdex::ToLocalFields(m_clock->now());
    return valdex::Today{now.year, now.yearDay};
}
