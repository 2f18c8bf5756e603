#!/usr/bin/env python3
"""The operator's window on a real desktop: an X server (Xvfb) with a window manager (openbox),
both started here in a scratch folder, and valdex4 shown on it. What the window manager and a
taskbar make of the window is read back from the X properties they use.

    desktop_window_test.py CASE --build DIR

CASE is one of the checks below. Exit status 0 when the check holds; the reason otherwise.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN = "1280x800x24"
STARTUP_SECONDS = 10.0


class CheckFailed(Exception):
    pass


def wait_for(what, probe, seconds=STARTUP_SECONDS, interval=0.05):
    """probe() until it gives something true; that something, or CheckFailed naming `what`."""
    deadline = time.monotonic() + seconds
    while True:
        found = probe()
        if found:
            return found
        if time.monotonic() > deadline:
            raise CheckFailed(f"{what}: not within {seconds:g} s")
        time.sleep(interval)


def stop_process(process, seconds=5.0):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Desktop:
    """Xvfb on a free display, and openbox on it once the server answers. Programs run on it
    with environment()."""

    def __init__(self, folder, screen=SCREEN):
        self.folder = folder
        self.processes = []
        self.display = self.start_server(screen)
        self.start_window_manager()

    def start_server(self, screen):
        reading, writing = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(writing), "-screen", "0", screen, "-nolisten", "tcp"],
            pass_fds=(writing,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.processes.append(server)
        os.close(writing)
        with os.fdopen(reading) as announced:
            number = announced.readline().strip()
        if not number:
            raise CheckFailed("Xvfb did not start")
        return ":" + number

    def start_window_manager(self):
        # openbox runs its startup command once it manages the screen; a window mapped before
        # that would be adopted as an already mapped one.
        ready = os.path.join(self.folder, "openbox-ready")
        self.processes.append(subprocess.Popen(
            ["openbox", "--sm-disable", "--startup", f"touch {ready}"],
            env=self.environment(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL))
        wait_for("openbox ready", lambda: os.path.exists(ready))

    def environment(self, extra=None):
        env = {key: value for key, value in os.environ.items()
               if key not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR",
                              "QT_USE_NATIVE_WINDOWS")}
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update({"DISPLAY": self.display, "HOME": self.folder, "XDG_RUNTIME_DIR": runtime,
                    "XDG_CONFIG_HOME": os.path.join(self.folder, "config")})
        env.update(extra or {})
        return env

    def tool(self, *command):
        done = subprocess.run(list(command), env=self.environment(), capture_output=True,
                              text=True, timeout=10)
        return done.stdout if done.returncode == 0 else ""

    def prop(self, window, name):
        """The property of a window ("-root" for the root window) as xprop prints it: what
        follows '=' when there is one, else the whole text; '' when it is not set."""
        where = ["-root"] if window == "-root" else ["-id", window]
        text = self.tool("xprop", *where, name)
        if not text or "not found" in text or "no such atom" in text:
            return ""
        first = text.splitlines()[0]
        return first.split("=", 1)[1].strip() if "=" in first else text

    def clients(self):
        """The top-level windows the window manager manages, as a taskbar lists them."""
        return re.findall(r"0x[0-9a-f]+", self.prop("-root", "_NET_CLIENT_LIST"))

    def windows_of(self, pid):
        return [window for window in self.clients()
                if self.prop(window, "_NET_WM_PID") == str(pid)]

    def window_state(self, window):
        match = re.search(r"window state: (\w+)", self.prop(window, "WM_STATE"))
        return match.group(1) if match else ""

    def geometry(self, window):
        """x, y, width, height of the window on the screen, without the frame."""
        text = self.tool("xwininfo", "-id", window)
        values = [int(re.search(pattern + r":\s+(-?\d+)", text).group(1))
                  for pattern in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                  "Height")]
        return tuple(values)

    def frame(self, window):
        """x, y, width, height of the window with the window manager's frame."""
        x, y, width, height = self.geometry(window)
        extents = [int(value) for value in re.findall(r"\d+",
                                                      self.prop(window, "_NET_FRAME_EXTENTS"))]
        left, right, top, bottom = extents if len(extents) == 4 else (0, 0, 0, 0)
        return x - left, y - top, width + left + right, height + top + bottom

    def close(self):
        for process in reversed(self.processes):
            stop_process(process)


class Valdex:
    """valdex4, copied under a name of its own so that it closes no other copy, in a folder with
    a valdex4.ini whose port is `port`."""

    def __init__(self, desktop, build, folder, port, words=(), environment=None):
        self.desktop = desktop
        program = os.path.join(folder, f"valdex4-desk{os.getpid()}")
        shutil.copy2(os.path.join(build, "valdex4"), program)
        shutil.copy2(os.path.join(build, "valdex4-window.so"), folder)
        work = os.path.join(folder, "work")
        os.makedirs(work)
        with open(os.path.join(work, "valdex4.ini"), "w", newline="") as ini:
            ini.write(config_text(port))
        self.output = open(os.path.join(folder, "valdex4.err"), "wb")
        self.process = subprocess.Popen(
            [program, *words], cwd=work, env=desktop.environment(environment),
            stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT)

    def main_window(self):
        """The window titled Valdex4, once the window manager manages it."""
        def find():
            self.check_running()
            for window in self.desktop.windows_of(self.process.pid):
                if self.desktop.prop(window, "_NET_WM_NAME").strip('"').startswith("Valdex4"):
                    return window
            return None
        return wait_for("the Valdex4 window", find)

    def check_running(self):
        if self.process.poll() is not None:
            raise CheckFailed(f"valdex4 ended with status {self.process.returncode}")

    def close(self):
        stop_process(self.process)
        self.output.close()


def config_text(port):
    # A long time-out keeps the run calling its letters while the checks look at the window.
    lines = [f"PORT={port}", "BAUD=9600", "DATA_BITS=8", "PARITY=0", "STOP_BITS=0",
             "HANDSHAKING=0", "TIMEOUT=5000", "UNITS_FOUND=", "STORE_HOUR_START=08:00",
             "STORE_HOUR_END=21:00", "LOG_NON_STORE_HOUR_ENTRANCE=0", "LOG_ERROR=1", "LOG_ALL=0",
             "DEBUG_MODE=0", "BOX_VER=1", "AUTO_EXIT=0", "AUTO_EXIT_INT=30", "#END"]
    return "\r\n".join(lines) + "\r\n"


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


# ---- The checks ----

def check_minimised_start(desktop, start):
    """Started with words, the window comes up minimised and stays so: the window manager holds
    it iconic and hidden, and still lists it for the taskbar."""
    valdex = start(words=("run", "1"))
    window = valdex.main_window()
    wait_for("WM_STATE Iconic", lambda: desktop.window_state(window) == "Iconic")
    # The window manager would restore a window whose minimising came too early; give it time.
    time.sleep(1.0)
    valdex.check_running()
    state = desktop.window_state(window)
    net_state = desktop.prop(window, "_NET_WM_STATE")
    expect(state == "Iconic", f"WM_STATE is {state or 'not set'} a second later")
    expect("_NET_WM_STATE_HIDDEN" in net_state, f"_NET_WM_STATE is '{net_state}'")
    expect("_NET_WM_STATE_SKIP_TASKBAR" not in net_state, "kept off the taskbar")
    expect(window in desktop.clients(), "not in _NET_CLIENT_LIST")
    return f"WM_STATE {state}; _NET_WM_STATE {net_state}"


def check_normal_window(desktop, start):
    """Started without words, the window is an ordinary top-level window of its own: a normal
    window type, transient for no other window, shown."""
    valdex = start()
    window = valdex.main_window()
    wait_for("WM_STATE Normal", lambda: desktop.window_state(window) == "Normal")
    window_type = desktop.prop(window, "_NET_WM_WINDOW_TYPE")
    transient = desktop.prop(window, "WM_TRANSIENT_FOR")
    net_state = desktop.prop(window, "_NET_WM_STATE")
    expect(window_type == "_NET_WM_WINDOW_TYPE_NORMAL", f"_NET_WM_WINDOW_TYPE is '{window_type}'")
    expect(transient == "", f"WM_TRANSIENT_FOR is '{transient}'")
    expect("_NET_WM_STATE_SKIP_TASKBAR" not in net_state, "kept off the taskbar")
    return f"_NET_WM_WINDOW_TYPE {window_type}; WM_TRANSIENT_FOR not set"


def check_message_box(desktop, start):
    """A port that cannot be opened is told at start-up in a message box, a dialog of the
    window's captioned with the application's name."""
    valdex = start(port="/dev/valdex-no-such-port")

    def box():
        valdex.check_running()
        for window in desktop.windows_of(valdex.process.pid):
            if "_NET_WM_WINDOW_TYPE_DIALOG" in desktop.prop(window, "_NET_WM_WINDOW_TYPE"):
                return window
        return None
    found = wait_for("the message box", box)
    caption = desktop.prop(found, "_NET_WM_NAME").strip('"')
    transient = desktop.prop(found, "WM_TRANSIENT_FOR")
    expect(caption == "Valdex", f"the box is captioned '{caption}'")
    expect("window id" in transient, "the box belongs to no window")
    return f"box _NET_WM_NAME \"{caption}\", _NET_WM_WINDOW_TYPE_DIALOG, {transient}"


def stacked_pair(desktop, window):
    """With native child windows, the tree and the trace pane: the two sizeable children of one
    parent (the splitter) at the same x and width, one above the other. Their geometries."""
    lines = desktop.tool("xwininfo", "-tree", "-id", window).splitlines()
    parents = []  # the open parents by depth
    children = {}
    for line in lines:
        match = re.match(r"^(\s+)(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", line)
        if not match:
            continue
        depth = len(match.group(1))
        while parents and parents[-1][0] >= depth:
            parents.pop()
        geometry = tuple(int(match.group(index)) for index in (5, 6, 3, 4))
        parent = parents[-1][1] if parents else window
        children.setdefault(parent, []).append(geometry)
        parents.append((depth, match.group(2)))
    for siblings in children.values():
        panes = sorted(g for g in siblings if g[2] >= 100 and g[3] >= 30)
        if len(panes) == 2 and panes[0][0] == panes[1][0] and panes[0][2] == panes[1][2]:
            upper, lower = sorted(panes, key=lambda g: g[1])
            return upper, lower
    raise CheckFailed("no tree and trace pane among the window's native children")


def check_resize_stretches(desktop, start):
    """Made larger, the window gives the room to the tree and the trace pane."""
    valdex = start(environment={"QT_USE_NATIVE_WINDOWS": "1"})
    window = valdex.main_window()
    wait_for("WM_STATE Normal", lambda: desktop.window_state(window) == "Normal")
    _, _, width, height = settled_geometry(desktop, window)
    tree, trace = stacked_pair(desktop, window)
    desktop.tool("xdotool", "windowsize", window, str(width + 200), str(height + 150))
    wait_for("the new size", lambda: desktop.geometry(window)[2:] == (width + 200, height + 150))
    grown = wait_for("the panes laid out anew",
                     lambda: (lambda pair: pair if pair[0][2] != tree[2] else None)(
                         stacked_pair(desktop, window)))
    new_tree, new_trace = grown
    expect(new_tree[2] == tree[2] + 200 and new_trace[2] == trace[2] + 200,
           f"widths {tree[2]}, {trace[2]} became {new_tree[2]}, {new_trace[2]}")
    expect(new_tree[3] > tree[3] and new_trace[3] > trace[3],
           f"heights {tree[3]}, {trace[3]} became {new_tree[3]}, {new_trace[3]}")
    expect(new_tree[3] + new_trace[3] == tree[3] + trace[3] + 150,
           "the panes did not take the whole added height")
    return (f"tree {tree[2]}x{tree[3]} -> {new_tree[2]}x{new_tree[3]}, "
            f"trace {trace[2]}x{trace[3]} -> {new_trace[2]}x{new_trace[3]}")


def settled_geometry(desktop, window):
    """The window's geometry once two looks a moment apart agree."""
    seen = [None]

    def agreed():
        current = desktop.geometry(window)
        earlier, seen[0] = seen[0], current
        return current if current == earlier else None
    return wait_for("a settled geometry", agreed, interval=0.2)


def check_fits_2x_screen(desktop, start):
    """At twice the scale the template's size is taller than a 1280 x 800 screen: the window
    with its frame is fitted into the screen, so every control can be reached."""
    valdex = start(environment={"QT_SCALE_FACTOR": "2"})
    window = valdex.main_window()
    wait_for("WM_STATE Normal", lambda: desktop.window_state(window) == "Normal")
    screen_width, screen_height = (int(value) for value in SCREEN.split("x")[:2])

    settled_geometry(desktop, window)
    x, y, width, height = desktop.frame(window)
    expect(x >= 0 and y >= 0 and x + width <= screen_width and y + height <= screen_height,
           f"the frame {width}x{height}+{x}+{y} leaves the {screen_width}x{screen_height} screen")
    # Clamped to the screen, not shrunk to the layout's minimum.
    expect(height >= screen_height - 40, f"the frame is only {height} pixels high")
    return f"frame {width}x{height}+{x}+{y} on a {screen_width}x{screen_height} screen"


CHECKS = {
    "minimised_start": check_minimised_start,
    "normal_window": check_normal_window,
    "message_box": check_message_box,
    "resize_stretches": check_resize_stretches,
    "fits_2x_screen": check_fits_2x_screen,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=sorted(CHECKS))
    parser.add_argument("--build", required=True, help="the folder holding valdex4")
    arguments = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xprop", "xwininfo", "xdotool"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is not installed (scripts/setup.sh installs it)")

    folder = tempfile.mkdtemp(prefix="valdex-desktop-")
    master, slave = os.openpty()  # a line that stays quiet: the run keeps calling its letters
    started = []
    desktop = None
    try:
        desktop = Desktop(folder)

        def start(words=(), port=os.ttyname(slave), environment=None):
            valdex = Valdex(desktop, arguments.build, os.path.join(folder, "valdex"), port, words,
                            environment)
            started.append(valdex)
            return valdex
        os.makedirs(os.path.join(folder, "valdex"))
        seen = CHECKS[arguments.case](desktop, start)
        print(f"{arguments.case}: {seen}")
        return 0
    except CheckFailed as failure:
        print(f"{arguments.case}: {failure}")
        for valdex in started:
            with open(valdex.output.name, "rb") as output:
                sys.stdout.write(output.read().decode("latin-1"))
        return 1
    finally:
        for valdex in started:
            valdex.close()
        if desktop:
            desktop.close()
        os.close(master)
        os.close(slave)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
