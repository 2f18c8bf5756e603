"""The files valdex4 keeps in its working folder: reading them, and telling a torn one."""

import contextlib
import datetime
import os
import re
import sqlite3
from collections import namedtuple

from soak_model import hour_of

UNIT_FILE_HEAD = re.compile(rb"[DA]\r\nUNIT ([a-p]) H=\d{3}\r\n")
HOUR_LINE = re.compile(rb"(\d{3})\t(\d{2}):00\t(\d{3})\r\n")
LAST_DUMP_TIME = re.compile(r"(\d{4}):(\d{2}):(\d{2}):(\d{2})")
UNIT_LETTERS = "abcdefghijklmnop"
INI = "valdex4.ini"
ERROR_FILE = "error.txt"


def unit_file(letter):
    return letter + ".txt"


def last_dump_key(letter):
    return "LAST_DUMP_TIME_" + letter.upper()


def last_dump_at_key(letter):
    return "LAST_DUMP_AT_" + letter.upper()


def read(folder, name):
    """The file's bytes, or None when it is missing."""
    try:
        with open(os.path.join(folder, name), "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


def ini_values(data):
    """The keys and values of valdex4.ini, or None when it is not whole: its last line must be
    "#END" and every line before it a KEY=VALUE."""
    lines = data.decode("latin-1").replace("\r\n", "\n").split("\n")
    if lines[-1] == "":
        lines.pop()
    if not lines or lines[-1] != "#END":
        return None
    values = {}
    for line in lines[:-1]:
        key, equals, value = line.partition("=")
        if not equals:
            return None
        values[key] = value
    return values


def last_dump_hour(value):
    """The hour of a LAST_DUMP_TIME value "YYYY:MM:DD:HH", or None when it is not one."""
    match = LAST_DUMP_TIME.fullmatch(value or "")
    if not match:
        return None
    try:
        return hour_of(datetime.datetime(*(int(field) for field in match.groups())))
    except ValueError:
        return None


def last_dump_at_hour(value):
    """The UTC hour of a LAST_DUMP_AT value "YYYY-MM-DDThh:mm:ss+hh:mm", or None when it is not
    one."""
    try:
        moment = datetime.datetime.fromisoformat(value or "")
    except ValueError:
        return None
    if moment.utcoffset() is None:
        return None
    return hour_of(moment.astimezone(datetime.timezone.utc).replace(tzinfo=None))


def unit_last_dump_hour(values, letter):
    """The hour of the unit's last collection: the exact instant of LAST_DUMP_AT when there is
    one, else LAST_DUMP_TIME, which is that hour only where local time is UTC."""
    if last_dump_at_key(letter) in values:
        return last_dump_at_hour(values[last_dump_at_key(letter)])
    return last_dump_hour(values.get(last_dump_key(letter)))


def last_dump_hours(folder, letters):
    """Each unit's last collection as an hour, or None for all when the file is not whole."""
    data = read(folder, INI)
    values = ini_values(data) if data is not None else None
    if values is None:
        return None
    return {letter: unit_last_dump_hour(values, letter) for letter in letters}


def whole_lines(data, position):
    """The hour lines from position on, up to the first that is not whole."""
    lines = []
    while hour_line := HOUR_LINE.match(data, position):
        lines.append(hour_line)
        position = hour_line.end()
    return lines


def hour_lines(data):
    """(day of year, hour, count) of each whole hour line after the head of a unit file."""
    head = UNIT_FILE_HEAD.match(data)
    if not head:
        return []
    return [tuple(int(field) for field in line.groups()) for line in whole_lines(data, head.end())]


def labelled_hour(day, hour, now, frame_hours):
    """The hour a line's label names, seen at the moment now, on a unit clock frame_hours ahead
    of UTC: a day of the year later than the clock's today lies in the year before."""
    today = now + datetime.timedelta(hours=frame_hours)
    year = today.year if day <= today.timetuple().tm_yday - 1 else today.year - 1
    naive = datetime.datetime(year, 1, 1) + datetime.timedelta(days=day, hours=hour)
    return hour_of(naive) - frame_hours


def ini_fault(data, letters, needs_instants):
    """What is wrong with valdex4.ini, or None. needs_instants: where local time is not UTC,
    LAST_DUMP_TIME does not tell the hour, so every unit needs its LAST_DUMP_AT."""
    if data is None:
        return "missing (valdex4 never creates it, so it must never lose it)"
    values = ini_values(data)
    if values is None:
        return "does not end with its #END line, or holds a line without '='"
    for letter in letters:
        if last_dump_hour(values.get(last_dump_key(letter))) is None:
            return f"{last_dump_key(letter)} is missing or not YYYY:MM:DD:HH"
        at = values.get(last_dump_at_key(letter))
        if (needs_instants or at is not None) and last_dump_at_hour(at) is None:
            return f"{last_dump_at_key(letter)} is missing or not YYYY-MM-DDThh:mm:ss+hh:mm"
    return None


def unit_file_fault(data, letter):
    if not data:
        return "empty"
    head = UNIT_FILE_HEAD.match(data)
    if not head or head.group(1).decode() != letter:
        return f"does not start with the 17-character head of unit {letter}: {data[:17]!r}"
    lines = whole_lines(data, head.end())
    end = lines[-1].end() if lines else head.end()
    if end < len(data):
        return f"hour line {len(lines) + 1} is not whole: {data[end:end + 20]!r}"
    return None


def refused_head(data, letter, error_text):
    """A dump valdex4 refused leaves the first 17 characters it received as the unit's file,
    even when line noise moved them; its hours stay on the unit for the next run."""
    return len(data) == 17 and f"{letter}: DATA NOT SAVED".encode() in (error_text or b"")


def file_faults(folder, letters, needs_instants):
    """{file name: what is wrong} for each file of the folder that is torn or empty."""
    faults = {INI: ini_fault(read(folder, INI), letters, needs_instants)}
    error_text = read(folder, ERROR_FILE)
    for letter in UNIT_LETTERS:
        data = read(folder, unit_file(letter))
        if data is not None and not refused_head(data, letter, error_text):
            faults[unit_file(letter)] = unit_file_fault(data, letter)
    if read(folder, ERROR_FILE) == b"":
        faults[ERROR_FILE] = "empty"
    return {name: fault for name, fault in faults.items() if fault}


ArchivedHour = namedtuple("ArchivedHour", "count date local_hour utc_offset")


def archived_hours(work):
    """{letter: {hour: ArchivedHour}} of the count archive in the folder, each hour the one it
    started in (UTC); empty when it has none."""
    path = os.path.join(work, "counts.sqlite")
    if not os.path.exists(path):
        return {}
    archived = {}
    with contextlib.closing(sqlite3.connect(path)) as db:
        for unit, start, date, hour, utc_offset, count in db.execute(
                "SELECT unit, start, date, hour, utc_offset, count FROM hours"):
            archived.setdefault(unit, {})[start // 3600] = ArchivedHour(count, date, hour,
                                                                        utc_offset)
    return archived
