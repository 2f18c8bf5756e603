#pragma once

#include "archive/unit_outcome.h"
#include "counts/output_lines.h"
#include "counts/shift_hours.h"
#include "platform/clock.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace valdex {

// What every archive operation answers, instead of throwing: ok, or why not. The reason names
// the archive file and then gives SQLite's words or ours, e.g.
// "counts.sqlite: cannot set the journal mode: file is not a database".
struct ArchiveResult {
    bool ok = true;
    std::string reason;
};

// One unit's part of a run, as it goes into the archive in one piece.
struct UnitCollection {
    char unit = 'a';           // 'a' to 'p'
    CalTime clockReadAt = 0;   // when the unit's clock was read; 0: not read
    int clockErrorMinutes = 0; // the unit's clock minus the computer's
    UnitOutcome outcome;
    int powerOutages = 0;   // the power outages the correction found in the dump
    CalTime receivedAt = 0; // when the dump arrived; 0: no dump
    std::string dumpText;   // the dump as received, any bytes
    bool raw = false;       // the dump text is raw, not corrected
    std::vector<WrittenHour> hours;
    // The unit's clock when it was read: its own date, which places the labels in their years,
    // and its wall time minus UTC, which turns a label into the instant its hour began.
    Today today{};
    int frameOffsetSeconds = 0;
};

// One archived hour of one unit. It is keyed by the instant it started; its local date and
// hour are those of that instant in the computer's time zone, so a day has 23, 24 or 25 of them.
struct ArchivedHour {
    std::string date; // local "YYYY-MM-DD"
    int hour = 0;     // local hour the unit's hour started in, 0-23
    int count = 0;
    HourMarks marks{};
    bool sent = false;
    char unit = 0;            // 'a' to 'p'
    CalTime start = 0;        // the instant the hour started, seconds since 1970 UTC
    int utcOffsetMinutes = 0; // local time minus UTC at the start, e.g. 120 for +02:00

    bool operator==(const ArchivedHour&) const = default;
};

// An hour the archive already held when a save offered it again with another count; the archive's
// row stays as it was.
struct DifferingHour {
    std::size_t index = 0;    // of the hour among the collection's hours
    CalTime start = 0;        // the instant the hour started, seconds since 1970 UTC
    int utcOffsetMinutes = 0; // local time minus UTC at the start
    int archivedCount = 0;

    bool operator==(const DifferingHour&) const = default;
};

// What addUnit did with a collection's hours.
struct AddedHours {
    std::int64_t added = 0;           // not archived before: now archived, unsent
    std::int64_t alreadyArchived = 0; // archived before with the same count, left as they were
    std::vector<DifferingHour> differing;
};

// Which hours a read or an export covers: dates "YYYY-MM-DD", both included; unit 0 is every
// unit.
struct HourFilter {
    std::string fromDate = "0000-01-01";
    std::string toDate = "9999-12-31";
    char unit = 0;
};

// An hour the central archive has not yet committed, with the run that last saved it: marking
// it sent checks that the row still holds what was read.
struct UnsentHour {
    char unit = 'a';
    std::string date; // local "YYYY-MM-DD"
    int hour = 0;     // local hour
    int count = 0;
    HourMarks marks{};
    std::int64_t runId = 0;
    CalTime start = 0;        // the instant the hour started, seconds since 1970 UTC
    int utcOffsetMinutes = 0; // local time minus UTC at the start

    bool operator==(const UnsentHour&) const = default;
};

// A unit's part in a run the central archive has not yet committed, as the archive keeps it.
struct UnsentRunUnit {
    char unit = 'a';
    std::string result;  // the stored code (unit_outcome.h), e.g. "saved"
    std::string verdict; // the stored code, empty for none
    bool outagesNotCorrected = false;
    std::string clockReadAt; // local "YYYY-MM-DD HH:MM:SS"; empty: the clock was not read
    int clockErrorMinutes = 0;
    int powerOutages = 0;

    bool operator==(const UnsentRunUnit&) const = default;
};

// A run the central archive has not yet committed, with its units by letter. Marking it sent
// checks that the run still holds what was read.
struct UnsentRun {
    std::int64_t id = 0;
    std::string startedAt; // local "YYYY-MM-DD HH:MM:SS"
    std::string endedAt;   // local "YYYY-MM-DD HH:MM:SS"; empty: it never ended
    std::string unitsFound;
    std::string errorText;
    std::vector<UnsentRunUnit> units;

    bool operator==(const UnsentRun&) const = default;
};

// The opening hours of the store: an hour h is a store hour when start <= h < end.
struct StoreHours {
    int start = 8;
    int end = 21;
};

// The sum of one day's hours of the chosen units.
struct DailyTotal {
    std::string date; // "YYYY-MM-DD"
    long long count = 0;
    // The fewest store hours (each local hour once) any of the units archived that day; a unit
    // without an hour that day does not count.
    int storeHours = 0;

    bool operator==(const DailyTotal&) const = default;
};

// One archived dump.
struct ArchivedDump {
    std::string receivedAt; // local "YYYY-MM-DD HH:MM:SS", empty when unknown
    bool raw = false;
    std::string text;
};

// One unit's state over a recent period, for the units table.
struct UnitHealth {
    char unit = 'a';
    std::string lastCollected; // local "YYYY-MM-DD HH:MM:SS" clock reading of the latest run
                               // that saved it, corrected or raw; empty: never
    bool clockErrorKnown = false;
    int lastClockErrorMinutes = 0; // of the latest run that read the unit's clock
    // The archived hours in the period in which the unit marked a power outage: each outage once,
    // however often its hours were collected.
    int powerOutages = 0;
    int notSavedRuns = 0; // runs in the period that ended "not saved" or "format error"
    // Runs in the period that ended "no answer" (the unit stopped answering) or "not found" (it
    // never answered its call).
    int noAnswerRuns = 0;
    // Dates in the period with an archived row for every store hour, each counting 0 and none
    // of them zero-filled, merged, gap-filled or an outage hour: the sensor saw nobody all day.
    int deadSensorDays = 0;

    bool operator==(const UnitHealth&) const = default;
};

// The dates "YYYY-MM-DD" a health read covers, both included, and the store hours: an hour h is
// a store hour when storeHourStart <= h < storeHourEnd. A run lies in the period when the date it
// started does.
struct HealthPeriod {
    std::string fromDate;
    std::string toDate;
    int storeHourStart = 8;
    int storeHourEnd = 21;
};

// The archive file, counts.sqlite in the working folder. Each object has its own connection, so
// several archives may be open in one process (on one thread each).
class CountArchive final {
  public:
    // The schema version this program creates and understands.
    static constexpr int kSchemaVersion = 5;

    CountArchive();
    ~CountArchive();
    CountArchive(const CountArchive&) = delete;
    CountArchive& operator=(const CountArchive&) = delete;

    // Opens or creates the file, turns on WAL and a busy timeout, and brings the schema up to
    // kSchemaVersion. Fails for a file that is not a database, is read-only, or has a newer schema.
    ArchiveResult open(const std::string& path);
    // Opens an existing file for reading only: creates nothing, changes no setting of the file,
    // and refuses a file without this program's schema version.
    ArchiveResult openForReading(const std::string& path);
    void close();
    bool isOpen() const { return m_open; }

    ArchiveResult beginRun(CalTime startedAt, std::int64_t& runId);
    ArchiveResult endRun(std::int64_t runId, CalTime endedAt, const std::string& unitsFound,
                         const std::string& errorText);

    // Keeps the dump, the unit's outcome and every hour, replacing hours archived before (which
    // become unsent again). All or nothing: on failure nothing of this save is kept.
    ArchiveResult saveUnit(std::int64_t runId, const UnitCollection& collection);
    // Keeps the dump and the unit's outcome as saveUnit does, but adds only the hours the archive
    // does not hold yet, unsent. An hour already archived keeps its row: count, flags, run and
    // sent state; one offered with another count is listed in added.differing. All or nothing.
    ArchiveResult addUnit(std::int64_t runId, const UnitCollection& collection, AddedHours& added);

    // The unit's hours from local fromDate to toDate ("YYYY-MM-DD", both included), oldest first.
    ArchiveResult readHours(char unit, const std::string& fromDate, const std::string& toDate,
                            std::vector<ArchivedHour>& hours) const;
    ArchiveResult readDump(std::int64_t runId, char unit, ArchivedDump& dump) const;
    ArchiveResult unsentCount(std::int64_t& count) const;

    // Calls visit with every hour the filter covers, by unit, date and hour, without holding
    // them all; visit returns false to stop early.
    ArchiveResult forEachHour(const HourFilter& filter,
                              const std::function<bool(const ArchivedHour&)>& visit) const;
    // Every hour of every unit on one local date, by unit and start.
    ArchiveResult readDay(const std::string& date, std::vector<ArchivedHour>& hours) const;
    // One total per date that has hours in the filter's range and units, oldest first, with the
    // store hours archived. Refuses store hours other than 0 <= start < end <= 24.
    ArchiveResult readDailyTotals(const HourFilter& filter, const StoreHours& storeHours,
                                  std::vector<DailyTotal>& totals) const;
    // The first and the last date with an archived hour; both empty when there is none.
    ArchiveResult readDateSpan(std::string& firstDate, std::string& lastDate) const;

    // One entry per unit that appears in the runs or the hours, in letter order. Refuses store
    // hours other than 0 <= start < end <= 24.
    ArchiveResult readUnitHealth(const HealthPeriod& period, std::vector<UnitHealth>& units) const;

    // Up to `limit` unsent hours, by unit and start.
    ArchiveResult readUnsentHours(std::size_t limit, std::vector<UnsentHour>& hours) const;
    // Marks the hours sent, in one transaction, except those saved again since they were read:
    // these stay unsent and go with the next forwarding.
    ArchiveResult markSent(const std::vector<UnsentHour>& hours);

    // The runs that wait for the central archive: unsent runs that ended, or that never ended
    // and a later run has begun since, so that a run still going is sent once it is over. A run
    // without a start time, which the central archive could not place, never waits.
    ArchiveResult unsentRunCount(std::int64_t& count) const;
    // Up to `limit` of the runs that wait, oldest first, each with its units.
    ArchiveResult readUnsentRuns(std::size_t limit, std::vector<UnsentRun>& runs) const;
    // Marks the runs sent, in one transaction, except those that changed since they were read
    // (ended, or a unit added): these stay unsent and go with the next forwarding.
    ArchiveResult markRunsSent(const std::vector<UnsentRun>& runs);

  private:
    // saveUnit without `added`, addUnit with it.
    ArchiveResult save(std::int64_t runId, const UnitCollection& collection, AddedHours* added);
    ArchiveResult connect(bool readOnly);
    ArchiveResult prepareFile();
    ArchiveResult checkVersion();
    ArchiveResult migrate();
    ArchiveResult failure(const std::string& what) const;

    std::string m_connection; // the Qt SQL connection name, unique to this object
    std::string m_path;
    bool m_open = false;
};

} // namespace valdex
