#pragma once

#include "entry_list.h"
#include "shift_hours.h"

#include <cstdint>

namespace valdex {

// What every repair works on: the list, the slot count S and the gap G = S - E.
struct RepairFrame {
    EntryList& list;
    std::int64_t slotCount;
    std::int64_t gap;
    Today today;
};

// Repairs of a dump without outages.
void CutOverlap(RepairFrame& frame);
void FillGapBefore(RepairFrame& frame);
void FillGapAfter(RepairFrame& frame);

// Repairs of a dump with one outage, the power-out entry standing at `q`.
void DropOne(RepairFrame& frame, int q);
void MergeAround(RepairFrame& frame, int q);
void DropTwo(RepairFrame& frame, int q);
void PadBefore(RepairFrame& frame, int q);
void PadAfter(RepairFrame& frame, int q);

// Repairs of a dump with several outages.
void ZeroPowerOutCounts(EntryList& list);
void DropEach(RepairFrame& frame);
void MergeEach(RepairFrame& frame);
void DropLast(RepairFrame& frame);
void MergeEachAfterDropLast(RepairFrame& frame);

// Repairs of two long outages (`first` and `last` power-out positions) and of more than two;
// neither can restore the hours, they only keep the counts in a plausible place.
void Centre(RepairFrame& frame, int first, int last);
void KeepCountsFromLastOutage(RepairFrame& frame, int last);

} // namespace valdex
