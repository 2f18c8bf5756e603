#pragma once

#include "archive/count_archive.h"

#include <cstdint>
#include <vector>

// A ten-year archive of 16 units for the benchmarks: each year one run that holds the whole
// year, every unit counting every hour (about 1.4 million hours).
namespace valdex::bench {

inline constexpr int kFirstYear = 2014;
inline constexpr int kYears = 10;

// Stops the benchmark, with the reason, when an archive call failed.
void Check(const ArchiveResult& result);

// One unit's hours of the latest `hours` hours up to the end of day `lastDay`.
std::vector<WrittenHour> LatestHours(char unit, int lastDay, int hours);

UnitCollection Collection(char unit, Today today, std::vector<WrittenHour> hours);

// Fills the archive with the ten years; returns the number of hours.
std::int64_t FillTenYears(CountArchive& archive);

} // namespace valdex::bench
