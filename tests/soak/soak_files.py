"""The files valdex4 keeps in its working folder: reading them, and telling a torn one."""

import contextlib
import datetime
import os
import re
import sqlite3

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


def last_dump_hours(folder, letters):
    """Each unit's LAST_DUMP_TIME as an hour, or None for all when the file is not whole."""
    data = read(folder, INI)
    values = ini_values(data) if data is not None else None
    if values is None:
        return None
    return {letter: last_dump_hour(values.get(last_dump_key(letter))) for letter in letters}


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


def labelled_hour(day, hour, now):
    """The hour a line's label names, seen at the moment now: a day of the year later than
    today's lies in the year before."""
    year = now.year if day <= now.timetuple().tm_yday - 1 else now.year - 1
    return hour_of(datetime.datetime(year, 1, 1) + datetime.timedelta(days=day, hours=hour))


def ini_fault(data, letters):
    if data is None:
        return "missing (valdex4 never creates it, so it must never lose it)"
    values = ini_values(data)
    if values is None:
        return "does not end with its #END line, or holds a line without '='"
    for letter in letters:
        if last_dump_hour(values.get(last_dump_key(letter))) is None:
            return f"{last_dump_key(letter)} is missing or not YYYY:MM:DD:HH"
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


def file_faults(folder, letters):
    """{file name: what is wrong} for each file of the folder that is torn or empty."""
    faults = {INI: ini_fault(read(folder, INI), letters)}
    error_text = read(folder, ERROR_FILE)
    for letter in UNIT_LETTERS:
        data = read(folder, unit_file(letter))
        if data is not None and not refused_head(data, letter, error_text):
            faults[unit_file(letter)] = unit_file_fault(data, letter)
    if read(folder, ERROR_FILE) == b"":
        faults[ERROR_FILE] = "empty"
    return {name: fault for name, fault in faults.items() if fault}


def archived_hours(work):
    """{letter: {hour: count}} of the count archive in the folder; empty when it has none."""
    path = os.path.join(work, "counts.sqlite")
    if not os.path.exists(path):
        return {}
    archived = {}
    with contextlib.closing(sqlite3.connect(path)) as db:
        for unit, date, hour, count in db.execute("SELECT unit, date, hour, count FROM hours"):
            moment = datetime.datetime.strptime(date, "%Y-%m-%d") + datetime.timedelta(hours=hour)
            archived.setdefault(unit, {})[hour_of(moment)] = count
    return archived
