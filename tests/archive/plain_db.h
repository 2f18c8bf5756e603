#pragma once

#include <QVariant>
#include <initializer_list>
#include <string>

namespace valdex::test {

// A plain Qt SQL connection to a SQLite file, apart from CountArchive: to look at what the
// archive wrote, or to prepare a file the archive must refuse.
class PlainDb final {
  public:
    explicit PlainDb(const std::string& path);
    ~PlainDb();
    PlainDb(const PlainDb&) = delete;
    PlainDb& operator=(const PlainDb&) = delete;

    // Runs sql with values bound in order; fails the current test when SQLite refuses it.
    void exec(const char* sql, std::initializer_list<QVariant> values = {});
    // The first column of the first row; an invalid QVariant when there is no row.
    QVariant scalar(const char* sql, std::initializer_list<QVariant> values = {});

  private:
    QString m_name;
};

// A run_units row's outcome as one text, to compare in a query: its result, then its verdict
// and "outages_not_corrected" when it has them ("saved time_gap").
inline constexpr const char* kStoredOutcomeSql =
    "result || COALESCE(' ' || verdict, '') ||"
    " CASE WHEN outages_not_corrected THEN ' outages_not_corrected' ELSE '' END";

} // namespace valdex::test
