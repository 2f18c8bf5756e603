#!/usr/bin/env python3
"""Runs two builds of valdex4 through the same poll runs and compares what they leave.

    scripts/compare_runs.py BEFORE_VALDEX4 AFTER_VALDEX4 [--doorsim PATH] [--keep DIR] [--only CASE]

Each case starts doorsim with the same units, faults and line mode, then runs one valdex4 without
a display against it at a frozen wall-clock time (libfaketime), so that every time the program
writes is the same in both runs. Compared: the exit status, standard error, the unit files,
error.txt, valdex4.ini, log.all and the rows of counts.sqlite, each unit's outcome as codes
(an archive that keeps it as a sentence has it read as the schema update reads it). A case whose two runs differ is run once more with BEFORE,
to tell a change of the program from a line whose timing varies from run to run (the length of
an endless dump). Exits 0 when every case is the same or varies only
as BEFORE varies by itself, 1 otherwise.
"""

import argparse
import glob
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIBFAKETIME = (glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + [""])[0]
START = "2026-03-28 23:00:00"
LAST_DUMP = "2026:03:27:23"

FAULT_UNITS = [
    "a hours=24",
    "b hours=21 power-out=12 counts=5,9,14,7",
    "c silent",
    "d split-echo offset=7",
    "e noise version=2",
    "f mute-after-t",
    "g mute-after-time",
    "h no-clock-prompt",
    "i no-dump-prompt",
    "j bad-line=3",
    "k mute-mid-dump",
    "l overlap=2 offset=-3",
]

# name, doorsim options, unit settings, valdex4.ini overrides, environment, second word. A babbling
# line is left out: its noise falls between the answers at other moments in every run, so even one
# build collects different units from it each time.
CASES = [
    ("faults-plain", ["--line", "plain"], FAULT_UNITS, {}, {}, "run"),
    ("faults-real", ["--line", "real", "--seed", "7"], FAULT_UNITS, {}, {}, "run"),
    ("faults-usb", ["--line", "usb"], FAULT_UNITS, {}, {}, "run"),
    ("raw-dump", ["--line", "real"], FAULT_UNITS[:4], {}, {}, "2"),
    ("hang-up", ["--line", "real"], ["a hours=24", "b hang-up", "c hours=5"], {}, {}, "run"),
    ("endless-dump", ["--line", "plain"], ["a endless-dump", "b hours=3"], {}, {}, "run"),
    ("known-unit-missing", [], ["a hours=24"], {"UNITS_FOUND": "abd"}, {}, "run"),
    ("no-unit", [], ["p silent"], {}, {}, "run"),
    ("port-missing", [], ["a"], {"PORT": "/dev/valdex-no-such-port"}, {}, "run"),
    ("key-missing", [], ["a"], {"BOX_VER": ""}, {}, "run"),
    ("clocks-go-back", [], ["a hours=24", "b hours=24 offset=60"], {},
     {"TZ": "Europe/Berlin", "FAKETIME_FMT": "%s", "FAKETIME": "1792891800"}, "run"),
]


def config_text(port, overrides):
    keys = {
        "PORT": port, "BAUD": "9600", "DATA_BITS": "8", "PARITY": "0", "STOP_BITS": "0",
        "HANDSHAKING": "0", "TIMEOUT": "300", "UNITS_FOUND": "ab", "STORE_HOUR_START": "08:00",
        "STORE_HOUR_END": "21:00", "LOG_NON_STORE_HOUR_ENTRANCE": "0", "LOG_ERROR": "1",
        "LOG_ALL": "1", "DEBUG_MODE": "0", "BOX_VER": "1", "AUTO_EXIT": "0", "AUTO_EXIT_INT": "30",
    }
    keys.update(overrides)
    lines = [f"{key}={value}" for key, value in keys.items()]
    lines += [f"LAST_DUMP_TIME_{chr(ord('A') + n)}={LAST_DUMP}" for n in range(16)]
    return "".join(line + "\r\n" for line in lines + ["#END"])


# A unit's outcome in an archive that keeps it as a sentence, read into codes.
OUTCOME_CODES = """
    CASE WHEN outcome = 'saved raw' THEN 'saved_raw'
     WHEN outcome = 'saved' OR outcome GLOB 'saved, *' THEN 'saved'
     ELSE replace(outcome, ' ', '_') END,
    CASE WHEN outcome GLOB 'saved, time gap*' THEN 'time_gap'
     WHEN outcome GLOB 'saved, time overlap*' THEN 'time_overlap' END,
    outcome GLOB 'saved,* not corrected'"""
CODES = "result, verdict, outages_not_corrected"


def archive_rows(path):
    if not os.path.exists(path):
        return "(no archive)"
    with sqlite3.connect(path) as db:
        columns = [row[1] for row in db.execute("PRAGMA table_info(run_units)")]
        outcome = OUTCOME_CODES if "outcome" in columns else CODES
        queries = [
            "SELECT * FROM runs ORDER BY id",
            "SELECT * FROM dumps ORDER BY id",
            "SELECT * FROM hours ORDER BY unit, start",
            "SELECT run_id, unit, clock_read_at, clock_error_min, power_outages, "
            + outcome + " FROM run_units ORDER BY run_id, unit",
        ]
        return "\n".join(repr(row) for query in queries for row in db.execute(query))


def start_doorsim(doorsim, folder, options, units, env):
    clock = env.get("FAKETIME", START)
    clock = "@" + clock if env.get("FAKETIME_FMT") == "%s" else clock
    arguments = [doorsim, "--clock-start", clock] + options
    for unit in units:
        arguments += ["--unit", unit]
    out = open(os.path.join(folder, "doorsim.out"), "w+")
    process = subprocess.Popen(arguments, stdout=out, stderr=subprocess.DEVNULL,
                               env={**os.environ, **{k: v for k, v in env.items() if k == "TZ"}})
    for _ in range(100):
        out.seek(0)
        port = out.readline().strip()
        if port:
            return process, port
        time.sleep(0.05)
    process.kill()
    sys.exit(f"doorsim did not start for {folder}")


def run_case(valdex4, doorsim, folder, case):
    _, options, units, overrides, env, word = case
    os.makedirs(folder)
    process, port = start_doorsim(doorsim, folder, options, units, env)
    with open(os.path.join(folder, "valdex4.ini"), "w", newline="") as ini:
        ini.write(config_text(port, overrides))
    run_env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    run_env.update({"LD_PRELOAD": LIBFAKETIME, "FAKETIME": START, "DONT_FAKE_MONOTONIC": "1"})
    run_env.update(env)
    try:
        result = subprocess.run([valdex4, word, "1"], cwd=folder, env=run_env,
                                capture_output=True, timeout=300)
    finally:
        if process:
            process.terminate()
            process.wait()
    outcome = {"exit status": str(result.returncode),
               "standard error": result.stderr.decode(errors="replace")}
    for path in sorted(glob.glob(os.path.join(folder, "*"))):
        base = os.path.basename(path)
        if base in ("doorsim.out",) or base.startswith("counts.sqlite"):
            continue
        with open(path, "rb") as file:
            outcome[base] = file.read().decode(errors="replace").replace(port, "PORT")
    outcome["counts.sqlite"] = archive_rows(os.path.join(folder, "counts.sqlite"))
    return outcome


def differences(first, second):
    return [key for key in sorted(set(first) | set(second)) if first.get(key) != second.get(key)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--doorsim", default=os.path.join(ROOT, "build", "doorsim"))
    parser.add_argument("--keep", help="keep each run's folder under this folder")
    parser.add_argument("--only", help="run only the case of this name")
    arguments = parser.parse_args()
    for name in ("before", "after", "doorsim"):
        setattr(arguments, name, os.path.abspath(getattr(arguments, name)))
    work = arguments.keep or tempfile.mkdtemp(prefix="valdex-compare-")
    same = True
    for case in CASES:
        name = case[0]
        if arguments.only and name != arguments.only:
            continue
        before = run_case(arguments.before, arguments.doorsim, os.path.join(work, name, "before"),
                          case)
        after = run_case(arguments.after, arguments.doorsim, os.path.join(work, name, "after"),
                         case)
        changed = differences(before, after)
        if changed:
            again = run_case(arguments.before, arguments.doorsim,
                             os.path.join(work, name, "before-again"), case)
            varies = differences(before, again)
            if set(changed) <= set(varies):
                print(f"{name}: varies from run to run in {', '.join(varies)}, "
                      "as BEFORE does by itself (the line's timing)")
                continue
            same = False
            print(f"{name}: DIFFERENT in {', '.join(changed)}"
                  + (f" (before varies by itself in {', '.join(varies)})" if varies else ""))
        else:
            print(f"{name}: same (exit status {before['exit status']}, "
                  f"{len(before) - 2} files)")
    if not arguments.keep:
        shutil.rmtree(work)
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
