/*
 * Shows a message in a Qt box, or passes it to StderrMessageBoxes when the platform has no
 * display. QtMessageBoxes::show makes that choice; MakeMessageBox only builds the box, and its
 * caller runs it.
 */
#include "qt_message_boxes.h"

#include "stderr_message_boxes.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace valdex {
namespace {

QMessageBox::Icon IconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

bool RunningWithoutDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, MessageKind kind,
                                            const std::string& reason, QWidget* parent) {
    auto box =
        std::make_unique<QMessageBox>(IconOf(kind), QGuiApplication::applicationDisplayName(),
                                      QString::fromLatin1(text.c_str()), QMessageBox::Ok, parent);
    box->setInformativeText(QString::fromUtf8(reason.c_str()));
    // CustomizeWindowHint drops the default title bar hints, so just the ones named here apply.
    box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint);
    // Without this, exec() makes the box application modal, as it does for one without a parent.
    if (parent)
        box->setWindowModality(Qt::WindowModal);
    return box;
}

void QtMessageBoxes::show(const std::string& text, MessageKind kind, const std::string& reason) {
    if (RunningWithoutDisplay())
        return StderrMessageBoxes().show(text, kind, reason);
    // The temporary owner lives until exec() returns, then deletes the box.
    MakeMessageBox(text, kind, reason, m_parent)->exec();
}

} // namespace valdex
