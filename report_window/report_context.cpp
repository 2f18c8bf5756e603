#include "report_context.h"

#include "config/config_text.h"
#include "config/config_values.h"
#include "platform/local_time.h"

#include <QFileInfo>

namespace valdex {
namespace {

constexpr const char* kArchiveFileName = "counts.sqlite";

} // namespace

void ReadStoreHours(ReportContext& context) {
    std::string text;
    if (!LoadConfigText(text).ok)
        return;
    CalTime start = 0;
    CalTime end = 0;
    if (!ReadStoreHour(text, "STORE_HOUR_START=", start) ||
        !ReadStoreHour(text, "STORE_HOUR_END=", end))
        return;
    const LocalFields opens = ToLocalFields(start);
    const LocalFields closes = ToLocalFields(end);
    // An hour the store is open in for part of it counts as a store hour; a closing time that
    // rolls over to the next day ("24:00") closes at midnight.
    const int endHour = closes.hour + (closes.minute > 0 ? 1 : 0);
    context.storeHourStart = opens.hour;
    context.storeHourEnd = endHour <= opens.hour || closes.day != opens.day ? 24 : endHour;
}

void OpenReportArchive(CountArchive& archive, ReportContext& context) {
    if (!QFileInfo::exists(QString::fromLatin1(kArchiveFileName))) {
        archive.close();
        context.archive = nullptr;
        context.archiveProblem = std::string(kArchiveFileName) +
                                 ": there is no count archive in this folder yet; the first "
                                 "collection makes it";
        return;
    }
    const ArchiveResult opened = archive.openForReading(kArchiveFileName);
    context.archive = opened.ok ? &archive : nullptr;
    context.archiveProblem = opened.ok ? std::string() : opened.reason;
}

} // namespace valdex
