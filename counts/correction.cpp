/*
 * Makes the entries of a dump fit the number of hours that passed since the last one.
 * CorrectEntries takes the gap, expected hours minus dumped entries, and chooses a repair by its
 * size and by whether there are no, one or several power-out entries. The repair functions change
 * the list through a shared RepairFrame, while report lines gather in the returned Correction.
 * Outages and gap are measured before any repair, because the choice of repair and the final clock
 * verdict both depend on them.
 */
#include "correction.h"

#include "repairs.h"

#include <algorithm>
#include <limits>
#include <string>

namespace valdex {
namespace {

// With at most 256 dumped entries, filling 255 more gives 511, which fits EntryList::kCapacity.
// Larger gaps are reported and not filled.
constexpr std::int64_t kMaxGap = 255;
constexpr std::int64_t kSlotLimit = std::numeric_limits<std::int64_t>::max() / 3600;
constexpr int kPowerOutCount = 255;

// Where the power-out entries stand. `first` never counts position 0.
struct Outages {
    int count = 0; // P
    int q = -1;    // the first power-out position
    int first = -1;
    int last = -1;
};

Outages FindOutages(const EntryList& list) {
    Outages found;
    for (int p = 0; p < list.dumped; ++p) {
        if (!list.at[static_cast<std::size_t>(p)].powerOut)
            continue;
        ++found.count;
        if (found.q < 0)
            found.q = p;
        // Outages at positions 0 and 5 give q 0, first 5 and last 5. A lone outage at position 0
        // leaves first at -1.
        if (p > 0 && found.first < 0)
            found.first = p;
        found.last = p;
    }
    return found;
}

// Empty when there is neither an outage nor a gap, so a dump that fits adds no header to the log.
std::string Header(int outages, int dumped, std::int64_t slotCount, std::int64_t gap) {
    const std::string counts = std::to_string(dumped) + " entries dumped, " +
                               std::to_string(slotCount) + " slots to fit\r\n";
    if (outages > 0)
        return "\r\n//// " + std::to_string(outages) + " power outages, " + counts;
    if (gap != 0)
        return "\r\n//// No power outage, " + counts;
    return {};
}

void RepairWithoutOutage(RepairFrame& frame, BoxVersion version, std::string& report) {
    if (frame.gap == 0)
        return;
    if (frame.gap < 0) {
        report += "//// Discard the overlap entries\r\n";
        CutOverlap(frame);
        return;
    }
    report += "//// Fill the gap with zero\r\n";
    if (version == BoxVersion::One)
        FillGapBefore(frame);
    else
        FillGapAfter(frame);
}

void RepairOneOutage(RepairFrame& frame, int q, BoxVersion version, std::string& report) {
    // Copied so that the later test against -2 still sees the gap from before the repair.
    const std::int64_t gap = frame.gap;
    if (gap == 0) {
        if (version == BoxVersion::One) {
            report += "//// Fill power out entry with zero\r\n";
            ZeroPowerOutCounts(frame.list);
        } else {
            report += "//// Do Nothing\r\n";
        }
    } else if (gap == -1) {
        // One entry too many, such as 10 entries for 9 slots: dropping the power-out entry makes
        // the list fit.
        report += "//// Discard power out entry\r\n";
        DropOne(frame, q);
    } else if (gap < 0) {
        // Summing needs an entry on each side of the outage: counts 5, outage, 3 become one hour
        // of 8, two entries fewer. An outage in the last position has nothing after it, so that
        // case is handled apart.
        if (q != frame.list.dumped - 1) {
            report += "//// Discard power out entry, sum 2 adjacent entries\r\n";
            MergeAround(frame, q);
        } else {
            report += "//// Discard power out entry & partial entry\r\n";
            DropTwo(frame, q);
        }
        if (gap < -2)
            report += "//// Discard Overlap Entries\r\n";
    } else {
        report += "//// Pad Zeroes in Gap Entries\r\n";
        if (version == BoxVersion::One)
            PadBefore(frame, q);
        else
            PadAfter(frame, q);
    }
}

// Tests the count and not the powerOut flag; the two can differ for version 2, where the flag
// comes from a separate mark.
bool LastDumpedIsPowerOutCount(const EntryList& list) {
    return list.dumped > 0 &&
           list.at[static_cast<std::size_t>(list.dumped - 1)].count == kPowerOutCount;
}

// The surplus shows what each outage left behind. With three outages, a gap of -3 means one extra
// entry each, and -6 means two each, a power-out entry and a split hour. A gap of -5 fits when the
// dump ends on an outage: one entry goes for the last, two for each of the others.
void RepairSeveralOutages(RepairFrame& frame, const Outages& outages, BoxVersion version,
                          Correction& result) {
    const std::int64_t gap = frame.gap;
    const std::int64_t p = outages.count;
    const bool one = version == BoxVersion::One;
    std::string& report = result.report;
    if (gap == 0) {
        if (!one)
            return;
        for (int i = 0; i < outages.count; ++i)
            report += "//// Fill power out entries with zero\r\n";
        ZeroPowerOutCounts(frame.list);
    } else if (gap == -p) {
        report += "//// Discard power out entries\r\n";
        if (one)
            DropEach(frame);
    } else if (gap == -2 * p) {
        report += "//// Sum adjacent entries\r\n";
        if (one)
            MergeEach(frame);
    } else if (gap == -(2 * p - 1) && LastDumpedIsPowerOutCount(frame.list)) {
        report += "//// Sum adjacent entries\r\n";
        DropLast(frame);
        if (one)
            MergeEachAfterDropLast(frame);
    } else if (outages.count == 2) {
        report += "!!!! 2 Long Power Outages !!!!\r\n";
        report +=
            gap > 0 ? "!!!! Centered and Zero-padded !!!!\r\n" : "!!!! Centered and Cut !!!!\r\n";
        result.notCorrected = true;
        // With two outages at least one lies past position 0, so first and last are both valid
        // here; they are equal when the other stands at 0.
        Centre(frame, outages.first, outages.last);
    } else {
        report += "!!!! >2 Long Power Outages !!!!\r\n";
        result.notCorrected = true;
        KeepCountsFromLastOutage(frame, outages.last);
    }
}

// Judged on the numbers before the repair and on the list after it.
Verdict JudgeClock(const EntryList& list, int outages, std::int64_t gap, BoxVersion version) {
    const bool lastIsPowerOut =
        list.end > 0 && list.at[static_cast<std::size_t>(list.end - 1)].count == kPowerOutCount;
    // An outage accounts for at most two surplus entries, so one outage with gap -3 is an overlap.
    // Without outages, any negative gap is one.
    if (gap < -2 * static_cast<std::int64_t>(outages) ||
        (outages == 1 && gap == -2 && version == BoxVersion::One && lastIsPowerOut))
        return Verdict::Overlap;
    if (gap > 0)
        return Verdict::Gap;
    return Verdict::None;
}

} // namespace

Correction CorrectEntries(EntryList& list, std::int64_t slotCount, BoxVersion version,
                          Today today) {
    // Hour counts between two clock readings fit this range; holding S to it keeps the gap
    // arithmetic from overflowing.
    slotCount = std::clamp(slotCount, -kSlotLimit, kSlotLimit);
    const Outages outages = FindOutages(list);
    const std::int64_t gap = slotCount - list.dumped;
    Correction result;
    result.outages = outages.count;
    result.report = Header(outages.count, list.dumped, slotCount, gap);

    RepairFrame frame{list, slotCount, gap, today};
    // Tested before the outage cases so that no repair tries to fill so many hours. The list stays
    // as parsed, and the verdict below is still Gap.
    if (gap > kMaxGap)
        result.report += "!!!! Gap Too Large !!!!\r\n";
    else if (outages.count == 0)
        RepairWithoutOutage(frame, version, result.report);
    else if (outages.count == 1)
        RepairOneOutage(frame, outages.q, version, result.report);
    else
        RepairSeveralOutages(frame, outages, version, result);

    result.verdict = JudgeClock(list, outages.count, gap, version);
    return result;
}

} // namespace valdex
