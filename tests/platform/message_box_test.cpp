#include "platform/qt_message_boxes.h"

#include <QGuiApplication>
#include <QMessageBox>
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
        const auto box = valdex::MakeMessageBox(row.text, row.kind, nullptr);

        EXPECT_EQ(box->icon(), row.icon) << row.text;
        EXPECT_FALSE(box->iconPixmap().isNull()) << row.text;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Valdex")) << row.text;
        EXPECT_EQ(box->text().toStdString(), row.text);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok) << row.text;
    }
}

// The program's text is single-byte.
TEST(MessageBox, TextIsLatin1) {
    const auto box = valdex::MakeMessageBox("Caf\xe9", MessageKind::Information, nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8("Caf\xc3\xa9"));
}

} // namespace
