#pragma once

#include <QString>
#include <string>

namespace valdex {

// The program's text is single-byte; widgets take and give it as Latin-1.
inline QString Latin1ToQString(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string QStringToLatin1(const QString& text) {
    return text.toLatin1().toStdString();
}

} // namespace valdex
