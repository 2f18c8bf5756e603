#include "main_dlg_fixture.h"
#include "ui/dialog_units.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <string>
#include <vector>

namespace {

using valdex::CMainDlg;

constexpr int kCommandBox = 1002;
constexpr int kTracePane = 1007;
constexpr int kSendButton = 1008;
constexpr int kDCommand = 1013;
constexpr int kTCommand = 1015;
constexpr int kSetTimeButton = 1011;

// The manual pane as a serial terminal shows it: what is sent among what is received.
class ManualPaneTest : public valdex::test::MainDlgFixture {
  protected:
    void SetUp() override {
        start();
        dialog->show();
    }

    QPlainTextEdit* pane() const {
        return static_cast<QPlainTextEdit*>(valdex::FindControl(dialog.get(), kTracePane));
    }
    QLineEdit* commandBox() const {
        return static_cast<QLineEdit*>(valdex::FindControl(dialog.get(), kCommandBox));
    }
    void click(int controlId) const {
        QTest::mouseClick(
            static_cast<QAbstractButton*>(valdex::FindControl(dialog.get(), controlId)),
            Qt::LeftButton);
    }
    void clickClear() const {
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("clearTraceButton")),
                          Qt::LeftButton);
    }

    // Received text, shown as the refresh timer would show it.
    void receive(const std::string& text) {
        dialog->traceAppended(text);
        if (traceRefreshTimer->isActive())
            traceRefreshTimer->fire();
    }

    void sendTyped(const QString& text) {
        commandBox()->setText(text);
        QTest::keyClick(commandBox(), Qt::Key_Return);
    }

    void typeIntoPane(const QString& text) {
        pane()->setFocus();
        pane()->moveCursor(QTextCursor::End);
        QTest::keyClicks(pane(), text);
    }

    std::string paneText() const { return pane()->toPlainText().toStdString(); }

    // The pane's rows that show what was sent.
    std::vector<std::string> sentRows() const {
        std::vector<std::string> rows;
        for (QTextBlock block = pane()->document()->begin(); block.isValid(); block = block.next())
            if (block.text().startsWith(QStringLiteral("→ ")))
                rows.push_back(block.text().toStdString());
        return rows;
    }
};

TEST_F(ManualPaneTest, WhatIsSentStandsOnARowOfItsOwnAndStaysOutOfTheTrace) {
    const struct {
        const char* name;
        std::string before;
        int button; // 0: typed into the command box
        const char* typed;
        std::string after;
        std::string pane;
        std::string trace;
    } rows[] = {
        {"afterALineEnd", "x\r\n", kTCommand, "", "T2026\r\n", "x\n→ T\nT2026\n", "x\r\nT2026\r\n"},
        // The pane breaks the received line for it; the trace keeps the line whole.
        {"withinALine", "\r\na>", kDCommand, "", "D\r\n", "\na>\n→ D\nD\n", "\r\na>D\r\n"},
        {"typed", "", 0, "hello", "", "→ hello\n", ""},
        {"clockSetting", "\r\nb>", kSetTimeButton, "", "", "\nb>\n→ T\n", "\r\nb>"},
    };
    for (const auto& row : rows) {
        clickClear();
        receive(row.before);
        if (row.button != 0)
            click(row.button);
        else
            sendTyped(QString::fromLatin1(row.typed));
        receive(row.after);

        EXPECT_EQ(paneText(), row.pane) << row.name;
        EXPECT_EQ(dialog->traceText(), row.trace) << row.name;
    }
}

// Sent rows are told apart by their colour as well as by their marker.
TEST_F(ManualPaneTest, SentRowsAreInTheLinkColour) {
    receive("x\r\n");
    click(kTCommand);
    receive("y\r\n");

    const QColor link = pane()->palette().color(QPalette::Link);
    for (QTextBlock block = pane()->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty())
            continue;
        const bool sent = block.text().startsWith(QStringLiteral("→ "));
        const QColor shown = block.begin().fragment().charFormat().foreground().color();
        EXPECT_EQ(shown == link, sent) << block.text().toStdString();
    }
}

// What the operator types into the pane becomes the trace; the sent rows stay rows of the
// pane, and the line breaks the pane made for them do not become line ends.
TEST_F(ManualPaneTest, TypedTextBecomesTheTraceWithoutTheSentRows) {
    receive("x\r\nab");
    click(kDCommand);
    receive("cd");
    typeIntoPane("!");

    click(kSendButton);

    EXPECT_EQ(dialog->traceText(), "x\r\nabcd!");
    EXPECT_EQ(sentRows(), std::vector<std::string>{"→ D"});
    EXPECT_EQ(paneText(), "x\nab\n→ D\ncd!");
}

// When the pane is filled anew from the trace's tail, each sent row comes back at its place.
TEST_F(ManualPaneTest, ThePaneFilledAnewKeepsTheSentRowsInPlace) {
    receive("x\r\n");
    click(kTCommand);
    receive("y\r\n");
    // Typing not yet taken over gives way to arriving text: the pane is filled anew.
    typeIntoPane("note");
    receive("z\r\n");

    EXPECT_EQ(paneText(), "x\n→ T\ny\nz\n");
}

// A long line pushes the oldest received text out of the trace; the sent rows within it go
// with it, and the later ones keep their places.
TEST_F(ManualPaneTest, SentRowsGoWithTheTextTheTraceDrops) {
    receive("first\r\n");
    click(kTCommand);
    std::string flood;
    for (int line = 0; line < 20000; ++line)
        flood += "line " + std::to_string(line) + " 100\t13:00\t042\r\n";
    receive(flood);
    click(kDCommand);
    receive("last\r\n");
    typeIntoPane("x");
    receive("");
    receive("after\r\n");

    EXPECT_EQ(sentRows(), std::vector<std::string>{"→ D"});
    EXPECT_TRUE(paneText().ends_with("042\n→ D\nlast\nafter\n"));
}

TEST_F(ManualPaneTest, ClearEmptiesThePaneAndTheTrace) {
    receive("x\r\n");
    click(kTCommand);

    clickClear();

    EXPECT_EQ(paneText(), "");
    EXPECT_EQ(dialog->traceText(), "");
    receive("y");
    click(kDCommand);
    EXPECT_EQ(paneText(), "y\n→ D\n");
}

// Up and Down in the command box bring back what was sent, the letter buttons' letters too,
// and Down past the newest the text being typed.
TEST_F(ManualPaneTest, UpAndDownInTheCommandBoxBringBackWhatWasSent) {
    sendTyped(QStringLiteral("a"));
    click(kDCommand);
    commandBox()->setText(QStringLiteral("xyz"));
    const struct {
        Qt::Key key;
        const char* shown;
    } steps[] = {{Qt::Key_Up, "D"},   {Qt::Key_Up, "a"},     {Qt::Key_Up, "a"},
                 {Qt::Key_Down, "D"}, {Qt::Key_Down, "xyz"}, {Qt::Key_Down, "xyz"}};
    for (const auto& step : steps) {
        QTest::keyClick(commandBox(), step.key);
        EXPECT_EQ(commandBox()->text().toStdString(), step.shown);
    }

    // What comes back is sent as typed.
    QTest::keyClick(commandBox(), Qt::Key_Up);
    QTest::keyClick(commandBox(), Qt::Key_Up);
    serial->written.clear();
    QTest::keyClick(commandBox(), Qt::Key_Return);
    EXPECT_EQ(serial->written, "a");
}

} // namespace
