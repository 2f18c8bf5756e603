#include "platform/qt_message_boxes.h"

#include <QApplication>

// A window start that cannot begin, such as one in a folder that cannot be entered, says why in a
// message box: whoever started it from the desktop's menu sees no standard error.
extern "C" __attribute__((visibility("default"))) void
valdex4_show_start_problem(char** argv, const char* text, const char* reason) {
    // Qt gets the program's name only, as in the window's own start.
    int qtArgumentCount = 1;
    QApplication application(qtArgumentCount, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Valdex"));
    valdex::QtMessageBoxes().show(text, valdex::MessageKind::Error, reason);
}
