#!/usr/bin/env python3
"""Holds the folders to the layers of docs/architecture.md: each folder includes headers only of
the folders it may use, the folders without Qt include none of Qt's headers, and the archive's
headers that other folders include offer no Qt either.

    check_layers.py [SOURCE_ROOT]

Exit status 0 when every include keeps to its layer; 1 with one line per include that does not.
"""

import os
import re
import sys

# The table's "may use" column, each folder with the folders it includes directly; what those
# may use, it may use too.
MAY_USE = {
    "platform": set(),
    "config": {"platform"},
    "counts": {"config", "platform"},
    "archive": {"counts", "config", "platform"},
    "reports": {"archive"},
    "report_window": {"reports", "archive", "config"},
    "polling": {"counts", "config", "platform"},
    "collector": {"polling", "archive"},
    "ui": {"collector", "report_window"},
    "central": {"archive"},
    "portal": {"central"},
    "app": {"collector", "report_window", "ui", "central", "portal"},
    "tools/doorsim": set(),
    "tools/report_screenshots": {"report_window"},
}

# The pure logic: no Qt at all.
WITHOUT_QT = {"config", "counts", "reports", "polling", "collector", "central"}

PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+(?:/[a-z_]+)?)/([^"/]+)"')
QT_INCLUDE = re.compile(r"^\s*#\s*include\s+<Q")


def reachable(folder):
    """The folders a folder may include: its own and everything below it."""
    seen = {folder}
    waiting = [folder]
    while waiting:
        for used in MAY_USE[waiting.pop()]:
            if used not in seen:
                seen.add(used)
                waiting.append(used)
    return seen


def sources(root, folder):
    for directory, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(directory, name)


def included_folder(match):
    """The folder an include names: "tools/doorsim/x.h" is tools/doorsim, "archive/x.h" archive."""
    return match.group(1)


def includes_qt(path):
    with open(path, encoding="utf-8") as source:
        return any(QT_INCLUDE.match(line) for line in source)


def check(root):
    faults = []
    for folder in MAY_USE:
        allowed = reachable(folder)
        for path in sources(root, folder):
            shown = os.path.relpath(path, root)
            with open(path, encoding="utf-8") as source:
                lines = list(enumerate(source, start=1))
            for number, line in lines:
                if folder in WITHOUT_QT and QT_INCLUDE.match(line):
                    faults.append(f"{shown}:{number}: {folder}/ has no Qt: {line.strip()}")
                match = PROJECT_INCLUDE.match(line)
                if not match or included_folder(match) not in MAY_USE:
                    continue
                used = included_folder(match)
                if used not in allowed:
                    faults.append(f"{shown}:{number}: {folder}/ may not include {used}/: "
                                  f"{line.strip()}")
                elif used == "archive" and folder != "archive":
                    header = os.path.join(root, "archive", match.group(2))
                    if os.path.exists(header) and includes_qt(header):
                        faults.append(f"{shown}:{number}: archive/{match.group(2)} offers Qt "
                                      f"outside archive/")
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    missing = [folder for folder in MAY_USE if not os.path.isdir(os.path.join(root, folder))]
    if missing:
        print(f"check_layers: no folder {', '.join(missing)} in {root}", file=sys.stderr)
        return 1
    faults = check(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
