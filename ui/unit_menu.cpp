#include "unit_menu.h"

namespace valdex {
namespace {

constexpr int kRootImage = 0;
constexpr int kUnitImage = 1;

} // namespace

std::unique_ptr<QMenu> BuildUnitMenu(CMainDlg& dlg, int itemImage, PollState state, bool portOpen) {
    auto menu = std::make_unique<QMenu>(&dlg);
    // Both entries write to the line, which must be open and not in a conversation.
    const bool lineReady = state == PollState::Idle && portOpen;
    QAction* loopback =
        menu->addAction(QStringLiteral("Loopback &Test"), &dlg, &CMainDlg::OnLoopbackTest);
    loopback->setEnabled(lineReady && itemImage == kRootImage);
    QAction* selectUnit =
        menu->addAction(QStringLiteral("&Select Unit"), &dlg, &CMainDlg::OnSelectUnit);
    selectUnit->setEnabled(lineReady && itemImage == kUnitImage);
    // Reading the archive does not touch the line, so this one is offered during a run too.
    QAction* showCounts =
        menu->addAction(QString::fromUtf8("Show &Counts…"), &dlg, &CMainDlg::OnShowCounts);
    showCounts->setEnabled(itemImage == kUnitImage);
    return menu;
}

} // namespace valdex
