/*
 * Helpers that run SQL through Qt, and a transaction guard whose m_active flag is set by a
 * successful BEGIN and cleared by a successful COMMIT, which tells the destructor whether a
 * rollback is due.
 */
#include "archive_sql.h"

namespace valdex {

std::string ErrorText(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.toStdString();
}

bool RunStatement(QSqlQuery& query, const char* sql, std::initializer_list<QVariant> values) {
    if (!query.prepare(QString::fromLatin1(sql)))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

QString UnitValue(char unit) {
    return QString(QChar::fromLatin1(unit));
}

Transaction::Transaction(const QSqlDatabase& db) : m_db(db) {
    QSqlQuery query(m_db);
    m_active = query.exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!m_active)
        m_error = query.lastError();
}

Transaction::~Transaction() {
    if (m_active) {
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("ROLLBACK"));
    }
}

bool Transaction::commit() {
    QSqlQuery query(m_db);
    // A failed COMMIT leaves m_active set, so the destructor still rolls back, and the reason
    // stays readable through error().
    if (!query.exec(QStringLiteral("COMMIT"))) {
        m_error = query.lastError();
        return false;
    }
    m_active = false;
    return true;
}

} // namespace valdex
