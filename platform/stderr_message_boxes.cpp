#include "stderr_message_boxes.h"

#include <QCoreApplication>
#include <cstdio>

namespace valdex {

void StderrMessageBoxes::show(const std::string& text, MessageKind /*kind*/) {
    const QByteArray caption = QCoreApplication::applicationName().toLocal8Bit();
    std::fprintf(stderr, "%s: %s\n", caption.constData(), text.c_str());
    std::fflush(stderr);
}

} // namespace valdex
