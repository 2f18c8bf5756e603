#include "CMainDlg.h"
#include "latin1.h"
#include "polling/conversation_limits.h"
#include "trace_rows.h"
#include "ui_CMainDlg.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>

namespace {

// The trace keeps a recent tail of what was received; log.all keeps everything.
constexpr std::size_t kTraceKeptText = std::size_t{256} * 1024;
constexpr int kTracePaneRows = 4000;
// What the pane shows when it has fallen far behind or is filled anew: a tail, so that one
// refresh never lays out more than this.
constexpr std::size_t kTracePaneText = std::size_t{64} * 1024;
// A fast line refreshes the pane at most this often; each refresh takes all that came meanwhile.
constexpr int kTraceRefreshMs = 100;

} // namespace

// Received text lines up in columns; Tab moves on to the next control, as the template's tab order
// has it, rather than into the text.
void CMainDlg::setupTracePane() {
    m_ui->traceEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_ui->traceEdit->setTabChangesFocus(true);
    m_ui->traceEdit->setMaximumBlockCount(kTracePaneRows);
    connect(m_ui->traceEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_refreshingTrace)
            m_traceEdited = true;
    });
}

// The trace keeps only a recent tail, so a line that never stops cannot use up the memory.
void CMainDlg::appendTrace(const std::string& text) {
    m_traceText += text;
    const std::size_t dropped = valdex::KeepTail(m_traceText, kTraceKeptText);
    m_traceShown -= std::min(m_traceShown, dropped);
}

// Received text reaches the pane at once, unless the pane was refreshed a moment ago: then it
// follows when that moment is over, together with whatever else came meanwhile. The cost of
// the pane thus stays flat however fast the line runs.
void CMainDlg::refreshTrace() {
    if (m_traceEdited || m_traceText.size() < m_traceShown)
        return showTraceTail();
    if (m_traceText.size() == m_traceShown || m_traceTimers->isActive(kTraceRefreshTimer))
        return;
    showNewTrace();
    m_traceTimers->start(kTraceRefreshTimer, kTraceRefreshMs);
}

void CMainDlg::onTraceRefreshTimer() {
    m_traceTimers->stop(kTraceRefreshTimer);
    if (m_traceText.size() == m_traceShown)
        return;
    showNewTrace();
    scrollTraceToEnd();
    m_traceTimers->start(kTraceRefreshTimer, kTraceRefreshMs);
}

void CMainDlg::showNewTrace() {
    if (m_traceText.size() - m_traceShown > kTracePaneText)
        return showTraceTail();
    m_refreshingTrace = true;
    QTextCursor cursor(m_ui->traceEdit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(valdex::FromLatin1(
        valdex::TraceRows(std::string_view(m_traceText).substr(m_traceShown), m_traceColumn)));
    m_traceShown = m_traceText.size();
    m_refreshingTrace = false;
}

void CMainDlg::showTraceTail() {
    m_refreshingTrace = true;
    m_traceColumn = 0;
    const std::size_t start = m_traceText.size() - std::min(m_traceText.size(), kTracePaneText);
    m_ui->traceEdit->setPlainText(valdex::FromLatin1(
        valdex::TraceRows(std::string_view(m_traceText).substr(start), m_traceColumn)));
    m_traceShown = m_traceText.size();
    m_traceEdited = false;
    m_refreshingTrace = false;
}

// What the operator typed into the pane becomes the trace.
void CMainDlg::takeEditedTrace() {
    if (!m_traceEdited)
        return;
    m_traceText = valdex::ToLatin1(
        m_ui->traceEdit->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")));
    m_traceShown = m_traceText.size();
    m_traceColumn = m_traceText.size() - (m_traceText.rfind('\n') + 1);
    m_traceEdited = false;
}

void CMainDlg::scrollTraceToEnd() {
    QScrollBar* bar = m_ui->traceEdit->verticalScrollBar();
    bar->setValue(bar->maximum());
}
