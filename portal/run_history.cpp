/*
 * Turns a store's newest forwarded runs into the table on its health page and into the CSV of the
 * same data. ReadRunHistory fills two vectors, the units and the runs, which both writers then
 * share: the HTML uses the units as rows and the runs as columns, while the CSV needs the runs
 * alone. The runs must keep the order the query gives them, because neither writer sorts them.
 */
#include "run_history.h"

#include "archive/csv_lines.h"
#include "central/sql_number.h"
#include "html_text.h"

#include <QDateTime>
#include <QTimeZone>
#include <array>

namespace valdex {
namespace {

// The limit sits inside the subquery so that it counts runs; after the join it would count rows of
// run and unit. The left join keeps a run that has no unit rows and gives it an empty unit. The
// outer ORDER BY is needed again because a join promises no order, and ReadRunHistory relies on
// the rows of one run being adjacent.
constexpr const char* kHistory =
    "SELECT r.run_id, EXTRACT(EPOCH FROM r.started_at)::bigint, r.error_lines,"
    " COALESCE(u.unit, ''), COALESCE(u.result, '')"
    " FROM (SELECT run_id, started_at, error_lines FROM valdex_runs WHERE store = $1::text"
    " ORDER BY started_at DESC, run_id DESC LIMIT $2::integer) r"
    " LEFT JOIN valdex_run_units u ON u.store = $1::text AND u.run_id = r.run_id"
    " ORDER BY r.started_at DESC, r.run_id DESC, u.unit";

constexpr const char* kUnits =
    "SELECT unit FROM valdex_store_units WHERE store = $1::text ORDER BY unit";

struct ResultWords {
    const char* code;
    const char* words;
    const char* mark; // the cell's class: good, bad or none
};

// Cell searches this list from the start and takes the first match. The words and class go into
// the page unescaped, so they must stay plain text.
constexpr std::array kResults{
    ResultWords{"saved", "saved", "good"},
    ResultWords{"not_saved", "not saved", "bad"},
    ResultWords{"format_error", "unreadable", "bad"},
    ResultWords{"no_answer", "no answer", "bad"},
    ResultWords{"not_found", "not found", "bad"},
};

// A unit without an entry in the run is shown as not called, which differs from an empty or
// unknown code. An unknown code keeps its own text, escaped because it comes from the database,
// and gets no class.
std::string Cell(const RunColumn& run, char unit) {
    const auto found = run.results.find(unit);
    if (found == run.results.end())
        return "<td class=\"none\">not called</td>";
    for (const ResultWords& result : kResults) {
        if (found->second == result.code)
            return "<td class=\"" + std::string(result.mark) + "\">" + result.words + "</td>";
    }
    return "<td>" + HtmlText(found->second) + "</td>";
}

// The store's own rules come first, then those of the units, prefixed with the unit's letter so
// that the same rule on two doors stays distinguishable.
std::string Rules(const StoreHealthState& store) {
    std::string html;
    for (const HealthRule rule : store.firing)
        html += "<li>" + std::string(HealthRuleName(rule)) + "</li>";
    for (const UnitHealthState& unit : store.units) {
        for (const HealthRule rule : unit.firing)
            html += "<li>" + std::string(1, unit.unit) + " " + HealthRuleName(rule) + "</li>";
    }
    return html.empty() ? "<p>No rule fires.</p>"
                        : "<p>Rules that fire:</p><ul class=\"rules\">" + html + "</ul>";
}

} // namespace

// The vectors are complete only when the result is ok: a row of an unexpected shape stops the
// reading and leaves what was added before it.
ArchiveResult ReadRunHistory(CentralSession& session, const std::string& store,
                             std::vector<char>& units, std::vector<RunColumn>& runs) {
    std::vector<SqlRow> rows;
    ArchiveResult result = session.run(kUnits, {store}, &rows);
    if (!result.ok)
        return {false, "cannot read the store's units: " + result.reason};
    units.clear();
    for (const SqlRow& row : rows) {
        if (row.size() != 1 || row[0].size() != 1)
            return {false, "cannot read the store's units: another shape"};
        units.push_back(row[0][0]);
    }
    result = session.run(kHistory, {store, std::to_string(kHistoryRuns)}, &rows);
    if (!result.ok)
        return {false, "cannot read the store's runs: " + result.reason};
    runs.clear();
    for (const SqlRow& row : rows) {
        std::int64_t runId = 0;
        if (row.size() != 5 || !ReadSqlNumber(row[0], runId))
            return {false, "cannot read the store's runs: another shape"};
        // A change of run_id starts a new column. Three rows with the ids 9, 9 and 8 give two
        // columns, the first with two results.
        if (runs.empty() || runs.back().runId != runId) {
            RunColumn run;
            run.runId = runId;
            if (!ReadSqlNumber(row[1], run.startedAt) || !ReadSqlNumber(row[2], run.errorLines))
                return {false, "cannot read the store's runs: another shape"};
            runs.push_back(std::move(run));
        }
        // The empty unit of a run without unit rows is skipped here, so the run stays as a column
        // with no results.
        if (row[3].size() == 1)
            runs.back().results[row[3][0]] = row[4];
    }
    return {};
}

std::string RunHistoryHtml(const StoreHealthState* health, const std::vector<char>& units,
                           const std::vector<RunColumn>& runs, const PortalLocale& locale) {
    std::string html;
    // A null health is allowed and leaves out the rules and the last forward, not the table.
    if (health != nullptr) {
        html += Rules(*health);
        html += "<p>Last forward: " +
                (health->lastForwardAt ? locale.utcTime(*health->lastForwardAt) : "never") +
                ".</p>";
    }
    if (runs.empty())
        return html + "<p>No run has been forwarded yet.</p>";
    // The caption states the number of runs read, which is below kHistoryRuns for a store with a
    // short history.
    html += "<div class=\"table\"><table><caption>Each door's outcome in the newest " +
            locale.number(static_cast<std::int64_t>(runs.size())) +
            " runs, newest first</caption><thead><tr><th scope=\"col\">Door</th>";
    for (const RunColumn& run : runs)
        html += "<th scope=\"col\">" + locale.utcTime(run.startedAt) +
                (run.errorLines > 0 ? " (" + locale.number(run.errorLines) + " error lines)" : "") +
                "</th>";
    html += "</tr></thead><tbody>";
    for (const char unit : units) {
        html += "<tr><th scope=\"row\">" + std::string(1, unit) + "</th>";
        for (const RunColumn& run : runs)
            html += Cell(run, unit);
        html += "</tr>";
    }
    return html + "</tbody></table></div>";
}

std::string RunHistoryCsv(const std::string& store, const std::vector<RunColumn>& runs) {
    std::string csv = "store,run_started_at,error_lines,unit,result\r\n";
    std::string storeField;
    AppendCsvText(store, storeField);
    for (const RunColumn& run : runs) {
        const std::string started = QDateTime::fromSecsSinceEpoch(run.startedAt, QTimeZone::utc())
                                        .toString("yyyy-MM-ddTHH:mm:ss'Z'")
                                        .toStdString();
        // A run without results writes no line, unlike in the table, where it keeps its column.
        for (const auto& [unit, result] : run.results)
            csv.append(storeField)
                .append(1, ',')
                .append(started)
                .append(1, ',')
                .append(std::to_string(run.errorLines))
                .append(1, ',')
                .append(1, unit)
                .append(1, ',')
                .append(result)
                .append("\r\n");
    }
    return csv;
}

} // namespace valdex
