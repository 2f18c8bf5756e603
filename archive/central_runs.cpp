/*
 * Moves waiting runs from the local archive into the central PostgreSQL tables. SendUnsentRuns
 * reads a batch, SendBatch turns it into array columns through RunColumns, and StoreBatch writes
 * these with four statements in one transaction; only after that is the batch marked sent locally.
 * Local time texts become instants on the way. A run that cannot be converted fails its whole
 * batch before any of it reaches the server, and ends the call.
 */
#include "central_runs.h"

#include "central_values.h"
#include "config/unit_letters.h"
#include "platform/civil_time.h"
#include "platform/local_time.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace valdex {
namespace {

// Runs per batch: one transaction each. A night's run has at most sixteen units.
constexpr std::size_t kBatchRuns = 500;

// A resent run replaces its row and its units' rows, so it is never there twice.
constexpr const char* kUpsertRuns =
    "INSERT INTO valdex_runs(store, run_id, started_at, ended_at, units_found, error_lines,"
    " error_text)"
    " SELECT $1::text, * FROM unnest($2::bigint[], $3::timestamptz[], $4::timestamptz[],"
    " $5::text[], $6::integer[], $7::text[])"
    " ON CONFLICT(store, run_id) DO UPDATE SET started_at = excluded.started_at,"
    " ended_at = excluded.ended_at, units_found = excluded.units_found,"
    " error_lines = excluded.error_lines, error_text = excluded.error_text, forwarded_at = now()";
// The unit rows are deleted and inserted anew instead of upserted: a unit that an earlier sending
// of the run had and this one lacks would otherwise stay behind.
constexpr const char* kDeleteRunUnits =
    "DELETE FROM valdex_run_units WHERE store = $1::text AND run_id = ANY($2::bigint[])";
constexpr const char* kInsertRunUnits =
    "INSERT INTO valdex_run_units(store, run_id, unit, result, verdict, outages_not_corrected,"
    " clock_read_at, clock_error_min, power_outages)"
    " SELECT $1::text, * FROM unnest($2::bigint[], $3::char(1)[], $4::text[], $5::text[],"
    " $6::boolean[], $7::timestamptz[], $8::integer[], $9::integer[])";
// A unit seen in a run but with no hour forwarded yet still belongs to the store.
constexpr const char* kStoreUnits =
    "INSERT INTO valdex_store_units(store, unit) SELECT DISTINCT $1::text, unit"
    " FROM unnest($2::char(1)[]) AS u(unit) ON CONFLICT(store, unit) DO NOTHING";

// Reads exactly `length` characters as a decimal number from low to high. Requiring stop == last
// refuses a field that is only partly digits, such as "7:". The caller must make sure that at +
// length lies within text, as nothing here checks it.
bool ReadField(std::string_view text, std::size_t at, std::size_t length, int low, int high,
               int& value) {
    const char* first = text.data() + at;
    const char* last = first + length;
    const auto [stop, error] = std::from_chars(first, last, value);
    return error == std::errc() && stop == last && low <= value && value <= high;
}

// The columns of a batch of runs, and of their units.
class RunColumns final {
  public:
    // False, with why, for a run whose times or units the central archive could not take.
    bool add(const UnsentRun& run, std::string& why) {
        const std::optional<CalTime> started = ArchiveLocalTimeInstant(run.startedAt);
        const std::optional<CalTime> ended =
            run.endedAt.empty() ? std::nullopt : ArchiveLocalTimeInstant(run.endedAt);
        // An empty end is accepted and stored as null; an end that is there but unreadable refuses
        // the run.
        if (!started || (!run.endedAt.empty() && !ended)) {
            why = "its start \"" + run.startedAt + "\" or end \"" + run.endedAt +
                  "\" is not a local time YYYY-MM-DD HH:MM:SS";
            return false;
        }
        // The units go in before the run's own columns, so a refusal can leave earlier units of
        // the same run behind. After false the object must be dropped, as SendBatch does by
        // returning.
        for (const UnsentRunUnit& unit : run.units) {
            if (!addUnit(run.id, unit, why))
                return false;
        }
        const std::string id = std::to_string(run.id);
        m_ids.add(id);
        m_started.add(UtcTimestamp(*started));
        if (ended)
            m_ended.add(UtcTimestamp(*ended));
        else
            m_ended.addNull();
        // Free text goes through addText; add gets only numbers, letters, flags and timestamps
        // made or checked here, which need no quoting.
        m_unitsFound.addText(run.unitsFound);
        m_errorLines.add(std::to_string(TextLineCount(run.errorText)));
        m_errorText.addText(run.errorText);
        return true;
    }

    // The order must match $1 to $7 of kUpsertRuns, as unitValues must match $1 to $9 of
    // kInsertRunUnits: the values are bound by position alone.
    std::vector<std::string> runValues(const std::string& store) const {
        return {store,
                m_ids.text(),
                m_started.text(),
                m_ended.text(),
                m_unitsFound.text(),
                m_errorLines.text(),
                m_errorText.text()};
    }
    std::vector<std::string> unitValues(const std::string& store) const {
        return {store,
                m_unitRuns.text(),
                m_units.text(),
                m_results.text(),
                m_verdicts.text(),
                m_outagesNotCorrected.text(),
                m_clockReadAt.text(),
                m_clockErrors.text(),
                m_powerOutages.text()};
    }
    std::string ids() const { return m_ids.text(); }
    std::string units() const { return m_units.text(); }

  private:
    // Both checks come before the first append, so a refused unit adds to none of the columns and
    // they keep equal lengths.
    bool addUnit(std::int64_t runId, const UnsentRunUnit& unit, std::string& why) {
        std::size_t slot = 0;
        const std::optional<CalTime> clockRead =
            unit.clockReadAt.empty() ? std::nullopt : ArchiveLocalTimeInstant(unit.clockReadAt);
        if (!UnitSlot(unit.unit, slot) || (!unit.clockReadAt.empty() && !clockRead)) {
            why = "its unit '" + std::string(1, unit.unit) + "' read at \"" + unit.clockReadAt +
                  "\" is not a unit a-p with a local time YYYY-MM-DD HH:MM:SS";
            return false;
        }
        m_unitRuns.add(std::to_string(runId));
        m_units.add(std::string(1, unit.unit));
        m_results.addText(unit.result);
        if (unit.verdict.empty())
            m_verdicts.addNull();
        else
            m_verdicts.addText(unit.verdict);
        m_outagesNotCorrected.add(unit.outagesNotCorrected ? "t" : "f");
        // A clock error means nothing without the reading it came from.
        if (clockRead) {
            m_clockReadAt.add(UtcTimestamp(*clockRead));
            m_clockErrors.add(std::to_string(unit.clockErrorMinutes));
        } else {
            m_clockReadAt.addNull();
            m_clockErrors.addNull();
        }
        m_powerOutages.add(std::to_string(unit.powerOutages));
        return true;
    }

    // Parallel arrays: element i of each belongs to the same run here, and to the same unit of a
    // run in the group below. unnest pairs them by position and fills a shorter one with nulls, so
    // every add must append to each column of its group, a null where there is no value.
    ArrayLiteral m_ids, m_started, m_ended, m_unitsFound, m_errorLines, m_errorText;
    ArrayLiteral m_unitRuns, m_units, m_results, m_verdicts, m_outagesNotCorrected, m_clockReadAt,
        m_clockErrors, m_powerOutages;
};

// Needs a surrounding transaction: a failure between the delete and the insert would otherwise
// leave the runs without their units. The first failure skips the remaining statements and is
// returned.
ArchiveResult StoreBatch(CentralSession& session, const std::string& store,
                         const RunColumns& columns) {
    ArchiveResult result = session.run(kUpsertRuns, columns.runValues(store));
    if (result.ok)
        result = session.run(kDeleteRunUnits, {store, columns.ids()});
    if (result.ok)
        result = session.run(kInsertRunUnits, columns.unitValues(store));
    if (result.ok)
        result = session.run(kStoreUnits, {store, columns.units()});
    return result;
}

ArchiveResult SendBatch(CentralSession& session, const std::string& store,
                        const std::vector<UnsentRun>& runs) {
    // All runs are converted before the transaction begins, so unusable data never opens one.
    RunColumns columns;
    for (const UnsentRun& run : runs) {
        std::string why;
        if (!columns.add(run, why))
            return {false,
                    session.where() + ": cannot send run " + std::to_string(run.id) + ": " + why};
    }
    const ArchiveResult stored =
        RunInTransaction(session, [&] { return StoreBatch(session, store, columns); });
    if (!stored.ok)
        return {false, session.where() + ": cannot store " + std::to_string(runs.size()) +
                           " runs: " + stored.reason};
    return {};
}

} // namespace

std::optional<CalTime> ArchiveLocalTimeInstant(std::string_view text) {
    // The length is checked first because the separators and the fields are then read at fixed
    // places: in "2024-03-05 07:08:09" the hour is at 11, the minute at 14 and the second at 17.
    if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const std::optional<CivilDate> date = ReadIsoDate(text.substr(0, 10));
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!date || !ReadField(text, 11, 2, 0, 23, hour) || !ReadField(text, 14, 2, 0, 59, minute) ||
        !ReadField(text, 17, 2, 0, 59, second))
        return std::nullopt;
    const std::optional<ResolvedLocalTime> resolved =
        ResolveLocalTime(date->year, date->month, date->day, hour, minute, second);
    if (!resolved)
        return std::nullopt;
    return resolved->instant;
}

// A last line without a line feed counts too: "a\nb" has one feed plus an open line, so 2;
// "a\nb\n" also gives 2, and empty text 0. The cap keeps the cast to int in range.
int TextLineCount(std::string_view text) {
    const auto feeds = std::count(text.begin(), text.end(), '\n');
    const bool openLast = !text.empty() && text.back() != '\n';
    return static_cast<int>(std::min<std::ptrdiff_t>(feeds + (openLast ? 1 : 0), INT_MAX));
}

ArchiveResult SendUnsentRuns(CountArchive& local, CentralSession& session, const std::string& store,
                             std::int64_t waitedAtStart, ForwardReport& report) {
    std::vector<UnsentRun> runs;
    // With 1200 runs waiting and full batches, left goes 700, 200 and then 0 or below: the last
    // batch may also pick up runs saved meanwhile, hence the test for > 0 and not for != 0.
    for (std::int64_t left = waitedAtStart; left > 0;) {
        ArchiveResult result = local.readUnsentRuns(kBatchRuns, runs);
        // An empty batch ends the call with the reader's ok result even while left is above 0;
        // without this the loop would never finish.
        if (!result.ok || runs.empty())
            return result;
        result = SendBatch(session, store, runs);
        if (!result.ok)
            return result;
        report.runsSent += static_cast<std::int64_t>(runs.size());
        // Committed centrally: should marking fail, the runs go again and replace their rows.
        result = local.markRunsSent(runs);
        if (!result.ok)
            return result;
        left -= static_cast<std::int64_t>(runs.size());
    }
    return {};
}

} // namespace valdex
