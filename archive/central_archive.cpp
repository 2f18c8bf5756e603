#include "central_archive.h"

#include "central_connection.h"
#include "central_schema.h"
#include "central_uri.h"
#include "config/unit_letters.h"

#include <QSqlQuery>
#include <QStringDecoder>
#include <algorithm>

namespace valdex {
namespace {

// Rows per batch: one statement and one commit each.
constexpr std::size_t kBatchRows = 2000;
constexpr qsizetype kLongestStore = 64;

// Each batch goes as one array per column, so the statement has the same eight values however
// many rows it carries. A resent hour replaces the row.
constexpr const char* kUpsert =
    "INSERT INTO valdex_hours(store, unit, date, hour, count, zero_filled, merged, gap_filled)"
    " SELECT ?::text, * FROM unnest(?::char(1)[], ?::date[], ?::smallint[], ?::integer[],"
    " ?::boolean[], ?::boolean[], ?::boolean[])"
    " ON CONFLICT(store, unit, date, hour) DO UPDATE SET count = excluded.count,"
    " zero_filled = excluded.zero_filled, merged = excluded.merged,"
    " gap_filled = excluded.gap_filled, forwarded_at = now()";

ArchiveResult CheckStore(const std::string& store) {
    if (store.empty())
        return {false, "STORE is empty: give this store's name in the central archive"};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text =
        decoder(QByteArrayView(store.data(), static_cast<qsizetype>(store.size())));
    if (decoder.hasError())
        return {false, "STORE is not UTF-8 text"};
    if (text.toUcs4().size() > kLongestStore)
        return {false, "STORE is longer than 64 characters"};
    if (std::any_of(text.begin(), text.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return {false, "STORE has a control character"};
    return {};
}

bool IsDate(const std::string& date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return false;
    for (std::size_t i = 0; i < date.size(); ++i) {
        if (i != 4 && i != 7 && (date[i] < '0' || date[i] > '9'))
            return false;
    }
    return true;
}

// The columns of a batch as PostgreSQL array values, "{a,b,...}". Their elements are letters,
// digits and dashes only, checked here, so none needs quoting.
class BatchColumns final {
  public:
    bool add(const UnsentHour& hour) {
        std::size_t slot = 0;
        if (!UnitSlot(hour.unit, slot) || !IsDate(hour.date))
            return false;
        append(m_units, std::string(1, hour.unit));
        append(m_dates, hour.date);
        append(m_hours, std::to_string(hour.hour));
        append(m_counts, std::to_string(hour.count));
        append(m_zeroFilled, hour.marks.zeroFilled ? "t" : "f");
        append(m_merged, hour.marks.merged ? "t" : "f");
        append(m_gapFilled, hour.marks.gapFilled ? "t" : "f");
        return true;
    }

    void bind(QSqlQuery& query) const {
        int index = 1;
        for (const std::string* column :
             {&m_units, &m_dates, &m_hours, &m_counts, &m_zeroFilled, &m_merged, &m_gapFilled})
            query.bindValue(index++, QString::fromLatin1("{" + *column + "}"));
    }

  private:
    static void append(std::string& column, const std::string& element) {
        if (!column.empty())
            column += ',';
        column += element;
    }

    std::string m_units, m_dates, m_hours, m_counts, m_zeroFilled, m_merged, m_gapFilled;
};

// Upserts one batch; it is committed when this returns true, as the statement runs on its own.
ArchiveResult SendBatch(QSqlQuery& upsert, const std::string& where, const std::string& store,
                        const std::vector<UnsentHour>& hours) {
    BatchColumns columns;
    for (const UnsentHour& hour : hours) {
        if (!columns.add(hour))
            return {false, where + ": cannot send the hour of unit '" + std::string(1, hour.unit) +
                               "' dated \"" + hour.date + "\": not a unit a-p and a date"};
    }
    upsert.bindValue(0, QString::fromStdString(store));
    columns.bind(upsert);
    if (!upsert.exec())
        return {false, where + ": cannot store " + std::to_string(hours.size()) +
                           " hours: " + ServerError(upsert.lastError())};
    return {};
}

// Sends batches until the hours that waited at the start are through: hours saved meanwhile
// cannot keep it going for ever.
ArchiveResult SendAll(CountArchive& local, CentralConnection& connection, const std::string& store,
                      std::int64_t waitedAtStart, ForwardReport& report) {
    QSqlQuery upsert(connection.database());
    if (!upsert.prepare(QString::fromLatin1(kUpsert)))
        return {false, connection.where() +
                           ": cannot prepare the upload: " + ServerError(upsert.lastError())};
    std::vector<UnsentHour> hours;
    for (std::int64_t left = waitedAtStart; left > 0;) {
        ArchiveResult result = local.readUnsentHours(kBatchRows, hours);
        if (!result.ok || hours.empty())
            return result;
        result = SendBatch(upsert, connection.where(), store, hours);
        if (!result.ok)
            return result;
        report.sent += static_cast<std::int64_t>(hours.size());
        // Committed centrally: should marking fail, the hours go again next time, harmlessly.
        result = local.markSent(hours);
        if (!result.ok)
            return result;
        left -= static_cast<std::int64_t>(hours.size());
    }
    return {};
}

} // namespace

ArchiveResult ForwardUnsentHours(CountArchive& local, const CentralSettings& central,
                                 ForwardReport& report) {
    report = {};
    CentralAddress address;
    ArchiveResult result = ReadCentralUri(central.uri, address);
    if (result.ok)
        result = CheckStore(central.store);
    if (result.ok)
        result = local.unsentCount(report.waiting);
    if (!result.ok || report.waiting == 0)
        return result;

    CentralConnection connection(address);
    result = connection.open();
    if (result.ok)
        result = PrepareCentralSchema(connection.database(), connection.where());
    if (result.ok)
        result = SendAll(local, connection, central.store, report.waiting, report);
    // The count after a failure too, so the report says what is left.
    std::int64_t waiting = 0;
    const ArchiveResult counted = local.unsentCount(waiting);
    if (counted.ok)
        report.waiting = waiting;
    return result.ok ? counted : result;
}

} // namespace valdex
