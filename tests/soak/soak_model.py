"""The simulated store: its units, the hours they hold and the count of each hour.

Moments are UTC, as naive datetimes. Hours are whole hours since 1970-01-01 00:00 UTC. The soak
runs doorsim and valdex4 in the store's zone: UTC, whose local time is this clock, or with
--daylight-saving Europe/Berlin, whose offsets are whole hours, so that the units' clocks, which
keep the offset they were set in, step from hour to hour with UTC all the same.
"""

import datetime
from dataclasses import dataclass
from zoneinfo import ZoneInfo

HOURS_KEPT = 256  # a unit keeps its most recent 256 hours and forgets older ones
EPOCH = datetime.datetime(1970, 1, 1)


def moment_of(hour):
    return EPOCH + datetime.timedelta(hours=hour)


def hour_of(moment):
    return int((moment - EPOCH).total_seconds() // 3600)


def seconds_of(moment):
    """Seconds since 1970 UTC, the instant doorsim and libfaketime are given."""
    return int((moment - EPOCH).total_seconds())


def local_moment(moment, zone):
    """The moment in the zone's local time, aware of its UTC offset."""
    return moment.replace(tzinfo=datetime.timezone.utc).astimezone(ZoneInfo(zone))


def offset_hours(zone, hour):
    """The zone's UTC offset in the hour, in whole hours (the zones the soak plays have only
    those)."""
    return int(local_moment(moment_of(hour), zone).utcoffset().total_seconds()) // 3600


def offset_change(zone, year, month):
    """The first hour of the month in which the zone's UTC offset differs from the hour before,
    or None."""
    first = hour_of(datetime.datetime(year, month, 1))
    last = hour_of(datetime.datetime(year + month // 12, month % 12 + 1, 1))
    return next((hour for hour in range(first + 1, last)
                 if offset_hours(zone, hour) != offset_hours(zone, hour - 1)), None)


def show_hour(hour):
    return moment_of(hour).strftime("%Y-%m-%d %H:00")


def show_hours(hours):
    """Runs of consecutive hours, e.g. "2005-12-31 22:00..2006-01-01 01:00 (4h), ..."."""
    runs = []
    for hour in sorted(hours):
        if runs and runs[-1][1] == hour - 1:
            runs[-1][1] = hour
        else:
            runs.append([hour, hour])
    return ", ".join(
        show_hour(first) if first == last else
        f"{show_hour(first)}..{show_hour(last)} ({last - first + 1}h)" for first, last in runs)


@dataclass(frozen=True)
class Unit:
    letter: str
    seed: int
    start: int  # the first hour the unit counted

    def count(self, hour):
        """1 to 253: never 0, which a filled gap holds, nor 255, the power-out mark. Counts of
        hours less than 253 hours apart differ, so a line under a wrong label shows."""
        return 1 + (hour * 7 + self.seed) % 253

    def held(self, now_hour):
        """The hours the unit stores while now_hour runs: since its start, up to its last
        complete hour, at most the most recent HOURS_KEPT."""
        return range(max(self.start, now_hour - HOURS_KEPT), now_hour)
