#include "latin1.h"
#include "main_dlg.h"
#include "polling/conversation_limits.h"
#include "trace_rows.h"
#include "ui_main_dlg.h"

#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

namespace valdex {
namespace {

// The trace keeps a recent tail of what was received; log.all keeps everything.
constexpr std::size_t kTraceKeptText = std::size_t{256} * 1024;
constexpr int kTracePaneRows = 4000;
// What the pane shows when it has fallen far behind or is filled anew: a tail, so that one
// refresh never lays out more than this.
constexpr std::size_t kTracePaneText = std::size_t{64} * 1024;
// A fast line refreshes the pane at most this often; each refresh takes all that came meanwhile.
constexpr int kTraceRefreshMs = 100;

// What was sent stands on a row of its own after this marker, in the link colour. The row's
// block says where it stood in the received text: after a line end the received text had, or
// within a line, where the pane broke the line for it.
const QString kSentMarker = QStringLiteral("→ ");
constexpr int kSentProperty = QTextFormat::UserProperty;
constexpr int kSentAfterLineEnd = 1;
constexpr int kSentWithinLine = 2;

int SentPlace(const QTextBlock& block) {
    return block.blockFormat().intProperty(kSentProperty);
}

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
    connect(m_ui->traceEdit, &QPlainTextEdit::customContextMenuRequested, this,
            &CMainDlg::openTraceMenu);
}

// The pane's own menu (copy, select all...), and Clear.
void CMainDlg::openTraceMenu(const QPoint& position) {
    const std::unique_ptr<QMenu> menu(m_ui->traceEdit->createStandardContextMenu());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Cl&ear"), this, &CMainDlg::OnClearTrace);
    menu->exec(m_ui->traceEdit->viewport()->mapToGlobal(position));
}

void CMainDlg::OnClearTrace() {
    m_traceText.clear();
    m_sent.clear();
    m_traceShown = 0;
    m_traceColumn = 0;
    m_refreshingTrace = true;
    m_ui->traceEdit->clear();
    m_refreshingTrace = false;
    m_traceEdited = false;
}

// The trace keeps only a recent tail, so a line that never stops cannot use up the memory.
void CMainDlg::appendTrace(const std::string& text) {
    m_traceText += text;
    const std::size_t dropped = KeepNewestText(m_traceText, kTraceKeptText);
    m_traceShown -= std::min(m_traceShown, dropped);
    m_sent.dropHead(dropped);
}

// What the operator sent goes into the pane at once, after all that was received before it; the
// trace itself stays what was received. Typing in the pane not yet taken over gives way, as it
// does to arriving text.
void CMainDlg::showSent(const std::string& text) {
    m_sent.add(m_traceText.size(), text);
    if (m_traceEdited || m_traceText.size() < m_traceShown)
        showTraceTail();
    else
        showNewTrace();
    scrollTraceToEnd();
}

// Received text reaches the pane at once, unless the pane was refreshed a moment ago: then it
// follows when that moment is over, together with whatever else came meanwhile. The cost of
// the pane thus stays flat however fast the line runs.
void CMainDlg::refreshTrace() {
    if (m_traceEdited || m_traceText.size() < m_traceShown)
        return showTraceTail();
    if (m_traceText.size() == m_traceShown || m_traceRefreshTimer->isActive())
        return;
    showNewTrace();
    m_traceRefreshTimer->start(kTraceRefreshMs);
}

// The pause after a refresh is over: what came meanwhile is shown, and a new pause begins.
void CMainDlg::showHeldBackTrace() {
    m_traceRefreshTimer->stop();
    if (m_traceText.size() == m_traceShown)
        return;
    showNewTrace();
    scrollTraceToEnd();
    m_traceRefreshTimer->start(kTraceRefreshMs);
}

void CMainDlg::showNewTrace() {
    if (m_traceText.size() - m_traceShown > kTracePaneText)
        return showTraceTail();
    QTextCursor cursor(m_ui->traceEdit->document());
    cursor.movePosition(QTextCursor::End);
    insertTrace(cursor, m_traceShown, m_sent.shown());
}

void CMainDlg::showTraceTail() {
    m_refreshingTrace = true;
    m_ui->traceEdit->clear();
    m_refreshingTrace = false;
    m_traceColumn = 0;
    const std::size_t start = m_traceText.size() - std::min(m_traceText.size(), kTracePaneText);
    QTextCursor cursor(m_ui->traceEdit->document());
    insertTrace(cursor, start, m_sent.firstFrom(start));
    m_traceEdited = false;
}

// The received text from `from` on, with the sent marks from firstMark on at their places.
void CMainDlg::insertTrace(QTextCursor& cursor, std::size_t from, std::size_t firstMark) {
    m_refreshingTrace = true;
    const std::deque<SentMark>& marks = m_sent.marks();
    for (std::size_t index = firstMark; index < marks.size(); ++index) {
        insertReceived(cursor, from, marks[index].offset);
        insertSent(cursor, marks[index].text);
        from = marks[index].offset;
    }
    insertReceived(cursor, from, m_traceText.size());
    m_traceShown = m_traceText.size();
    m_sent.setShown(marks.size());
    m_refreshingTrace = false;
}

void CMainDlg::insertReceived(QTextCursor& cursor, std::size_t from, std::size_t to) {
    if (from >= to)
        return;
    cursor.insertText(Latin1ToQString(TraceRows(
                          std::string_view(m_traceText).substr(from, to - from), m_traceColumn)),
                      QTextCharFormat());
}

void CMainDlg::insertSent(QTextCursor& cursor, const std::string& text) {
    const bool withinLine = m_traceColumn != 0;
    if (withinLine)
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextBlockFormat sentBlock;
    sentBlock.setProperty(kSentProperty, withinLine ? kSentWithinLine : kSentAfterLineEnd);
    cursor.setBlockFormat(sentBlock);
    QTextCharFormat sentText;
    sentText.setForeground(m_ui->traceEdit->palette().color(QPalette::Link));
    cursor.insertText(kSentMarker + Latin1ToQString(text), sentText);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    m_traceColumn = 0;
}

// What the operator typed into the pane becomes the trace. The rows of what was sent are the
// pane's, not the trace's: they stay marks, at their places in the new text, and the line
// breaks the pane made for them go.
void CMainDlg::takeEditedTrace() {
    if (!m_traceEdited)
        return;
    std::string text;
    SentMarks sent;
    bool breakBefore = false;
    for (QTextBlock block = m_ui->traceEdit->document()->begin(); block.isValid();
         block = block.next()) {
        const int place = SentPlace(block);
        if (place == 0) {
            if (breakBefore)
                text += "\r\n";
            text += QStringToLatin1(block.text());
            breakBefore = true;
            continue;
        }
        if (breakBefore && place == kSentAfterLineEnd)
            text += "\r\n";
        breakBefore = false;
        sent.add(text.size(), QStringToLatin1(block.text().remove(0, kSentMarker.size())));
    }
    m_traceText = std::move(text);
    m_sent = std::move(sent);
    m_sent.setShown(m_sent.marks().size());
    m_traceShown = m_traceText.size();
    m_traceColumn = m_traceText.size() - (m_traceText.rfind('\n') + 1);
    m_traceEdited = false;
}

void CMainDlg::scrollTraceToEnd() {
    QScrollBar* bar = m_ui->traceEdit->verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace valdex
