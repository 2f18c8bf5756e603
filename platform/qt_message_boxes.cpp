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
                                            QWidget* parent) {
    return std::make_unique<QMessageBox>(IconOf(kind), QGuiApplication::applicationDisplayName(),
                                         QString::fromLatin1(text.c_str()), QMessageBox::Ok,
                                         parent);
}

void QtMessageBoxes::show(const std::string& text, MessageKind kind) {
    if (RunningWithoutDisplay())
        return StderrMessageBoxes().show(text, kind);
    MakeMessageBox(text, kind, m_parent)->exec();
}

} // namespace valdex
