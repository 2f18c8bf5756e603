#include "platform/qt_message_boxes.h"
#include "platform/stderr_message_boxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using valdex::MessageKind;

// Every box carries the icon of its kind and the application's display name, not the
// executable's, and shows its text as it stands with an OK button only.
TEST(MessageBox, ShowsTheIconOfItsKindUnderTheApplicationsDisplayName) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Valdex"));
    const struct {
        MessageKind kind;
        QMessageBox::Icon icon;
        const char* text;
    } rows[] = {
        {MessageKind::Information, QMessageBox::Information, "Sent:   a\r\nEcho:   a"},
        {MessageKind::Warning, QMessageBox::Warning, "Please enter an integer."},
        {MessageKind::Error, QMessageBox::Critical, "Failed to Open Port: /dev/ttyUSB0"},
    };
    for (const auto& row : rows) {
        const auto box = valdex::MakeMessageBox(row.text, row.kind, {}, nullptr);

        EXPECT_EQ(box->icon(), row.icon) << row.text;
        EXPECT_FALSE(box->iconPixmap().isNull()) << row.text;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Valdex")) << row.text;
        EXPECT_EQ(box->text().toStdString(), row.text);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok) << row.text;
        EXPECT_TRUE(box->informativeText().isEmpty()) << row.text;
    }
}

// The program's text is single-byte; the system's reason is UTF-8.
TEST(MessageBox, TextIsLatin1AndTheReasonUtf8) {
    const auto box =
        valdex::MakeMessageBox("Caf\xe9", MessageKind::Information, "Datei \xc3\xbc", nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8("Caf\xc3\xa9"));
    EXPECT_EQ(box->informativeText(), QString::fromUtf8("Datei \xc3\xbc"));
}

// The design's text stays as it is; the reason shows below it.
TEST(MessageBox, TheReasonIsTheInformativeText) {
    const auto box = valdex::MakeMessageBox("Failed to Open Port: /dev/ttyUSB0", MessageKind::Error,
                                            "no such device: /dev/ttyUSB0", nullptr);
    EXPECT_EQ(box->text().toStdString(), "Failed to Open Port: /dev/ttyUSB0");
    EXPECT_EQ(box->informativeText().toStdString(), "no such device: /dev/ttyUSB0");
}

// A box of the main window blocks that window only: the reports window stays usable.
TEST(MessageBox, ABoxOfAWindowBlocksThatWindowOnly) {
    QWidget window;
    const auto owned = valdex::MakeMessageBox("x", MessageKind::Information, {}, &window);
    const auto alone = valdex::MakeMessageBox("x", MessageKind::Information, {}, nullptr);
    EXPECT_EQ(owned->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(owned->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(owned->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_NE(alone->windowModality(), Qt::WindowModal);
}

// Without a display a box is one line on standard error, with its reason on the same line.
TEST(StderrMessageBox, TheReasonFollowsTheTextOnItsLine) {
    const std::string name = QCoreApplication::applicationName().toStdString();
    const struct {
        const char* reason;
        std::string line;
    } rows[] = {
        {"", name + ": Failed to Open Port: /dev/ttyUSB0\n"},
        {"no such device: /dev/ttyUSB0",
         name + ": Failed to Open Port: /dev/ttyUSB0 (no such device: /dev/ttyUSB0)\n"},
    };
    for (const auto& row : rows) {
        testing::internal::CaptureStderr();
        valdex::StderrMessageBoxes().show("Failed to Open Port: /dev/ttyUSB0", MessageKind::Error,
                                          row.reason);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.line);
    }
}

} // namespace
