/*
 * Gathers two XPM and six PNG pictures into one QIcon, each with its size, so Qt can choose by
 * size.
 */
#include "program_icon.h"

namespace valdex {

QIcon ProgramIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/images/icon32.xpm"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/images/icon16.xpm"), QSize(16, 16));
    for (const int size : {22, 24, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/images/valdex4-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace valdex
