#include "qt_message_boxes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

namespace valdex {

bool RunningWithoutDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void QtMessageBoxes::show(const std::string& text) {
    const QString caption = QCoreApplication::applicationName();
    if (RunningWithoutDisplay()) {
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.c_str());
        std::fflush(stderr);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, QString::fromLatin1(text.c_str()),
                    QMessageBox::Ok, m_parent);
    box.exec();
}

} // namespace valdex
