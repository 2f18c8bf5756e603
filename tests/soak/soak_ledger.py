"""The soak's bookkeeping: which hours each unit held, which runs saved them, and what went
wrong where."""

from collections import Counter
from dataclasses import dataclass

from soak_files import labelled_hour
from soak_model import hour_of, local_moment, moment_of, show_hour, show_hours

CLEAN_ROUNDS = ("clean", "final clean round")


@dataclass
class Violation:
    round_number: int
    fault: str    # what the round did wrong on purpose
    subject: str  # the unit's letter or the file's name
    kind: str     # lost, duplicated, wrong lines, torn, run did not end
    detail: str
    folder: str   # the round's folder, kept for a look

    def __str__(self):
        return (f"VIOLATION round {self.round_number} ({self.fault}): {self.kind}, "
                f"{self.subject}: {self.detail}\n  kept: {self.folder}")


@dataclass
class RoundSeen:
    """What the bookkeeping needs to know of a round: which one it was, its fault, its clock
    and where its files are."""
    number: int
    fault: str
    now: object  # datetime: the PC time (UTC) the run started at
    folder: str
    frame_hours: int = 0  # how far the units' clocks run ahead of UTC: the labels' offset


class Ledger:
    def __init__(self, units, zone):
        self.units = {unit.letter: unit for unit in units}
        self.zone = zone  # the store's time zone, in which the archive keeps local times
        self.saved = {letter: Counter() for letter in self.units}  # hour: times saved
        self.passed_over = {letter: set() for letter in self.units}
        # Hours a unit dropped (it keeps only its latest HOURS_KEPT) while every run that could
        # have taken them had a fault injected: gone on the unit, not lost by valdex4.
        self.forgotten = {letter: set() for letter in self.units}
        self.clean_round_hours = []  # the hour of each round that ran without a fault
        self.last_hour = None  # the hour of the latest round; units held all hours before it
        self.torn_files = 0
        self.wrong_lines = 0
        self.archive_missing = 0
        self.archive_wrong = 0
        self.archive_misdated = 0
        self.violations = []

    def held_ever(self, letter):
        return range(self.units[letter].start, self.last_hour)

    def see_round(self, seen):
        self.last_hour = hour_of(seen.now)
        if seen.fault in CLEAN_ROUNDS:
            self.clean_round_hours.append(self.last_hour)

    def held_in_a_clean_round(self, letter, hour):
        return any(hour in self.units[letter].held(round_hour)
                   for round_hour in self.clean_round_hours)

    def record_torn(self, seen, name, fault):
        self.torn_files += 1
        self.add(seen, name, "torn", fault)

    def record_unended_run(self, seen, limit_seconds):
        self.add(seen, "valdex4", "run did not end",
                 f"still running {limit_seconds} s after its start; killed")

    def record_save(self, seen, letter, lines, old_hour, new_hour):
        """The unit's last collection moved from old_hour to new_hour in this run, and its file
        holds these (day, hour, count) lines: those are the hours the run saved."""
        repeated, wrong = [], []
        for day, label_hour, count in lines:
            hour = labelled_hour(day, label_hour, seen.now, seen.frame_hours)
            fault = self.line_fault(letter, hour, count, range(old_hour, new_hour))
            if fault:
                wrong.append(f"{show_hour(hour)} holds {count}, {fault}")
            elif count != 0:
                if self.saved[letter][hour]:
                    repeated.append(hour)
                self.saved[letter][hour] += 1
        if repeated:
            self.add(seen, letter, "duplicated",
                     f"its file holds hours saved already: {show_hours(repeated)}")
        if wrong:
            self.wrong_lines += len(wrong)
            self.add(seen, letter, "wrong lines", "; ".join(wrong))
        self.check_passed_over(seen, letter, old_hour, new_hour)

    def line_fault(self, letter, hour, count, collected):
        """What is wrong with a line of the unit's file, or None. A zero fills a gap, so it
        belongs among the hours the run collected; any other count must be the unit's."""
        if count == 0:
            return None if hour in collected else "a zero outside the hours this run collected"
        if hour not in self.held_ever(letter):
            return "an hour the unit never held"
        if count != self.units[letter].count(hour):
            return f"the unit counted {self.units[letter].count(hour)}"
        return None

    def check_passed_over(self, seen, letter, old_hour, new_hour):
        """Hours before the last collection count as collected: every later run cuts them as
        overlap. Any the runs have not saved by the time it moves past them are lost."""
        unsaved = [hour for hour in range(max(old_hour, self.units[letter].start), new_hour)
                   if not self.saved[letter][hour]]
        held_now = self.units[letter].held(hour_of(seen.now))
        forgotten = [hour for hour in unsaved if hour not in held_now and
                     not self.held_in_a_clean_round(letter, hour)]
        self.forgotten[letter].update(forgotten)
        unsaved = [hour for hour in unsaved if hour not in forgotten]
        if unsaved:
            self.passed_over[letter].update(unsaved)
            self.add(seen, letter, "lost",
                     f"its last collection moved from {show_hour(old_hour)} to "
                     f"{show_hour(new_hour)} but these hours were never saved: "
                     f"{show_hours(unsaved)}")

    def check_all_collected(self, seen):
        """After the final clean round every hour a unit held must have been saved."""
        for letter in self.units:
            never = [hour for hour in self.lost_hours(letter)
                     if hour not in self.passed_over[letter]]
            if never:
                self.add(seen, letter, "lost",
                         f"never collected, not even by the final clean run: {show_hours(never)}")

    def check_archive(self, seen, archived):
        """After the final round the count archive must hold every hour saved, at the instant it
        began, with the unit's count, no count of its own, and the local date, hour and offset
        of that instant: archived is {letter: {hour: ArchivedHour}}."""
        for letter, unit in self.units.items():
            hours = archived.get(letter, {})
            missing = [hour for hour in self.saved[letter] if hour not in hours]
            wrong = [hour for hour, row in hours.items()
                     if row.count != 0 and row.count != unit.count(hour)]
            misdated = [hour for hour, row in hours.items()
                        if (row.date, row.local_hour, row.utc_offset) != self.local_hour(hour)]
            self.archive_missing += len(missing)
            self.archive_wrong += len(wrong)
            self.archive_misdated += len(misdated)
            if missing:
                self.add(seen, letter, "not archived",
                         f"saved in its file but not in counts.sqlite: {show_hours(missing)}")
            if wrong:
                self.add(seen, letter, "archived wrong",
                         f"counts.sqlite holds other counts than the unit's for: "
                         f"{show_hours(wrong)}")
            if misdated:
                self.add(seen, letter, "archived at a wrong local time",
                         f"counts.sqlite gives other local dates, hours or offsets than "
                         f"{self.zone} for: {show_hours(misdated)}")

    def local_hour(self, hour):
        """(date, hour, UTC offset in minutes) of the hour in the store's zone."""
        local = local_moment(moment_of(hour), self.zone)
        return (f"{local:%Y-%m-%d}", local.hour, int(local.utcoffset().total_seconds()) // 60)

    def add(self, seen, subject, kind, detail):
        violation = Violation(seen.number, seen.fault, subject, kind, detail, seen.folder)
        self.violations.append(violation)
        print(violation, flush=True)

    def hours_expected(self):
        return sum(len(self.held_ever(letter)) for letter in self.units)

    def hours_saved(self):
        return sum(1 for letter in self.units for hour in self.held_ever(letter)
                   if self.saved[letter][hour])

    def lost_hours(self, letter):
        return [hour for hour in self.held_ever(letter)
                if not self.saved[letter][hour] and hour not in self.forgotten[letter]]

    def forgotten_total(self):
        return sum(len(hours) for hours in self.forgotten.values())

    def lost_total(self):
        return sum(len(self.lost_hours(letter)) for letter in self.units)

    def duplicated_total(self):
        return sum(times - 1 for saved in self.saved.values() for times in saved.values()
                   if times > 1)
