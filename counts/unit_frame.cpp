#include "unit_frame.h"

#include "label_date.h"
#include "platform/civil_time.h"

#include <limits>

namespace valdex {
namespace {

constexpr std::int64_t kSecondsPerHour = 3600;
constexpr std::int64_t kHalfHour = 1800;

// Rounds to the nearest half hour; a difference of exactly a quarter rounds toward zero.
std::int64_t RoundToHalfHours(std::int64_t seconds) {
    const std::int64_t magnitude = seconds < 0 ? -seconds : seconds;
    const std::int64_t rounded = (magnitude + kHalfHour / 2 - 1) / kHalfHour * kHalfHour;
    return seconds < 0 ? -rounded : rounded;
}

// The instant the frame's hour that holds `instant` began.
CalTime FrameHourStart(CalTime instant, int frameOffsetSeconds) {
    return FloorDiv(instant + frameOffsetSeconds, kSecondsPerHour) * kSecondsPerHour -
           frameOffsetSeconds;
}

} // namespace

int UnitFrameOffset(int setOffsetSeconds, int nowOffsetSeconds, int clockErrorMinutes) {
    const std::int64_t measured =
        static_cast<std::int64_t>(nowOffsetSeconds) + std::int64_t{clockErrorMinutes} * 60;
    const std::int64_t frame = setOffsetSeconds + RoundToHalfHours(measured - setOffsetSeconds);
    // A clock days off says nothing about its offset; it keeps the one it was set in.
    constexpr std::int64_t kWidestOffset = 26 * kSecondsPerHour;
    if (frame > kWidestOffset || frame < -kWidestOffset)
        return setOffsetSeconds;
    return static_cast<int>(frame);
}

UnitFrame FrameAt(CalTime clockRead, int frameOffsetSeconds) {
    const NaiveFields wall = ToNaiveFields(clockRead + frameOffsetSeconds);
    return UnitFrame{frameOffsetSeconds, Today{static_cast<int>(wall.year), wall.yearDay}};
}

// Whole hours from the start of the frame's hour of the last dump, truncated toward zero.
std::int64_t SlotCount(CalTime lastDump, CalTime clockRead, int frameOffsetSeconds) {
    // Stored times come from a file; times this far out cannot be counted and saturate.
    constexpr CalTime kFarthest = std::numeric_limits<CalTime>::max() / 4;
    if (lastDump > kFarthest || lastDump < -kFarthest || clockRead > kFarthest ||
        clockRead < -kFarthest)
        return (clockRead > lastDump ? 1 : -1) * (kFarthest / kSecondsPerHour);
    const CalTime from = lastDump == 0 ? 0 : FrameHourStart(lastDump, frameOffsetSeconds);
    return (clockRead - from) / kSecondsPerHour;
}

std::optional<CalTime> LabelStart(int yearDay, int hour, const UnitFrame& frame) {
    const std::optional<LabelDate> date = LabelToDate(yearDay, hour, frame.today);
    if (!date)
        return std::nullopt;
    return NaiveSeconds(date->year, date->month, date->day, date->hour, 0, 0) - frame.offsetSeconds;
}

} // namespace valdex
