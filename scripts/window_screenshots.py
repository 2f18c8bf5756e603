#!/usr/bin/env python3
"""Makes the README's pictures of valdex4's own windows, each with the window manager's frame:
the main window after a poll run against the simulator, its settings sheet on the Communication
page, and the first-start box. They are taken on a desktop of their own (Xvfb and openbox, as the
desktop tests start them) at a fixed date, in a scratch folder of a fixed name, so that the
pictures come out the same each time.

    window_screenshots.py --build DIR --images DIR
"""

import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "app"))

from desktop_window_test import CheckFailed, Desktop, stop_process, wait_for  # noqa: E402
from first_start_test import Installation  # noqa: E402

SCREEN = "1024x700x24"
# The folder names show in the pictures: in the main window's title and in the first-start box.
SCRATCH = "/tmp/valdex-screenshots"
TIME_ZONE = "Europe/Berlin"
NOW = "2026-12-16 14:05:00"
LAST_COLLECTED = "2026:12:15:14"
TIMEOUT_MS = 300
MAIN_SIZE = (760, 640)
SPLITTER_DRAG = 230

# Units a, b and c answer: b lost power for three hours, c's clock runs 7 minutes fast. Unit d
# was found last time and is gone now, which the tree reports as "Units not found: d".
SCENARIO = """unit a hours=24
unit b hours=21 power-out=12 counts=5,9,14,7
unit c hours=24 offset=7
"""


def config_text(port):
    lines = [f"PORT={port}", "BAUD=9600", "DATA_BITS=8", "PARITY=0", "STOP_BITS=0",
             "HANDSHAKING=0", f"TIMEOUT={TIMEOUT_MS}", "UNITS_FOUND=abcd",
             "STORE_HOUR_START=08:00", "STORE_HOUR_END=21:00", "LOG_NON_STORE_HOUR_ENTRANCE=0",
             "LOG_ERROR=1", "LOG_ALL=0", "DEBUG_MODE=0", "BOX_VER=1", "AUTO_EXIT=0",
             "AUTO_EXIT_INT=30"]
    lines += [f"LAST_DUMP_TIME_{letter}={LAST_COLLECTED}" for letter in "ABCD"]
    return "\r\n".join(lines + ["#END"]) + "\r\n"


def fixed_clock():
    """The environment that runs valdex4 at NOW, as the simulator's clock starts."""
    library = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))
    if not library:
        sys.exit("libfaketime is not installed (scripts/setup.sh test installs it)")
    return {"LD_PRELOAD": library[0], "FAKETIME": f"@{NOW}", "TZ": TIME_ZONE}


def frame_of(desktop, window):
    """The window manager's frame around a window: its ancestor just below the root."""
    while True:
        text = desktop.tool("xwininfo", "-tree", "-id", window)
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)( \(the root window\))?", text)
        if not parent:
            raise RuntimeError(f"xwininfo tells no parent of {window}")
        if parent.group(2):
            return window
        window = parent.group(1)


def capture(desktop, window, path):
    """The window with its frame, as it is on the screen, into a PNG file, once it is drawn
    and two looks a moment apart agree."""
    frame = desktop.geometry(frame_of(desktop, window))
    seen = [None]

    def settled():
        looked = look(desktop, window, frame)
        earlier, seen[0] = seen[0], looked
        return looked if drawn(looked) and looked == earlier else None
    picture = wait_for(f"{os.path.basename(path)}: the window drawn", settled, seconds=20.0,
                       interval=0.5)
    with open(path, "wb") as png:
        subprocess.run(["pnmtopng", "-quiet"], input=picture, stdout=png, check=True)
    print(f"{os.path.relpath(path, ROOT)}: {frame[2]}x{frame[3]}")


def look(desktop, window, frame):
    """What the screen shows of the framed window, as a PPM picture: the frame is cut from the
    whole screen, and the window's own contents are read from the window and pasted into it. On
    Xvfb with openbox a dialog that has a parent shows black on the screen, though its window
    holds what Qt drew; the main window and the message boxes without a parent are unaffected."""
    x, y, width, height = frame
    client_x, client_y, _, _ = desktop.geometry(window)
    work = os.path.join(SCRATCH, "look")
    os.makedirs(work, exist_ok=True)
    framed, contents = os.path.join(work, "frame.ppm"), os.path.join(work, "contents.ppm")
    commands = (f"xwd -silent -root | xwdtopnm -quiet | pnmcut -quiet -left {x} -top {y} "
                f"-width {width} -height {height} > {framed} && "
                f"xwd -silent -id {window} | xwdtopnm -quiet > {contents} && "
                f"pnmpaste -quiet {contents} {client_x - x} {client_y - y} {framed}")
    return subprocess.run(["bash", "-o", "pipefail", "-c", commands], env=desktop.environment(),
                          capture_output=True, check=True).stdout


def drawn(picture):
    """A window just mapped is black below its title bar until its program has painted it,
    which may take seconds."""
    lower_half = picture[len(picture) // 2:]
    return lower_half.count(0) < len(lower_half) * 0.9


def drag_splitter(desktop, window, pixels):
    """Drags the handle between the tree and the trace pane down. The two panes are found as
    the resize test finds them: with native child windows, two sizeable siblings at the same x
    and width, one above the other."""
    upper, lower = wait_for("the tree and the trace pane",
                            lambda: stacked_panes(desktop.native_children(window)))
    x = upper["x"] + upper["width"] // 2
    y = (upper["y"] + upper["height"] + lower["y"]) // 2
    desktop.tool("xdotool", "mousemove", str(x), str(y), "mousedown", "1", "sleep", "0.2",
                 "mousemove", str(x), str(y + pixels), "sleep", "0.2", "mouseup", "1",
                 "mousemove", "0", "0")
    wait_for("the splitter moved", lambda: (lambda panes: panes and panes[0]["height"] >
                                            upper["height"])(
        stacked_panes(desktop.native_children(window))))


def stacked_panes(children):
    """The first pair of sizeable siblings, one above the other at the same x and width, among
    the children and their descendants; None when there is none."""
    panes = sorted((child for child in children
                    if child["width"] >= 100 and child["height"] >= 30),
                   key=lambda child: child["y"])
    if (len(panes) == 2 and panes[0]["x"] == panes[1]["x"]
            and panes[0]["width"] == panes[1]["width"]):
        return panes
    for child in children:
        found = stacked_panes(child["children"])
        if found:
            return found
    return None


def windows_of(desktop, process):
    if process.poll() is not None:
        raise RuntimeError(f"valdex4 ended with status {process.returncode}")
    return desktop.windows_of(process.pid)


def dialog_titled(desktop, process, what, starts):
    def find():
        for window in windows_of(desktop, process):
            if ("_NET_WM_WINDOW_TYPE_DIALOG" in desktop.prop(window, "_NET_WM_WINDOW_TYPE")
                    and desktop.title(window).startswith(starts)):
                return window
        return None
    return wait_for(what, find)


def focus(desktop, window):
    desktop.tool("xdotool", "windowactivate", "--sync", window)
    wait_for("the focus on the window", lambda: desktop.active_window() == window)


def calls_of(stats, letter):
    """How often the simulator has been called with the letter, from its --stats file."""
    if not os.path.exists(stats):
        return 0
    with open(stats) as file:
        match = re.search(rf"^{letter} (\d+)$", file.read(), re.M)
    return int(match.group(1)) if match else 0


def start_simulator(build, store):
    """doorsim with the scenario on the line store/../line, its clock at NOW."""
    scratch = os.path.dirname(store)
    with open(os.path.join(scratch, "units.scenario"), "w") as scenario:
        scenario.write(SCENARIO)
    line = os.path.join(scratch, "line")
    with open(os.path.join(scratch, "doorsim.log"), "wb") as log:
        simulator = subprocess.Popen(
            [os.path.join(build, "doorsim"), "--scenario", scenario.name, "--clock-start", NOW,
             "--link", line, "--stats", os.path.join(scratch, "calls.txt")],
            env={**os.environ, "TZ": TIME_ZONE}, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=log)
    wait_for("the simulator's line", lambda: os.path.exists(line))
    return simulator, line


def main_window_and_settings(desktop, build, images):
    """The main window once its poll run has called the last letter, then the settings sheet
    opened with its Settings button (Alt+S), on the Communication page (Alt+M)."""
    store = os.path.join(SCRATCH, "store")
    os.makedirs(store)
    simulator, line = start_simulator(build, store)
    with open(os.path.join(store, "valdex4.ini"), "w", newline="") as ini:
        ini.write(config_text(line))
    output = open(os.path.join(SCRATCH, "valdex4.err"), "wb")
    # Native child windows let the splitter's panes be found on the screen.
    valdex = subprocess.Popen([os.path.join(build, "valdex4")], cwd=store,
                              env=desktop.environment({**fixed_clock(),
                                                       "QT_USE_NATIVE_WINDOWS": "1"}), stdin=subprocess.DEVNULL,
                              stdout=output, stderr=subprocess.STDOUT)
    try:
        main = wait_for("the main window", lambda: next(
            (window for window in windows_of(desktop, valdex)
             if desktop.title(window).startswith(store)), None))
        # Larger than its first size, and the splitter moved down, so that the tree shows the
        # whole run.
        desktop.tool("xdotool", "windowsize", main, *map(str, MAIN_SIZE))
        wait_for("the new size", lambda: desktop.geometry(main)[2:] == MAIN_SIZE)
        drag_splitter(desktop, main, SPLITTER_DRAG)
        wait_for("the call of unit p", lambda: calls_of(os.path.join(SCRATCH, "calls.txt"),
                                                        "p") > 0, seconds=60.0)
        time.sleep(3 * TIMEOUT_MS / 1000)  # p's time-out ends the run
        focus(desktop, main)
        # The focus in the tree (Alt+U), away from the command box, whose caret blinks.
        desktop.key("alt+u")
        capture(desktop, main, os.path.join(images, "main-window.png"))

        desktop.key("alt+s")
        sheet = dialog_titled(desktop, valdex, "the settings sheet", "Valdex Settings")
        focus(desktop, sheet)
        # The Communication page (Alt+M), with the focus on the baud rate (Alt+B) rather than in
        # the port's text, whose caret blinks.
        desktop.key("alt+m", "alt+b")
        capture(desktop, sheet, os.path.join(images, "settings.png"))
        desktop.key("Escape")
    finally:
        stop_process(valdex)
        output.close()
        stop_process(simulator)


def first_start_box(desktop, build, images):
    """valdex4 --folder on an empty folder, from a copy laid out as the package installs it, so
    that the box offers to create valdex4.ini from the example."""
    work = os.path.join(SCRATCH, "new-store")
    os.makedirs(work)
    installation = Installation(build, SCRATCH)
    output = open(os.path.join(SCRATCH, "first-start.err"), "wb")
    valdex = subprocess.Popen([installation.program, "--folder", work], cwd=SCRATCH,
                              env=desktop.environment(fixed_clock()), stdin=subprocess.DEVNULL,
                              stdout=output, stderr=subprocess.STDOUT)
    try:
        box = dialog_titled(desktop, valdex, "the first-start box", "Valdex")
        focus(desktop, box)
        capture(desktop, box, os.path.join(images, "first-start.png"))
    finally:
        stop_process(valdex)
        output.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="the folder holding valdex4 and doorsim")
    parser.add_argument("--images", required=True, help="the folder the pictures go to")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    images = os.path.abspath(arguments.images)
    for tool in ("Xvfb", "openbox", "xprop", "xwininfo", "xdotool", "xwd", "xwdtopnm",
                 "pnmtopng"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is not installed")
    try:
        os.makedirs(SCRATCH)
    except FileExistsError:
        sys.exit(f"{SCRATCH} is there already: another run's, or left over; remove it first")
    # A stop by SIGTERM clears up as Ctrl+C does.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(1))
    desktop = None
    try:
        os.makedirs(images, exist_ok=True)
        desktop = Desktop(SCRATCH, SCREEN)
        first_start_box(desktop, build, images)
        main_window_and_settings(desktop, build, images)
        return 0
    except (CheckFailed, RuntimeError, OSError, subprocess.CalledProcessError) as failure:
        print(f"window_screenshots: {failure}", file=sys.stderr)
        for name in ("valdex4.err", "first-start.err", "doorsim.log"):
            path = os.path.join(SCRATCH, name)
            if os.path.exists(path):
                with open(path, "rb") as said:
                    sys.stderr.write(said.read().decode("latin-1"))
        return 1
    finally:
        if desktop:
            desktop.close()
        if not os.environ.get("KEEP_WORK"):
            shutil.rmtree(SCRATCH, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
