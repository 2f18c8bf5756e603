#include "main_dlg.h"
#include "unit_menu.h"

#include <QTreeWidget>

namespace valdex {
namespace {

constexpr int kUnitImage = 1;

} // namespace

// What goes out is shown in the trace pane, marked apart from what comes back, and kept for Up
// and Down in the command box.
void CMainDlg::OnSendCommand() {
    UpdateData(true);
    m_collector.pollRun().sendText(m_commandText);
    if (!m_commandText.empty()) {
        showSent(m_commandText);
        m_history.add(m_commandText);
    }
    m_commandText.clear();
    UpdateData(false);
}

// The command letters are assigned as characters: GCC 12 at -O3 takes `= "A"` for an
// overlapping copy (a false -Wrestrict).
void CMainDlg::OnCommandA() {
    m_commandText.assign(1, 'A');
    UpdateData(false);
    OnSendCommand();
}

void CMainDlg::OnCommandC() {
    m_commandText.assign(1, 'C');
    UpdateData(false);
    OnSendCommand();
}

void CMainDlg::OnCommandD() {
    m_commandText.assign(1, 'D');
    UpdateData(false);
    OnSendCommand();
}

void CMainDlg::OnCommandH() {
    m_commandText.assign(1, 'H');
    UpdateData(false);
    OnSendCommand();
}

void CMainDlg::OnCommandT() {
    m_commandText.assign(1, 'T');
    UpdateData(false);
    OnSendCommand();
}

// The T that asks for the unit's time is the operator's; the time characters that follow are
// the clock setting's, which the unit's echoes show.
void CMainDlg::OnSetCurrentTime() {
    m_collector.pollRun().setCurrentTime();
    showSent("T");
}

void CMainDlg::OnLoopbackTest() {
    m_collector.pollRun().loopbackTest();
    enableControls();
}

void CMainDlg::OnSelectUnit() {
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty() || TreeItemImage(selected.front()) != kUnitImage)
        return;
    const QByteArray letter = selected.front()->text(0).toLatin1();
    if (letter.isEmpty())
        return;
    const std::string call(1, letter.front());
    m_collector.pollRun().sendText(call);
    showSent(call);
}

void CMainDlg::OnShowCounts() {
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty() || TreeItemImage(selected.front()) != kUnitImage)
        return;
    const QByteArray letter = selected.front()->text(0).toLatin1();
    if (!letter.isEmpty())
        m_reports.show(letter.front());
}

// The clicked item becomes the selection even when the menu is dismissed; a click beside the
// items clears it and greys both entries.
void CMainDlg::OnTreeRightClick(const QPoint& position) {
    QTreeWidgetItem* item = m_tree->itemAt(position);
    m_tree->clearSelection();
    m_tree->setCurrentItem(item);
    const std::unique_ptr<QMenu> menu = BuildUnitMenu(
        *this, TreeItemImage(item), m_collector.pollRun().state(), m_serial->isOpen());
    menu->exec(m_tree->viewport()->mapToGlobal(position));
}

} // namespace valdex
