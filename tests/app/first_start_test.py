#!/usr/bin/env python3
"""A first start on a real desktop (Xvfb and openbox, as desktop_window_test.py starts them):
valdex4 opened with --folder on a folder without valdex4.ini, from a copy laid out as an
installation, with the example valdex4.ini where the package puts it, and worked with the
keyboard alone through xdotool.

    first_start_test.py CASE --build DIR

CASE is one of the checks below. Exit status 0 when the check holds; the reason otherwise.
"""

import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

from desktop_window_test import (CheckFailed, Desktop, expect, expect_no_minimise_or_maximise,
                                 stop_process, wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "..", "docs", "examples", "valdex4.ini")

class Installation:
    """A copy of valdex4 under a name of its own, so that it closes no other copy, laid out as
    the package installs it: bin/ with the window module beside the program (where it looks
    first), and share/doc/valdex/examples/valdex4.ini unless the example is left out."""

    def __init__(self, build, folder, with_example=True):
        bin_folder = os.path.join(folder, "bin")
        os.makedirs(bin_folder)
        self.program = os.path.join(bin_folder, f"valdex4-first{os.getpid()}")
        shutil.copy2(os.path.join(build, "valdex4"), self.program)
        shutil.copy2(os.path.join(build, "valdex4-window.so"), bin_folder)
        self.example = os.path.join(folder, "share", "doc", "valdex", "examples", "valdex4.ini")
        if with_example:
            os.makedirs(os.path.dirname(self.example))
            shutil.copy2(EXAMPLE, self.example)


class FirstStart:
    """valdex4 --folder WORK, started without words on the desktop."""

    def __init__(self, desktop, installation, work, folder):
        self.desktop = desktop
        self.work = work
        self.output = open(os.path.join(folder, "valdex4.err"), "wb")
        self.process = subprocess.Popen(
            [installation.program, "--folder", work], cwd=folder, env=desktop.environment(),
            stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT)

    def windows(self):
        if self.process.poll() is not None:
            raise CheckFailed(f"valdex4 ended with status {self.process.returncode}")
        return self.desktop.windows_of(self.process.pid)

    def dialog(self, what, title_start):
        """A dialog of this copy's whose title begins so, once the window manager manages it."""
        def find():
            for window in self.windows():
                kind = self.desktop.prop(window, "_NET_WM_WINDOW_TYPE")
                title = self.desktop.prop(window, "_NET_WM_NAME").strip('"')
                if "_NET_WM_WINDOW_TYPE_DIALOG" in kind and title.startswith(title_start):
                    return window
            return None
        return wait_for(what, find)

    def main_window(self):
        """The main window, which names its data folder in its title."""
        def find():
            for window in self.windows():
                if ("_NET_WM_WINDOW_TYPE_NORMAL" in self.desktop.prop(window,
                                                                      "_NET_WM_WINDOW_TYPE")
                        and self.work in self.desktop.prop(window, "_NET_WM_NAME")):
                    return window
            return None
        return wait_for("the main window", find)

    def focus(self, window):
        self.desktop.tool("xdotool", "windowactivate", "--sync", window)
        wait_for("the focus on the window", lambda: self.desktop.active_window() == window)

    def exit_status(self, seconds=10.0):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            raise CheckFailed(f"valdex4 still runs {seconds:g} s later") from None

    def close(self):
        stop_process(self.process)
        self.output.close()


def first_call(master, seconds=10.0):
    """The first letter the program calls on the line, or None."""
    ready, _, _ = select.select([master], [], [], seconds)
    return os.read(master, 64)[:1].decode("latin-1") if ready else None


def read_text(path):
    with open(path, "rb") as file:
        return file.read().decode("latin-1")


# ---- The checks ----

def check_create_then_settings(desktop, folder, build, line):
    """The box offers to make valdex4.ini from the example: Alt+C makes it, the settings sheet
    opens on it, the port is typed in (Alt+M the Communication tab, Alt+R the port) and Alt+O
    takes it. The main window then collects on that port."""
    master, port = line
    work = os.path.join(folder, "work")
    os.makedirs(work)
    valdex = FirstStart(desktop, Installation(build, folder), work, folder)
    try:
        box = valdex.dialog("the first-start box", "Valdex")
        expect_no_minimise_or_maximise(desktop, box, "the first-start box")
        valdex.focus(box)
        desktop.key("alt+c")
        config = os.path.join(work, "valdex4.ini")
        wait_for("valdex4.ini made from the example", lambda: os.path.exists(config))
        expect(read_text(config) == read_text(EXAMPLE), "valdex4.ini is not the example")

        sheet = valdex.dialog("the settings sheet", "Valdex Settings")
        expect_no_minimise_or_maximise(desktop, sheet, "the settings sheet")
        valdex.focus(sheet)
        desktop.key("alt+m", "alt+r", "ctrl+a")
        desktop.tool("xdotool", "type", "--delay", "20", port)
        desktop.key("alt+o")
        wait_for("the chosen port in valdex4.ini",
                 lambda: f"PORT={port}\r\n" in read_text(config))

        main = valdex.main_window()
        called = first_call(master)
        expect(called == "a", f"the run called {called!r} on the chosen port, not 'a'")
        # The first-start windows were the only ones until then; their closing ends nothing.
        time.sleep(1.0)
        expect(main in valdex.windows(), "the main window has gone")
        rest = read_text(config).replace(f"PORT={port}\r\n", "PORT=/dev/ttyUSB0\r\n")
        expect(rest == read_text(EXAMPLE), "valdex4.ini changed beyond its port")
        return f"box {box}, sheet {sheet}, main window {main}; the run called 'a' on {port}"
    finally:
        valdex.close()


def check_quit_without_example(desktop, folder, build, line):
    """Without the example, the box offers only to quit: Escape ends the program with the
    status of an unreadable valdex4.ini, and no file is made."""
    work = os.path.join(folder, "work")
    os.makedirs(work)
    valdex = FirstStart(desktop, Installation(build, folder, with_example=False), work, folder)
    try:
        box = valdex.dialog("the first-start box", "Valdex")
        valdex.focus(box)
        desktop.key("Escape")
        status = valdex.exit_status()
        expect(status == 3, f"valdex4 ended with status {status}, not 3")
        expect(os.listdir(work) == [], f"the folder holds {os.listdir(work)}")
        return f"box {box}; Escape ended valdex4 with status 3, nothing made"
    finally:
        valdex.close()


def check_folder_not_entered(desktop, folder, build, line):
    """A folder that cannot be entered is told in a message box too, since whoever started the
    window from the menu sees no standard error; the program then ends with status 7."""
    missing = os.path.join(folder, "no-such-folder")
    valdex = FirstStart(desktop, Installation(build, folder), missing, folder)
    try:
        box = valdex.dialog("the message box", "Valdex")
        expect_no_minimise_or_maximise(desktop, box, "the message box")
        valdex.focus(box)
        desktop.key("Return")
        status = valdex.exit_status()
        expect(status == 7, f"valdex4 ended with status {status}, not 7")
        said = read_text(valdex.output.name)
        expect(f"--folder {missing}: No such file or directory" in said,
               f"standard error says: {said}")
        return f"box {box}; Return ended valdex4 with status 7"
    finally:
        valdex.close()


CHECKS = {
    "create_then_settings": check_create_then_settings,
    "quit_without_example": check_quit_without_example,
    "folder_not_entered": check_folder_not_entered,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=sorted(CHECKS))
    parser.add_argument("--build", required=True, help="the folder holding valdex4")
    arguments = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xprop", "xwininfo", "xdotool"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is not installed (scripts/setup.sh installs it)")

    folder = tempfile.mkdtemp(prefix="valdex-first-start-")
    master, slave = os.openpty()  # the units' side stays quiet; the test reads what is called
    desktop = None
    try:
        desktop = Desktop(folder)
        seen = CHECKS[arguments.case](desktop, folder, arguments.build,
                                      (master, os.ttyname(slave)))
        print(f"{arguments.case}: {seen}")
        return 0
    except CheckFailed as failure:
        print(f"{arguments.case}: {failure}")
        output = os.path.join(folder, "valdex4.err")
        if os.path.exists(output):
            sys.stdout.write(read_text(output))
        return 1
    finally:
        if desktop:
            desktop.close()
        os.close(master)
        os.close(slave)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
