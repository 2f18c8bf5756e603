#include "CMainDlg.h"
#include "unit_menu.h"

#include <QTreeWidget>

namespace {

constexpr int kUnitImage = 1;

} // namespace

void CMainDlg::OnSendCommand() {
    UpdateData(true);
    m_collector.pollRun().sendText(m_commandText);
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

void CMainDlg::OnSetCurrentTime() {
    m_collector.pollRun().setCurrentTime();
}

void CMainDlg::OnLoopbackTest() {
    m_collector.pollRun().loopbackTest();
}

void CMainDlg::OnSelectUnit() {
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty() || TreeItemImage(selected.front()) != kUnitImage)
        return;
    const QByteArray letter = selected.front()->text(0).toLatin1();
    if (!letter.isEmpty())
        m_collector.pollRun().sendText(std::string(1, letter.front()));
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
    const std::unique_ptr<QMenu> menu =
        BuildUnitMenu(*this, TreeItemImage(item), m_collector.pollRun().state());
    menu->exec(m_tree->viewport()->mapToGlobal(position));
}
