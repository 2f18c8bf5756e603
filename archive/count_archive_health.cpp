// Each unit's health for the units table: its latest collection and clock error, and what its
// runs and hours in a period show.
#include "archive_sql.h"
#include "config/unit_letters.h"
#include "count_archive.h"

#include <QSqlDatabase>
#include <array>
#include <optional>

namespace valdex {
namespace {

// Per unit over all its runs: the latest run that saved hours and the latest that read the
// clock, by run number (the order the runs were made, whatever the computer's clock said), and
// sums over the runs started in the period. A saved run that did not read the clock gives the
// time the run started. A unit the run called without an answer at all was "not found". The
// results are the archive's codes (unit_outcome.h).
constexpr const char* kRunsSql =
    "WITH unit_runs AS ("
    "SELECT ru.run_id, ru.unit, ru.result, ru.clock_read_at,"
    " COALESCE(substr(r.started_at, 1, 10) BETWEEN ? AND ?, 0) AS in_period"
    " FROM run_units ru JOIN runs r ON r.id = ru.run_id),"
    " per_unit AS ("
    "SELECT unit, MAX(CASE WHEN result IN ('saved', 'saved_raw') THEN run_id END) AS saved_run,"
    " MAX(CASE WHEN clock_read_at IS NOT NULL THEN run_id END) AS clock_run,"
    " SUM(in_period AND result IN ('not_saved', 'format_error')) AS not_saved,"
    " SUM(in_period AND result IN ('no_answer', 'not_found')) AS no_answer"
    " FROM unit_runs GROUP BY unit)"
    " SELECT p.unit, COALESCE(s.clock_read_at, sr.started_at), c.clock_read_at IS NOT NULL,"
    " c.clock_error_min, p.not_saved, p.no_answer FROM per_unit p"
    " LEFT JOIN run_units s ON s.run_id = p.saved_run AND s.unit = p.unit"
    " LEFT JOIN runs sr ON sr.id = p.saved_run"
    " LEFT JOIN run_units c ON c.run_id = p.clock_run AND c.unit = p.unit";

// Per unit, the hours in the period in which it marked a power outage. They are counted by the
// hour, not by the run: an outage collected twice is one hour of the archive.
constexpr const char* kOutagesSql =
    "SELECT unit, COUNT(*) FROM hours WHERE date BETWEEN ? AND ? AND outage = 1 GROUP BY unit";

// Per unit, the dates in the period whose store hours are all archived, all 0 and all as
// counted: zero-filled, merged, gap-filled or outage hours were not counted by the sensor.
constexpr const char* kDeadDaysSql =
    "SELECT unit, COUNT(*) FROM ("
    "SELECT unit FROM hours WHERE date BETWEEN ? AND ? AND hour >= ? AND hour < ?"
    " GROUP BY unit, date"
    " HAVING COUNT(*) = ?"
    " AND SUM(count <> 0 OR zero_filled OR merged OR gap_filled OR outage) = 0)"
    " GROUP BY unit";

// A key lookup per unit, where a DISTINCT would visit every archived hour.
constexpr const char* kHasHoursSql = "SELECT EXISTS(SELECT 1 FROM hours WHERE unit = ?)";

// The units found so far, by slot.
class UnitTable final {
  public:
    // The unit's entry, added on first use; nullptr for a value that is no unit letter a-p.
    UnitHealth* entry(char letter) {
        std::size_t slot = 0;
        if (!UnitSlot(letter, slot))
            return nullptr;
        if (!m_units[slot]) {
            m_units[slot].emplace();
            m_units[slot]->unit = letter;
        }
        return &*m_units[slot];
    }

    UnitHealth* entry(const QVariant& value) {
        const QString text = value.toString();
        return text.size() == 1 ? entry(text.at(0).toLatin1()) : nullptr;
    }

    bool has(char letter) const {
        std::size_t slot = 0;
        return UnitSlot(letter, slot) && m_units[slot].has_value();
    }

    void appendTo(std::vector<UnitHealth>& units) const {
        for (const std::optional<UnitHealth>& unit : m_units) {
            if (unit)
                units.push_back(*unit);
        }
    }

  private:
    std::array<std::optional<UnitHealth>, kUnitSlots> m_units{};
};

} // namespace

ArchiveResult CountArchive::readUnitHealth(const HealthPeriod& period,
                                           std::vector<UnitHealth>& units) const {
    units.clear();
    if (!m_open)
        return failure("is not open");
    const int start = period.storeHourStart;
    const int end = period.storeHourEnd;
    if (start < 0 || start >= end || end > 24)
        return failure("cannot read the unit health: store hours " + std::to_string(start) +
                       " to " + std::to_string(end) + " are not a range within 0 to 24");
    QSqlQuery query(QSqlDatabase::database(QString::fromStdString(m_connection), false));
    query.setForwardOnly(true);
    const QString from = QString::fromStdString(period.fromDate);
    const QString to = QString::fromStdString(period.toDate);
    UnitTable table;

    if (!RunStatement(query, kRunsSql, {from, to}))
        return failure("cannot read the runs of the units: " + ErrorText(query.lastError()));
    while (query.next()) {
        UnitHealth* unit = table.entry(query.value(0));
        if (!unit)
            continue;
        unit->lastCollected = query.value(1).toString().toStdString();
        unit->clockErrorKnown = query.value(2).toInt() != 0;
        unit->lastClockErrorMinutes = query.value(3).toInt();
        unit->notSavedRuns = query.value(4).toInt();
        unit->noAnswerRuns = query.value(5).toInt();
    }
    if (query.lastError().isValid())
        return failure("cannot read the runs of the units: " + ErrorText(query.lastError()));

    if (!RunStatement(query, kOutagesSql, {from, to}))
        return failure("cannot count the outage hours: " + ErrorText(query.lastError()));
    while (query.next()) {
        if (UnitHealth* unit = table.entry(query.value(0)))
            unit->powerOutages = query.value(1).toInt();
    }
    if (query.lastError().isValid())
        return failure("cannot count the outage hours: " + ErrorText(query.lastError()));

    if (!RunStatement(query, kDeadDaysSql, {from, to, start, end, end - start}))
        return failure("cannot find the dead sensor days: " + ErrorText(query.lastError()));
    while (query.next()) {
        if (UnitHealth* unit = table.entry(query.value(0)))
            unit->deadSensorDays = query.value(1).toInt();
    }
    if (query.lastError().isValid())
        return failure("cannot find the dead sensor days: " + ErrorText(query.lastError()));

    // Units with hours but no runs, and none in the period.
    if (!query.prepare(QString::fromLatin1(kHasHoursSql)))
        return failure("cannot look for the units' hours: " + ErrorText(query.lastError()));
    for (char letter = kFirstUnit; letter <= kLastUnit; ++letter) {
        if (table.has(letter))
            continue;
        query.bindValue(0, UnitValue(letter));
        if (!query.exec() || !query.next())
            return failure(std::string("cannot look for the hours of unit ") + letter + ": " +
                           ErrorText(query.lastError()));
        if (query.value(0).toInt() != 0)
            table.entry(letter);
    }
    table.appendTo(units);
    return {};
}

} // namespace valdex
