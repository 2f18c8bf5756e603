#include "CMainDlg.h"
#include "platform/event_loop.h"
#include "ui_CMainDlg.h"

#include <QProgressBar>
#include <QTreeWidget>

namespace {

constexpr int kUnitImage = 1;

int SeverityImage(valdex::Severity severity) {
    switch (severity) {
    case valdex::Severity::Information:
        return 3;
    case valdex::Severity::Warning:
        return 4;
    case valdex::Severity::Error:
        return 5;
    }
    return 3;
}

} // namespace

void CMainDlg::unitFound(char letter) {
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    m_unitItems[letter] = addTreeItem(root, std::string(1, letter), kUnitImage);
    if (root)
        root->setExpanded(true);
}

void CMainDlg::unitMessage(char letter, const std::string& text, valdex::Severity severity,
                           bool expand) {
    const auto found = m_unitItems.find(letter);
    if (found == m_unitItems.end())
        return;
    addTreeItem(found->second, text, SeverityImage(severity));
    if (expand)
        found->second->setExpanded(true);
}

void CMainDlg::runMessage(const std::string& text, valdex::Severity severity) {
    addTreeItem(nullptr, text, SeverityImage(severity));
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

void CMainDlg::messageBox(const std::string& text, valdex::MessageKind kind) {
    m_messages->show(text, kind);
}

// The loopback test needs an open port; the settings can always be changed.
void CMainDlg::runEnded(bool portOpen) {
    m_ui->settingsButton->setEnabled(true);
    if (portOpen)
        m_ui->loopbackButton->setEnabled(true);
}

void CMainDlg::quit() {
    valdex::QuitEventLoopSoon();
}
