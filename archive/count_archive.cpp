#include "count_archive.h"

#include "archive_sql.h"
#include "config/unit_letters.h"
#include "counts/unit_frame.h"
#include "hours_migration.h"
#include "platform/local_time.h"
#include "platform/own_file.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <unistd.h>

namespace valdex {
namespace {

// Version 1: runs, what each unit did in them, the dumps, and one row per unit, date and hour.
// The last statement of every step records the version it reaches.
constexpr std::array kVersion1{
    "CREATE TABLE runs(id INTEGER PRIMARY KEY, started_at TEXT, ended_at TEXT, units_found TEXT,"
    " error_text TEXT)",
    "CREATE TABLE run_units(run_id INTEGER NOT NULL REFERENCES runs(id), unit TEXT NOT NULL,"
    " clock_read_at TEXT, clock_error_min INTEGER, outcome TEXT NOT NULL,"
    " power_outages INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(run_id, unit))",
    "CREATE TABLE dumps(id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL REFERENCES runs(id),"
    " unit TEXT NOT NULL, received_at TEXT, raw INTEGER NOT NULL, text BLOB)",
    "CREATE TABLE hours(unit TEXT NOT NULL, date TEXT NOT NULL, hour INTEGER NOT NULL,"
    " count INTEGER NOT NULL, zero_filled INTEGER NOT NULL, merged INTEGER NOT NULL,"
    " gap_filled INTEGER NOT NULL, run_id INTEGER REFERENCES runs(id),"
    " sent INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(unit, date, hour)) WITHOUT ROWID",
    "CREATE INDEX hours_by_date ON hours(date, count)",
    "CREATE INDEX hours_unsent ON hours(unit, date, hour) WHERE sent = 0",
    "PRAGMA user_version = 1",
};

// Version 2: an hour is keyed by the instant it began (UTC seconds), so a day on which the
// clocks go back holds its repeated hour twice; its local date, hour and UTC offset stay for
// the views. The rows are kept in the order of the key, so a unit's hours are read in one sweep.
// The version-1 rows are moved between the two halves of the step.
constexpr std::array kVersion2Tables{
    "ALTER TABLE hours RENAME TO hours_v1",
    "CREATE TABLE hours(unit TEXT NOT NULL, start INTEGER NOT NULL, date TEXT NOT NULL,"
    " hour INTEGER NOT NULL, utc_offset INTEGER NOT NULL, count INTEGER NOT NULL,"
    " zero_filled INTEGER NOT NULL, merged INTEGER NOT NULL, gap_filled INTEGER NOT NULL,"
    " run_id INTEGER REFERENCES runs(id), sent INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY(unit, start)) WITHOUT ROWID",
};
constexpr std::array kVersion2Indexes{
    "DROP TABLE hours_v1",
    // Holds the count too, so daily totals never visit the rows themselves.
    "CREATE INDEX hours_by_date ON hours(date, count)",
    "CREATE INDEX hours_unsent ON hours(unit, start) WHERE sent = 0",
    "PRAGMA user_version = 2",
};

// Version 3: an hour in which the unit marked a power outage is flagged `outage`. Before it, a
// power-out entry the correction left in place, as on a unit's first collection, was archived
// with the version "1" mark 255 as its count. Such a row is told by its dump: one the correction
// found outages in and whose lines carry no version "2" mark (TAB X), so its lines were version
// "1", where 255 is only ever the mark. A row a repair touched may hold 255 as a sum and stays.
constexpr const char* kMendPowerOutMarks =
    "UPDATE hours SET count = 0, outage = 1, sent = 0"
    " WHERE count = 255 AND zero_filled = 0 AND merged = 0 AND gap_filled = 0"
    " AND EXISTS(SELECT 1 FROM run_units u WHERE u.run_id = hours.run_id"
    " AND u.unit = hours.unit AND u.power_outages > 0)"
    " AND EXISTS(SELECT 1 FROM dumps d WHERE d.run_id = hours.run_id AND d.unit = hours.unit"
    " AND d.raw = 0)"
    " AND NOT EXISTS(SELECT 1 FROM dumps d WHERE d.run_id = hours.run_id"
    " AND d.unit = hours.unit AND instr(d.text, X'0958') > 0)";
// A zero-filled hour was a power-out hour the correction set to zero, except in a dump with two
// or more long outages ("not corrected"), where hours that were none are zeroed as well.
constexpr const char* kMarkZeroedOutages =
    "UPDATE hours SET outage = 1, sent = 0 WHERE zero_filled = 1"
    " AND EXISTS(SELECT 1 FROM run_units u WHERE u.run_id = hours.run_id"
    " AND u.unit = hours.unit AND u.power_outages > 0 AND u.outcome NOT LIKE '%not corrected%')";
// The mended rows go to the central archive again. Daily totals also count the store hours each
// unit archived, so the date index holds the unit and the hour too.
constexpr std::array kVersion3{
    "ALTER TABLE hours ADD COLUMN outage INTEGER NOT NULL DEFAULT 0",
    kMendPowerOutMarks,
    kMarkZeroedOutages,
    "DROP INDEX hours_by_date",
    "CREATE INDEX hours_by_date ON hours(date, unit, hour, count)",
    "PRAGMA user_version = 3",
};

// Version 4: a unit's outcome is kept as codes (unit_outcome.h) instead of a sentence: its
// result, the correction's verdict (NULL without one) and whether its outages could not be
// corrected. The sentences of older versions ("saved, time gap, 2 outages corrected") are read
// into them; a sentence this program never wrote is kept as its result.
constexpr std::array kVersion4{
    "ALTER TABLE run_units ADD COLUMN result TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE run_units ADD COLUMN verdict TEXT",
    "ALTER TABLE run_units ADD COLUMN outages_not_corrected INTEGER NOT NULL DEFAULT 0",
    "UPDATE run_units SET"
    " result = CASE WHEN outcome = 'saved raw' THEN 'saved_raw'"
    " WHEN outcome = 'saved' OR outcome GLOB 'saved, *' THEN 'saved'"
    " WHEN outcome = 'not saved' THEN 'not_saved' WHEN outcome = 'format error' THEN 'format_error'"
    " WHEN outcome = 'no answer' THEN 'no_answer' WHEN outcome = 'not found' THEN 'not_found'"
    " WHEN outcome = 'imported' THEN 'imported' WHEN outcome = 'imported raw' THEN 'imported_raw'"
    " ELSE outcome END,"
    " verdict = CASE WHEN outcome GLOB 'saved, time gap*' THEN 'time_gap'"
    " WHEN outcome GLOB 'saved, time overlap*' THEN 'time_overlap' END,"
    " outages_not_corrected = outcome GLOB 'saved,* not corrected'",
    "ALTER TABLE run_units DROP COLUMN outcome",
    "PRAGMA user_version = 4",
};

// Version 5: a run is marked `sent` once the central archive has committed it with its units'
// outcomes. Runs of older versions are unsent and go with the next forwarding; the partial index
// holds exactly the runs that wait.
constexpr std::array kVersion5{
    "ALTER TABLE runs ADD COLUMN sent INTEGER NOT NULL DEFAULT 0",
    "CREATE INDEX runs_unsent ON runs(id) WHERE sent = 0",
    "PRAGMA user_version = 5",
};

// Step i brings the schema from version i to version i + 1: its statements, then what moves
// rows, if anything, then its closing statements.
struct MigrationStep {
    std::span<const char* const> statements;
    bool (*moveRows)(const QSqlDatabase&, std::string&) = nullptr;
    std::span<const char* const> closing{};
};

const std::array<MigrationStep, CountArchive::kSchemaVersion> kMigrations{
    MigrationStep{kVersion1}, MigrationStep{kVersion2Tables, MoveVersion1Hours, kVersion2Indexes},
    MigrationStep{kVersion3}, MigrationStep{kVersion4},
    MigrationStep{kVersion5},
};

// The statements that save an hour: a collection replaces a row already there and makes it
// unsent again; an addition leaves it as it is.
constexpr const char* kReplaceHour =
    "INSERT INTO hours(unit, start, date, hour, utc_offset, count, zero_filled, merged,"
    " gap_filled, outage, run_id) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT(unit, start) DO UPDATE SET date = excluded.date, hour = excluded.hour,"
    " utc_offset = excluded.utc_offset, count = excluded.count,"
    " zero_filled = excluded.zero_filled, merged = excluded.merged,"
    " gap_filled = excluded.gap_filled, outage = excluded.outage, run_id = excluded.run_id,"
    " sent = 0";
constexpr const char* kAddHour =
    "INSERT INTO hours(unit, start, date, hour, utc_offset, count, zero_filled, merged,"
    " gap_filled, outage, run_id) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT(unit, start) DO NOTHING";

std::atomic<unsigned> g_nextConnection{0};

// A local time as "YYYY-MM-DD HH:MM:SS"; SQL NULL for "no time".
QVariant TimeValue(CalTime time) {
    if (time == 0)
        return {};
    return QString::fromStdString(FormatLocalTime(time, "%Y-%m-%d %H:%M:%S"));
}

// A stored code; SQL NULL for none.
QVariant CodeValue(std::string_view code) {
    if (code.empty())
        return {};
    return QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size()));
}

QByteArray Bytes(const std::string& text) {
    return {text.data(), static_cast<qsizetype>(text.size())};
}

} // namespace

CountArchive::CountArchive()
    : m_connection("valdex-archive-" + std::to_string(g_nextConnection.fetch_add(1))) {}

CountArchive::~CountArchive() {
    close();
}

void CountArchive::close() {
    const QString name = QString::fromStdString(m_connection);
    if (QSqlDatabase::contains(name)) {
        // Every handle on the connection must be gone before it is removed.
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    m_open = false;
}

ArchiveResult CountArchive::failure(const std::string& what) const {
    return {false, (m_path.empty() ? std::string("count archive") : m_path) + ": " + what};
}

ArchiveResult CountArchive::open(const std::string& path) {
    close();
    m_path = path;
    // SQLite would quietly open a read-only file for reading only; say so at once instead.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return failure(std::string("is read-only: ") + std::strerror(errno));
    ArchiveResult result = connect(false);
    if (result.ok)
        result = prepareFile();
    if (result.ok)
        result = migrate();
    if (!result.ok) {
        close();
        return result;
    }
    m_open = true;
    return {};
}

ArchiveResult CountArchive::openForReading(const std::string& path) {
    close();
    m_path = path;
    // SQLite would create a missing file even to read it.
    if (::access(path.c_str(), F_OK) != 0)
        return failure(std::string("cannot open: ") + std::strerror(errno));
    ArchiveResult result = connect(true);
    if (result.ok)
        result = checkVersion();
    if (!result.ok) {
        close();
        return result;
    }
    m_open = true;
    return {};
}

// Adds this object's connection and opens the file. The handle is gone on return, so a failure
// can remove the connection cleanly.
ArchiveResult CountArchive::connect(bool readOnly) {
    // SQLite follows a symbolic link in place of the archive or a file it keeps beside it, and
    // would create or write what the link points to: only regular files will do.
    for (const char* companion : {"", "-wal", "-shm", "-journal"}) {
        bool exists = false;
        if (const FileResult found = FindOwnFile(m_path + companion, exists); !found.ok)
            return failure("cannot open: " + found.reason);
    }
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromStdString(m_connection));
    if (!db.isValid())
        return failure("the SQLite driver of Qt is missing (package libqt6sql6-sqlite)");
    if (readOnly)
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    db.setDatabaseName(QString::fromStdString(m_path));
    if (!db.open())
        return failure("cannot open: " + ErrorText(db.lastError()));
    return {};
}

// Connection settings: a busy timeout so a second writer waits instead of failing, WAL so readers
// never block the writer, and foreign keys so rows cannot point at a run that does not exist.
ArchiveResult CountArchive::prepareFile() {
    QSqlQuery query(QSqlDatabase::database(QString::fromStdString(m_connection), false));
    if (!RunStatement(query, "PRAGMA busy_timeout = 5000"))
        return failure("cannot set the busy timeout: " + ErrorText(query.lastError()));
    if (!RunStatement(query, "PRAGMA journal_mode = WAL") || !query.next())
        return failure("cannot set the journal mode: " + ErrorText(query.lastError()));
    const QString mode = query.value(0).toString();
    if (mode.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
        return failure("cannot turn on WAL, the journal mode stays " + mode.toStdString());
    if (!RunStatement(query, "PRAGMA foreign_keys = ON"))
        return failure("cannot turn on foreign keys: " + ErrorText(query.lastError()));
    return {};
}

// A reader understands exactly this program's schema; it cannot bring an older one up to date.
ArchiveResult CountArchive::checkVersion() {
    QSqlQuery query(QSqlDatabase::database(QString::fromStdString(m_connection), false));
    if (!RunStatement(query, "PRAGMA user_version") || !query.next())
        return failure("cannot read the schema version: " + ErrorText(query.lastError()));
    const int version = query.value(0).toInt();
    if (version > 0 && version < kSchemaVersion)
        return failure("schema version " + std::to_string(version) +
                       " is older than the one this program reads (" +
                       std::to_string(kSchemaVersion) +
                       "); the next collection, or `valdex4 --import-unit-files` in this folder, "
                       "brings it up to date");
    if (version != kSchemaVersion)
        return failure("schema version " + std::to_string(version) +
                       " is not the one this program reads (" + std::to_string(kSchemaVersion) +
                       ")");
    return {};
}

// Applies the missing migration steps, each in its own transaction. The version is read inside
// the transaction, so two programs opening a fresh file at once do not both apply a step.
ArchiveResult CountArchive::migrate() {
    const QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(m_connection), false);
    for (;;) {
        Transaction transaction(db);
        if (!transaction.started())
            return failure("cannot start the schema update: " + ErrorText(transaction.error()));
        int version = 0;
        {
            QSqlQuery query(db);
            if (!RunStatement(query, "PRAGMA user_version") || !query.next())
                return failure("cannot read the schema version: " + ErrorText(query.lastError()));
            version = query.value(0).toInt();
        }
        if (version > kSchemaVersion)
            return failure("schema version " + std::to_string(version) +
                           " is newer than this program knows (" + std::to_string(kSchemaVersion) +
                           ")");
        if (version < 0)
            return failure("schema version " + std::to_string(version) + " is not valid");
        if (version == kSchemaVersion)
            return {}; // the transaction rolls back; nothing was written
        const std::string what =
            "cannot update the schema to version " + std::to_string(version + 1);
        const MigrationStep& step = kMigrations[static_cast<std::size_t>(version)];
        QSqlQuery query(db);
        for (const char* statement : step.statements) {
            if (!RunStatement(query, statement))
                return failure(what + ": " + ErrorText(query.lastError()));
        }
        std::string reason = what + ": ";
        if (step.moveRows && !step.moveRows(db, reason))
            return failure(reason);
        for (const char* statement : step.closing) {
            if (!RunStatement(query, statement))
                return failure(what + ": " + ErrorText(query.lastError()));
        }
        query.finish();
        if (!transaction.commit())
            return failure("cannot update the schema to version " + std::to_string(version + 1) +
                           ": " + ErrorText(transaction.error()));
    }
}

ArchiveResult CountArchive::beginRun(CalTime startedAt, std::int64_t& runId) {
    if (!m_open)
        return failure("is not open");
    QSqlQuery query(QSqlDatabase::database(QString::fromStdString(m_connection), false));
    if (!RunStatement(query, "INSERT INTO runs(started_at) VALUES(?)", {TimeValue(startedAt)}))
        return failure("cannot record the run: " + ErrorText(query.lastError()));
    runId = query.lastInsertId().toLongLong();
    return {};
}

ArchiveResult CountArchive::endRun(std::int64_t runId, CalTime endedAt,
                                   const std::string& unitsFound, const std::string& errorText) {
    if (!m_open)
        return failure("is not open");
    QSqlQuery query(QSqlDatabase::database(QString::fromStdString(m_connection), false));
    if (!RunStatement(query,
                      "UPDATE runs SET ended_at = ?, units_found = ?, error_text = ? WHERE id = ?",
                      {TimeValue(endedAt), QString::fromStdString(unitsFound),
                       QString::fromStdString(errorText), QVariant::fromValue<qint64>(runId)}))
        return failure("cannot record the end of run " + std::to_string(runId) + ": " +
                       ErrorText(query.lastError()));
    if (query.numRowsAffected() != 1)
        return failure("cannot record the end of run " + std::to_string(runId) +
                       ": there is no such run");
    return {};
}

ArchiveResult CountArchive::saveUnit(std::int64_t runId, const UnitCollection& collection) {
    return save(runId, collection, nullptr);
}

ArchiveResult CountArchive::addUnit(std::int64_t runId, const UnitCollection& collection,
                                    AddedHours& added) {
    added = {};
    return save(runId, collection, &added);
}

ArchiveResult CountArchive::save(std::int64_t runId, const UnitCollection& collection,
                                 AddedHours* added) {
    if (!m_open)
        return failure("is not open");
    std::size_t slot = 0;
    if (!UnitSlot(collection.unit, slot))
        return failure(std::string("cannot save unit '") + collection.unit +
                       "': not a unit letter a-p");
    const std::string what = std::string("cannot save unit ") + collection.unit + " of run " +
                             std::to_string(runId) + ": ";
    const QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(m_connection), false);
    Transaction transaction(db);
    if (!transaction.started())
        return failure(what + ErrorText(transaction.error()));

    const QVariant run = QVariant::fromValue<qint64>(runId);
    const QString unit = UnitValue(collection.unit);
    QSqlQuery query(db);
    // A unit that answered no dump has its outcome recorded, and no dump.
    const bool dumped = collection.receivedAt != 0 || !collection.dumpText.empty();
    if (dumped &&
        !RunStatement(
            query, "INSERT INTO dumps(run_id, unit, received_at, raw, text) VALUES(?, ?, ?, ?, ?)",
            {run, unit, TimeValue(collection.receivedAt), collection.raw ? 1 : 0,
             Bytes(collection.dumpText)}))
        return failure(what + ErrorText(query.lastError()));
    if (!RunStatement(
            query,
            "INSERT INTO run_units(run_id, unit, clock_read_at, clock_error_min, result,"
            " verdict, outages_not_corrected, power_outages) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
            {run, unit, TimeValue(collection.clockReadAt), collection.clockErrorMinutes,
             CodeValue(UnitResultCode(collection.outcome.result)),
             CodeValue(VerdictCode(collection.outcome.verdict)),
             collection.outcome.outagesNotCorrected ? 1 : 0, collection.powerOutages}))
        return failure(what + ErrorText(query.lastError()));
    // A save without hours leaves the hours alone. An added hour never touches a row already
    // there, whose count is then looked up.
    if (!collection.hours.empty() &&
        !query.prepare(QString::fromLatin1(added ? kAddHour : kReplaceHour)))
        return failure(what + ErrorText(query.lastError()));
    QSqlQuery archived(db);
    if (added && !archived.prepare(QStringLiteral(
                     "SELECT count, utc_offset FROM hours WHERE unit = ? AND start = ?")))
        return failure(what + ErrorText(archived.lastError()));
    AddedHours outcome;
    const UnitFrame frame{collection.frameOffsetSeconds, collection.today};
    for (std::size_t index = 0; index < collection.hours.size(); ++index) {
        const WrittenHour& hour = collection.hours[index];
        const std::optional<CalTime> start = LabelStart(hour.day, hour.hour, frame);
        if (!start || *start < 0)
            return failure(what + "the hour labelled day " + std::to_string(hour.day) + " " +
                           std::to_string(hour.hour) + ":00 has no date in the year " +
                           std::to_string(collection.today.year) + " or the one before");
        const LocalHour local = LocalHourOf(*start);
        query.bindValue(0, unit);
        query.bindValue(1, QVariant::fromValue<qint64>(*start));
        query.bindValue(2, local.date);
        query.bindValue(3, local.hour);
        query.bindValue(4, local.utcOffsetMinutes);
        query.bindValue(5, hour.count);
        query.bindValue(6, hour.marks.zeroFilled ? 1 : 0);
        query.bindValue(7, hour.marks.merged ? 1 : 0);
        query.bindValue(8, hour.marks.gapFilled ? 1 : 0);
        query.bindValue(9, hour.marks.outage ? 1 : 0);
        query.bindValue(10, run);
        if (!query.exec())
            return failure(what + ErrorText(query.lastError()));
        if (!added)
            continue;
        if (query.numRowsAffected() > 0) {
            ++outcome.added;
            continue;
        }
        archived.bindValue(0, unit);
        archived.bindValue(1, QVariant::fromValue<qint64>(*start));
        if (!archived.exec() || !archived.next())
            return failure(
                what + "cannot read the hour archived before: " + ErrorText(archived.lastError()));
        const int archivedCount = archived.value(0).toInt();
        if (archivedCount == hour.count)
            ++outcome.alreadyArchived;
        else
            outcome.differing.push_back(
                DifferingHour{index, *start, archived.value(1).toInt(), archivedCount});
        archived.finish();
    }
    query.finish();
    if (!transaction.commit())
        return failure(what + ErrorText(transaction.error()));
    if (added)
        *added = std::move(outcome);
    return {};
}

ArchiveResult CountArchive::readHours(char unit, const std::string& fromDate,
                                      const std::string& toDate,
                                      std::vector<ArchivedHour>& hours) const {
    hours.clear();
    return forEachHour(HourFilter{fromDate, toDate, unit}, [&hours](const ArchivedHour& hour) {
        hours.push_back(hour);
        return true;
    });
}

ArchiveResult CountArchive::readDump(std::int64_t runId, char unit, ArchivedDump& dump) const {
    if (!m_open)
        return failure("is not open");
    const std::string what = std::string("cannot read the dump of unit ") + unit + " in run " +
                             std::to_string(runId) + ": ";
    QSqlQuery query(QSqlDatabase::database(QString::fromStdString(m_connection), false));
    query.setForwardOnly(true);
    if (!RunStatement(query,
                      "SELECT received_at, raw, text FROM dumps WHERE run_id = ? AND unit = ?",
                      {QVariant::fromValue<qint64>(runId), UnitValue(unit)}))
        return failure(what + ErrorText(query.lastError()));
    if (!query.next())
        return failure(what + "there is none");
    dump.receivedAt = query.value(0).toString().toStdString();
    dump.raw = query.value(1).toInt() != 0;
    const QByteArray text = query.value(2).toByteArray();
    dump.text.assign(text.constData(), static_cast<std::size_t>(text.size()));
    return {};
}

ArchiveResult CountArchive::unsentCount(std::int64_t& count) const {
    if (!m_open)
        return failure("is not open");
    QSqlQuery query(QSqlDatabase::database(QString::fromStdString(m_connection), false));
    if (!RunStatement(query, "SELECT COUNT(*) FROM hours WHERE sent = 0") || !query.next())
        return failure("cannot count the unsent hours: " + ErrorText(query.lastError()));
    count = query.value(0).toLongLong();
    return {};
}

} // namespace valdex
