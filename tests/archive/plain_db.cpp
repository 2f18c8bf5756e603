/*
 * Opens a SQLite file through Qt SQL under a connection name of its own and runs single statements
 * on it for a test. The object keeps just that name, and each call looks the connection up by it.
 * Failures go to the current test as GoogleTest failures, not to the caller.
 */
#include "plain_db.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <gtest/gtest.h>

namespace valdex::test {
namespace {

// Gives each PlainDb a different name: addDatabase with a name already in use would replace the
// older connection.
std::atomic<int> g_next{0};

} // namespace

PlainDb::PlainDb(const std::string& path)
    : m_name(QStringLiteral("plain-db-%1").arg(g_next.fetch_add(1))) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(QString::fromStdString(path));
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
}

PlainDb::~PlainDb() {
    {
        // The inner block destroys this handle before removeDatabase, which warns of a connection
        // still in use otherwise.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void PlainDb::exec(const char* sql, std::initializer_list<QVariant> values) {
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    // A failed ASSERT leaves exec alone; the calling test runs on.
    ASSERT_TRUE(query.prepare(QString::fromLatin1(sql)))
        << sql << ": " << query.lastError().text().toStdString();
    for (const QVariant& value : values)
        query.addBindValue(value);
    ASSERT_TRUE(query.exec()) << sql << ": " << query.lastError().text().toStdString();
}

QVariant PlainDb::scalar(const char* sql, std::initializer_list<QVariant> values) {
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    // ASSERT_TRUE needs a function returning void, hence ADD_FAILURE and an invalid QVariant here.
    if (!query.prepare(QString::fromLatin1(sql))) {
        ADD_FAILURE() << sql << ": " << query.lastError().text().toStdString();
        return {};
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        ADD_FAILURE() << sql << ": " << query.lastError().text().toStdString();
        return {};
    }
    return query.next() ? query.value(0) : QVariant();
}

} // namespace valdex::test
