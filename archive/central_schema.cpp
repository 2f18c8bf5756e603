#include "central_schema.h"

#include "archive_sql.h"
#include "central_connection.h"

#include <QSqlQuery>
#include <array>
#include <span>

namespace valdex {
namespace {

// The advisory lock every store takes to look at and create the schema: "valdex" in ASCII.
constexpr qint64 kSchemaLock = 0x76616c646578;

// Version 1: every hour of every store, keyed by store, unit, date and hour, which serves "one
// store, one unit, a date range"; by_day serves "all stores, one day". The last statement of
// every step records the version it reaches.
constexpr std::array kCentralVersion1{
    "CREATE TABLE valdex_schema(version INTEGER PRIMARY KEY,"
    " applied_at TIMESTAMPTZ NOT NULL DEFAULT now())",
    "CREATE TABLE valdex_hours(store TEXT NOT NULL, unit CHAR(1) NOT NULL, date DATE NOT NULL,"
    " hour SMALLINT NOT NULL, count INTEGER NOT NULL, zero_filled BOOLEAN NOT NULL,"
    " merged BOOLEAN NOT NULL, gap_filled BOOLEAN NOT NULL,"
    " forwarded_at TIMESTAMPTZ NOT NULL DEFAULT now(), PRIMARY KEY(store, unit, date, hour))",
    "CREATE INDEX valdex_hours_by_day ON valdex_hours(date, store)",
    "INSERT INTO valdex_schema(version) VALUES(1)",
};

// Step i brings the schema from version i to version i + 1.
constexpr std::array<std::span<const char* const>, kCentralSchemaVersion> kCentralMigrations{
    kCentralVersion1,
};

// The version the database holds: 0 before the first step.
bool ReadVersion(QSqlQuery& query, int& version) {
    if (!query.exec(QStringLiteral("SELECT to_regclass('valdex_schema') IS NOT NULL")) ||
        !query.next())
        return false;
    if (!query.value(0).toBool()) {
        version = 0;
        return true;
    }
    if (!query.exec(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM valdex_schema")) ||
        !query.next())
        return false;
    version = query.value(0).toInt();
    return true;
}

} // namespace

ArchiveResult PrepareCentralSchema(const QSqlDatabase& db, const std::string& where) {
    QSqlDatabase connection = db;
    const std::string what = where + ": cannot prepare the schema: ";
    if (!connection.transaction())
        return {false, what + ServerError(connection.lastError())};
    QSqlQuery query(connection);
    int version = 0;
    // The lock goes with the transaction; the version is read after it is taken, so a store
    // that waited sees what the one before it created.
    if (!Run(query, "SELECT pg_advisory_xact_lock(?)", {QVariant::fromValue(kSchemaLock)}) ||
        !ReadVersion(query, version)) {
        const std::string reason = what + ServerError(query.lastError());
        connection.rollback();
        return {false, reason};
    }
    if (version > kCentralSchemaVersion || version < 0) {
        connection.rollback();
        return {false, where + ": schema version " + std::to_string(version) +
                           " is not one this program knows (up to " +
                           std::to_string(kCentralSchemaVersion) + ")"};
    }
    for (int step = version; step < kCentralSchemaVersion; ++step) {
        for (const char* statement : kCentralMigrations[static_cast<std::size_t>(step)]) {
            // Schema statements cannot be prepared in PostgreSQL; these hold no values.
            if (!query.exec(QString::fromLatin1(statement))) {
                const std::string reason = what + ServerError(query.lastError());
                connection.rollback();
                return {false, reason};
            }
        }
    }
    query.finish();
    if (!connection.commit())
        return {false, what + ServerError(connection.lastError())};
    return {};
}

} // namespace valdex
