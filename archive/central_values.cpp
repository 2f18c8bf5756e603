/*
 * Turns times and column values into text PostgreSQL parses, and wraps a batch's statements in one
 * transaction on the caller's session.
 */
#include "central_values.h"

#include "platform/civil_time.h"

#include <QByteArray>
#include <QString>
#include <cstdio>

namespace valdex {

std::string UtcTimestamp(CalTime instant) {
    const NaiveFields utc = ToNaiveFields(instant);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ",
                  static_cast<long long>(utc.year), utc.month, utc.day, utc.hour, utc.minute,
                  utc.second);
    return text;
}

void ArrayLiteral::add(const std::string& plain) {
    append(plain);
}

void ArrayLiteral::addText(const std::string& text) {
    // The round trip replaces malformed UTF-8, but NUL is valid UTF-8 and survives it, hence the
    // check in the loop.
    const QByteArray valid =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    std::string quoted = "\"";
    for (const char c : valid) {
        if (c == '\0') {
            quoted += "\xEF\xBF\xBD";
            continue;
        }
        // Within the quotes a"b becomes a\"b, so the element does not end early.
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    append(quoted + '"');
}

// Unquoted, so it reads as SQL NULL, while addText("NULL") gives the word itself.
void ArrayLiteral::addNull() {
    append("NULL");
}

void ArrayLiteral::append(const std::string& element) {
    if (!m_elements.empty())
        m_elements += ',';
    m_elements += element;
}

ArchiveResult RunInTransaction(CentralSession& session,
                               const std::function<ArchiveResult()>& steps) {
    ArchiveResult result = session.run("BEGIN");
    if (result.ok)
        result = steps();
    if (result.ok)
        result = session.run("COMMIT");
    // Also runs after a failed BEGIN or COMMIT; its own result is dropped to keep the first
    // failure's reason.
    if (!result.ok)
        session.run("ROLLBACK");
    return result;
}

} // namespace valdex
