#include "repairs.h"

#include "shift_hours.h"

#include <algorithm>

namespace valdex {
namespace {

// Positions are computed in 64 bits: the gap can be far larger than the list.
using Pos = std::int64_t;

constexpr Pos kCapacity = EntryList::kCapacity;

constexpr HourMarks kZeroFilled{.zeroFilled = true};
constexpr HourMarks kGapFilled{.gapFilled = true};
constexpr HourMarks kZeroedOutage{.zeroFilled = true, .outage = true};

DumpEntry& At(EntryList& list, Pos position) {
    return list.at[static_cast<std::size_t>(position)];
}

// Replaces the marks of the entries at from..to that the list holds.
void MarkHours(EntryList& list, Pos from, Pos to, HourMarks marks) {
    for (Pos p = std::max<Pos>(from, 0); p <= std::min(to, kCapacity - 1); ++p)
        At(list, p).marks = marks;
}

// A copy of the entry at `position`, or a blank entry where the list has none.
DumpEntry EntryAt(const EntryList& list, Pos position) {
    if (position < 0 || position >= kCapacity)
        return {};
    return list.at[static_cast<std::size_t>(position)];
}

int ClampedPosition(Pos position, Pos low, Pos high) {
    return static_cast<int>(std::clamp(position, low, high));
}

void Shift(const RepairFrame& frame, DumpEntry& entry, Pos hours) {
    ShiftEntryHours(static_cast<int>(hours), entry, frame.today);
}

// Copies the entries at from..to `places` positions later and their labels `hours` later; with
// 0 hours the labels stay as they are (a shift by 0 would still wrap day 365 on the 31st of
// December of a leap year). The highest goes first so that none is overwritten before it has
// moved; copies that would land outside the list are dropped.
void MoveEntriesLater(RepairFrame& frame, Pos from, Pos to, Pos places, Pos hours) {
    for (Pos p = std::min(to, kCapacity - 1 - places); p >= std::max<Pos>(from, 0); --p) {
        DumpEntry& moved = At(frame.list, p + places);
        moved = At(frame.list, p);
        if (hours != 0)
            Shift(frame, moved, hours);
    }
}

void ShiftLabels(RepairFrame& frame, Pos from, Pos to, Pos hours) {
    for (Pos p = std::max<Pos>(from, 0); p <= std::min(to, kCapacity - 1); ++p)
        Shift(frame, At(frame.list, p), hours);
}

// Fills from..to with zero-count copies of `source`, position p relabelled by hoursAt(p); each is
// marked as a filled gap hour. A copy of a power-out entry is a filled hour, no power-out entry.
template <typename HoursAt>
void FillZeroCopies(RepairFrame& frame, Pos from, Pos to, const DumpEntry& source,
                    HoursAt hoursAt) {
    for (Pos p = std::max<Pos>(from, 0); p <= std::min(to, kCapacity - 1); ++p) {
        DumpEntry& copy = At(frame.list, p);
        copy = source;
        copy.count = 0;
        copy.powerOut = false;
        copy.marks = kGapFilled;
        Shift(frame, copy, hoursAt(p));
    }
}

// Moves the count of one entry, with what it went through and whether it is the unit's power-out
// mark, onto another; labels stay.
void MoveCount(EntryList& list, Pos from, Pos to) {
    At(list, to).count = At(list, from).count;
    At(list, to).powerOut = At(list, from).powerOut;
    At(list, to).marks = At(list, from).marks;
}

// The hour at `position` took the place of a power-out entry the repair dropped: the outage fell
// in it.
void MarkOutage(EntryList& list, Pos position) {
    if (position >= 0 && position < kCapacity)
        At(list, position).marks.outage = true;
}

void MoveCountsLater(EntryList& list, Pos from, Pos to, Pos places) {
    for (Pos p = std::min(to, kCapacity - 1 - places); p >= std::max<Pos>(from, 0); --p)
        MoveCount(list, p, p + places);
}

// Counts whose new position would be below 0 are dropped.
void MoveCountsEarlier(EntryList& list, Pos from, Pos to, Pos places) {
    for (Pos p = std::max(from, places); p <= std::min(to, kCapacity - 1); ++p)
        MoveCount(list, p, p - places);
}

// What an entry adds to a merged hour. A power-out entry's 255 is the unit's mark, not a count:
// with two outages side by side it would otherwise be added to the real hour after them.
int CountedPeople(const DumpEntry& entry) {
    return entry.powerOut ? 0 : entry.count;
}

// Sets the counts of from..to to 0 and their marks to `marks`.
void ZeroCounts(EntryList& list, Pos from, Pos to, HourMarks marks) {
    for (Pos p = std::max<Pos>(from, 0); p <= std::min(to, kCapacity - 1); ++p) {
        At(list, p).count = 0;
        At(list, p).marks = marks;
    }
}

// The hour after an outage takes the count of the partial hour before it; the outage fell in the
// hour they make together.
void MergeInto(EntryList& list, Pos after, Pos before) {
    At(list, after).count += CountedPeople(At(list, before));
    At(list, after).marks.merged = true;
    At(list, after).marks.outage = true;
}

// The entries before the hour ahead of the power-out entry at q move two places and two hours
// later, over that hour and the power-out entry; the oldest -G are the overlap.
void CloseUpOverTwo(RepairFrame& frame, int q) {
    MoveEntriesLater(frame, 0, q - 2, 2, 2);
    frame.list.start = ClampedPosition(-frame.gap, 0, frame.list.end);
}

void SetEndToSlots(RepairFrame& frame) {
    frame.list.end = ClampedPosition(frame.slotCount, 0, kCapacity);
}

// Gives the S slots consecutive labels ending at the last dumped entry's label; counts stay.
void RebuildLabels(RepairFrame& frame) {
    const DumpEntry lastDumped = EntryAt(frame.list, frame.list.dumped - 1);
    for (Pos p = 0; p < std::min(frame.slotCount, kCapacity); ++p) {
        DumpEntry label = lastDumped;
        Shift(frame, label, p - (frame.slotCount - 1));
        At(frame.list, p).day = label.day;
        At(frame.list, p).hour = label.hour;
    }
}

void PrepareLongOutages(RepairFrame& frame) {
    ZeroPowerOutCounts(frame.list);
    RebuildLabels(frame);
}

} // namespace

void CutOverlap(RepairFrame& frame) {
    frame.list.start = ClampedPosition(-frame.gap, 0, frame.list.end);
}

void FillGapBefore(RepairFrame& frame) {
    const Pos gap = frame.gap;
    MoveEntriesLater(frame, 0, frame.list.dumped - 1, gap, 0);
    const DumpEntry firstDumped = EntryAt(frame.list, gap);
    FillZeroCopies(frame, 0, gap - 1, firstDumped, [gap](Pos p) { return p - gap; });
    SetEndToSlots(frame);
}

void FillGapAfter(RepairFrame& frame) {
    const Pos dumped = frame.list.dumped;
    ShiftLabels(frame, 0, dumped - 1, -frame.gap);
    const DumpEntry lastDumped = EntryAt(frame.list, dumped - 1);
    FillZeroCopies(frame, dumped, frame.slotCount - 1, lastDumped,
                   [dumped](Pos p) { return p - dumped + 1; });
    SetEndToSlots(frame);
}

void DropOne(RepairFrame& frame, int q) {
    MoveEntriesLater(frame, 0, q - 1, 1, 1);
    MarkOutage(frame.list, q);
    frame.list.start = std::min(1, frame.list.end);
}

void MergeAround(RepairFrame& frame, int q) {
    if (q >= 1 && q + 1 < frame.list.end)
        MergeInto(frame.list, q + 1, q - 1);
    CloseUpOverTwo(frame, q);
}

void DropTwo(RepairFrame& frame, int q) {
    CloseUpOverTwo(frame, q);
    MarkOutage(frame.list, q);
}

void PadBefore(RepairFrame& frame, int q) {
    const Pos gap = frame.gap;
    ShiftLabels(frame, 0, q - 1, -gap);
    MoveEntriesLater(frame, q, frame.list.dumped - 1, gap, 0);
    const DumpEntry powerOut = EntryAt(frame.list, q + gap);
    FillZeroCopies(frame, q, q + gap, powerOut, [q, gap](Pos p) { return p - q - gap; });
    // The last copy stands on the power-out hour itself: a zeroed outage hour, not a gap hour.
    MarkHours(frame.list, q + gap, q + gap, kZeroedOutage);
    SetEndToSlots(frame);
}

void PadAfter(RepairFrame& frame, int q) {
    const Pos gap = frame.gap;
    ShiftLabels(frame, 0, q, -gap);
    MoveEntriesLater(frame, q + 1, frame.list.dumped - 1, gap, 0);
    const DumpEntry powerOut = EntryAt(frame.list, q);
    FillZeroCopies(frame, q + 1, q + gap, powerOut, [q](Pos p) { return p - q; });
    SetEndToSlots(frame);
}

void ZeroPowerOutCounts(EntryList& list) {
    for (Pos p = 0; p < list.dumped; ++p) {
        if (At(list, p).powerOut) {
            At(list, p).count = 0;
            At(list, p).marks.zeroFilled = true;
        }
    }
}

// Of two adjacent power-out entries only the later is dropped: the scan resumes two entries
// before a dropped one. Positions below start only hold left-over copies and are not scanned.
void DropEach(RepairFrame& frame) {
    EntryList& list = frame.list;
    for (Pos t = list.end - 1; t >= 1 && t >= list.start; --t) {
        if (!At(list, t).powerOut)
            continue;
        MoveEntriesLater(frame, list.start, t - 1, 1, 1);
        MarkOutage(list, t);
        ++list.start;
    }
}

// The partial hours on both sides of each outage become one hour; the scan looks at the same
// position again, which then holds the entry from two places before.
void MergeEach(RepairFrame& frame) {
    EntryList& list = frame.list;
    Pos t = list.end - 1;
    while (t > list.start) {
        if (!At(list, t).powerOut) {
            --t;
            continue;
        }
        if (t + 1 < list.end)
            MergeInto(list, t + 1, t - 1);
        MoveEntriesLater(frame, list.start, t - 2, 2, 2);
        // A power-out entry last has no hour after it to merge into: its place takes the outage.
        if (t + 1 >= list.end)
            MarkOutage(list, t);
        list.start += 2;
    }
}

void DropLast(RepairFrame& frame) {
    MoveEntriesLater(frame, 0, frame.list.end - 2, 1, 1);
    MarkOutage(frame.list, frame.list.end - 1);
    frame.list.start = std::min(1, frame.list.end);
}

void MergeEachAfterDropLast(RepairFrame& frame) {
    EntryList& list = frame.list;
    for (Pos t = list.end - 2; t > list.start; --t) {
        if (!At(list, t).powerOut)
            continue;
        MergeInto(list, t + 1, t - 1);
        MoveEntriesLater(frame, list.start, t - 2, 2, 2);
        list.start += 2;
    }
}

void Centre(RepairFrame& frame, int first, int last) {
    PrepareLongOutages(frame);
    EntryList& list = frame.list;
    const Pos gap = frame.gap;
    if (gap > 0) {
        const Pos later = (gap + 1) / 2;
        MoveCountsLater(list, last + 1, list.dumped - 1, gap);
        MoveCountsLater(list, first + 1, last - 1, later);
        ZeroCounts(list, first, first + later, kGapFilled);
        ZeroCounts(list, last + later, last + gap, kGapFilled);
        // Each zero stretch opens with its power-out hour; the other zeros are the gap's hours.
        // When the other power-out entry stands at position 0, first and last are one entry.
        MarkHours(list, first, first, kZeroedOutage);
        if (last != first)
            MarkHours(list, last + later, last + later, kZeroedOutage);
    } else {
        const Pos cut = -gap / 2;
        for (Pos p = first; p <= last + gap - 1; ++p)
            MoveCount(list, p + cut, p);
        for (Pos p = last; p < list.dumped; ++p) {
            if (p + gap >= 0)
                MoveCount(list, p, p + gap);
        }
    }
    SetEndToSlots(frame);
}

void KeepCountsFromLastOutage(RepairFrame& frame, int last) {
    PrepareLongOutages(frame);
    EntryList& list = frame.list;
    if (frame.gap > 0)
        MoveCountsLater(list, last, list.dumped - 1, frame.gap);
    else
        MoveCountsEarlier(list, last, list.dumped - 1, -frame.gap);
    // The hours before the last outage lose their counts; of them, the places the tail left are
    // the gap's hours. The last power-out hour stays an outage hour; the earlier outages have no
    // hour left to stand in.
    ZeroCounts(list, 0, last + frame.gap, kZeroFilled);
    if (frame.gap > 0)
        MarkHours(list, last, last + frame.gap - 1, kGapFilled);
    MarkHours(list, last + frame.gap, last + frame.gap, kZeroedOutage);
    SetEndToSlots(frame);
}

} // namespace valdex
