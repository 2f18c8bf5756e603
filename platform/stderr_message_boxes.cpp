/*
 * Prints each message as one line on standard error and flushes it, so it appears before show
 * returns.
 */
#include "stderr_message_boxes.h"

#include <QCoreApplication>
#include <cstdio>

namespace valdex {

void StderrMessageBoxes::show(const std::string& text, MessageKind /*kind*/,
                              const std::string& reason) {
    const QByteArray caption = QCoreApplication::applicationName().toLocal8Bit();
    // An empty reason leaves the brackets out too.
    const std::string line = reason.empty() ? text : text + " (" + reason + ")";
    std::fprintf(stderr, "%s: %s\n", caption.constData(), line.c_str());
    std::fflush(stderr);
}

} // namespace valdex
