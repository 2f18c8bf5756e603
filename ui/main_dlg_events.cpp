#include "latin1.h"
#include "main_dlg.h"
#include "platform/event_loop.h"
#include "ui_main_dlg.h"

#include <QProgressBar>
#include <QTreeWidget>

namespace valdex {
namespace {

constexpr int kUnitImage = 1;

int SeverityImage(Severity severity) {
    switch (severity) {
    case Severity::Information:
        return 3;
    case Severity::Warning:
        return 4;
    case Severity::Error:
        return 5;
    }
    return 3;
}

int KindImage(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return SeverityImage(Severity::Information);
    case MessageKind::Warning:
        return SeverityImage(Severity::Warning);
    case MessageKind::Error:
        return SeverityImage(Severity::Error);
    }
    return SeverityImage(Severity::Information);
}

} // namespace

void CMainDlg::unitFound(char letter) {
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    m_unitItems[letter] = addTreeItem(root, QString(QLatin1Char(letter)), kUnitImage);
    if (root)
        root->setExpanded(true);
}

void CMainDlg::unitMessage(char letter, const std::string& text, Severity severity, bool expand) {
    const auto found = m_unitItems.find(letter);
    if (found == m_unitItems.end())
        return;
    addTreeItem(found->second, Latin1ToQString(text), SeverityImage(severity));
    if (expand)
        found->second->setExpanded(true);
}

void CMainDlg::runMessage(const std::string& text, Severity severity) {
    addTreeItem(nullptr, Latin1ToQString(text), SeverityImage(severity));
}

void CMainDlg::statusChanged(const std::string& text) {
    m_statusText = text;
    refreshTextFields();
}

void CMainDlg::progressChanged(int value) {
    m_progress->setValue(value);
}

void CMainDlg::traceAppended(const std::string& text) {
    appendTrace(text);
    refreshTextFields();
}

// A message with a reason stays in the tree after its box is closed, the reason under it, so
// the operator can still read why once the box is gone.
void CMainDlg::messageBox(const std::string& text, MessageKind kind, const std::string& reason) {
    if (!reason.empty()) {
        QTreeWidgetItem* item = addTreeItem(nullptr, Latin1ToQString(text), KindImage(kind));
        QTreeWidgetItem* why =
            addTreeItem(item, QString::fromUtf8(reason.c_str()), KindImage(kind));
        // A long path leaves the items wider than the tree; the tooltips hold all of them.
        item->setToolTip(0, item->text(0));
        why->setToolTip(0, why->text(0));
        item->setExpanded(true);
    }
    m_messages->show(text, kind, reason);
}

// Settings, Collect Now and the loopback test wait for the poll run; whether the port is open
// is asked of the port itself (enableControls), since a vanished device ends a run as well.
void CMainDlg::runEnded(bool /*portOpen*/) {
    m_runGoing = false;
    enableControls();
}

void CMainDlg::quit() {
    QuitEventLoopSoon();
}

} // namespace valdex
