#include "qt_message_boxes.h"

#include "stderr_message_boxes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace valdex {

bool RunningWithoutDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void QtMessageBoxes::show(const std::string& text) {
    if (RunningWithoutDisplay())
        return StderrMessageBoxes().show(text);
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                    QString::fromLatin1(text.c_str()), QMessageBox::Ok, m_parent);
    box.exec();
}

} // namespace valdex
