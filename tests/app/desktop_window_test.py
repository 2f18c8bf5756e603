#!/usr/bin/env python3
"""The operator's window on a real desktop: an X server (Xvfb) with a window manager (openbox),
both started here in a scratch folder, and valdex4 shown on it and worked with xdotool's keys
and clicks. What the window manager and a taskbar make of its windows is read back from the X
properties they use, and what it sends from the far end of its serial line.

    desktop_window_test.py CASE --build DIR

CASE is one of the checks below. Exit status 0 when the check holds; the reason otherwise.
"""

import argparse
import os
import re
import select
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
                              encoding="utf-8", errors="replace", timeout=10)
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

    def title(self, window):
        return self.prop(window, "_NET_WM_NAME").strip('"')

    def active_window(self):
        """The window the window manager has given the focus, as _NET_CLIENT_LIST names it."""
        match = re.search(r"0x[0-9a-f]+", self.prop("-root", "_NET_ACTIVE_WINDOW"))
        return same_window(match.group(0), self.clients()) if match else None

    def topmost(self):
        """The client stacked above all others."""
        stacking = re.findall(r"0x[0-9a-f]+", self.prop("-root", "_NET_CLIENT_LIST_STACKING"))
        return stacking[-1] if stacking else None

    def menus_of(self, pid):
        """The open pop-up menus of a process: its windows on the screen straight on the root
        window, which the window manager has not framed, but for its tooltips."""
        shown = {int(window) for window in
                 self.tool("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()}
        on_root = re.findall(r"^\s+(0x[0-9a-f]+)", self.tool("xwininfo", "-root", "-children"),
                             re.M)
        return [window for window in on_root if int(window, 16) in shown and
                "_NET_WM_WINDOW_TYPE_TOOLTIP" not in self.prop(window, "_NET_WM_WINDOW_TYPE")]

    def key(self, *keys):
        """Keys typed into the focused window, one after the other."""
        for key in keys:
            self.tool("xdotool", "key", key)
            time.sleep(0.15)

    def click(self, x, y, button=1):
        self.tool("xdotool", "mousemove", str(x), str(y), "click", str(button))

    def native_children(self, window):
        """With native child windows: the window's direct children, each a dict of its
        absolute x, y, its width, height and its own children."""
        root = {"children": []}
        parents = []
        pattern = (r"^(\s+)0x[0-9a-f]+ .*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+"
                   r"\+(-?\d+)\+(-?\d+)")
        for line in self.tool("xwininfo", "-tree", "-id", window).splitlines():
            match = re.match(pattern, line)
            if not match:
                continue
            depth = len(match.group(1))
            while parents and parents[-1][0] >= depth:
                parents.pop()
            node = {"width": int(match.group(2)), "height": int(match.group(3)),
                    "x": int(match.group(4)), "y": int(match.group(5)), "children": []}
            (parents[-1][1] if parents else root)["children"].append(node)
            parents.append((depth, node))
        return root["children"]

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


def same_window(window, windows):
    """window as it stands in windows (ids are compared as numbers), or None."""
    return next((other for other in windows if int(other, 16) == int(window, 16)), None)


class Valdex:
    """valdex4, copied under a name of its own so that it closes no other copy, in a folder with
    a valdex4.ini whose port is `port`."""

    def __init__(self, desktop, build, folder, port, words=(), environment=None, timeout=5000):
        self.desktop = desktop
        self.port = port
        program = os.path.join(folder, f"valdex4-desk{os.getpid()}")
        shutil.copy2(os.path.join(build, "valdex4"), program)
        shutil.copy2(os.path.join(build, "valdex4-window.so"), folder)
        self.work = os.path.join(folder, "work")
        os.makedirs(self.work)
        with open(os.path.join(self.work, "valdex4.ini"), "w", newline="") as ini:
            ini.write(config_text(port, timeout))
        self.output = open(os.path.join(folder, "valdex4.err"), "wb")
        self.process = subprocess.Popen(
            [program, *words], cwd=self.work, env=desktop.environment(environment),
            stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT)

    def window_titled(self, what, starts):
        """The window of this copy whose title begins with `starts`, once it is managed."""
        def find():
            self.check_running()
            for window in self.desktop.windows_of(self.process.pid):
                if self.desktop.title(window).startswith(starts):
                    return window
            return None
        return wait_for(what, find)

    def main_window(self):
        """The main window, titled with its data folder, once the window manager manages it."""
        return self.window_titled("the main window", self.work)

    def reports_window(self):
        return self.window_titled("the reports window", "Reports")

    def dialog(self, what):
        """A dialog of this copy's, such as a message box or the About box."""
        def find():
            self.check_running()
            for window in self.desktop.windows_of(self.process.pid):
                if "_NET_WM_WINDOW_TYPE_DIALOG" in self.desktop.prop(window,
                                                                    "_NET_WM_WINDOW_TYPE"):
                    return window
            return None
        return wait_for(what, find)

    def check_running(self):
        if self.process.poll() is not None:
            raise CheckFailed(f"valdex4 ended with status {self.process.returncode}")

    def close(self):
        stop_process(self.process)
        self.output.close()


def config_text(port, timeout):
    # A long time-out keeps the run calling its letters while the checks look at the window; a
    # short one ends the run soon, for the checks of what waits for its end.
    lines = [f"PORT={port}", "BAUD=9600", "DATA_BITS=8", "PARITY=0", "STOP_BITS=0",
             "HANDSHAKING=0", f"TIMEOUT={timeout}", "UNITS_FOUND=", "STORE_HOUR_START=08:00",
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
    window type, transient for no other window, not modal, shown, and titled with its data
    folder and its port."""
    valdex = start()
    window = valdex.main_window()
    wait_for("WM_STATE Normal", lambda: desktop.window_state(window) == "Normal")
    window_type = desktop.prop(window, "_NET_WM_WINDOW_TYPE")
    transient = desktop.prop(window, "WM_TRANSIENT_FOR")
    net_state = desktop.prop(window, "_NET_WM_STATE")
    title = desktop.title(window)
    expect(window_type == "_NET_WM_WINDOW_TYPE_NORMAL", f"_NET_WM_WINDOW_TYPE is '{window_type}'")
    expect(transient == "", f"WM_TRANSIENT_FOR is '{transient}'")
    expect("_NET_WM_STATE_SKIP_TASKBAR" not in net_state, "kept off the taskbar")
    expect("_NET_WM_STATE_MODAL" not in net_state, f"_NET_WM_STATE is '{net_state}'")
    expect(title == f"{valdex.work} — {valdex.port} — Valdex", f"the title is '{title}'")
    return f"_NET_WM_WINDOW_TYPE {window_type}; WM_TRANSIENT_FOR not set; not modal; \"{title}\""


def check_message_box(desktop, start):
    """A port that cannot be opened is told at start-up in a message box, a dialog of the
    window's captioned with the application's name. Once it is answered, the window comes up and
    stays for the settings."""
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
    expect_no_minimise_or_maximise(desktop, found, "the box")
    wait_for("the box focused", lambda: desktop.active_window() == found)
    desktop.key("Return")
    window = valdex.main_window()
    wait_for("WM_STATE Normal", lambda: desktop.window_state(window) == "Normal")
    time.sleep(1.0)
    valdex.check_running()
    return (f"box _NET_WM_NAME \"{caption}\", _NET_WM_WINDOW_TYPE_DIALOG, {transient}; "
            "then the window")


# _MOTIF_WM_HINTS: flags, functions, decorations; the bits of minimise and maximise.
MWM_FUNCTIONS = 1
MWM_DECORATIONS = 2
MWM_FUNCTION_MINIMISE_MAXIMISE = 0x08 | 0x10
MWM_DECORATION_MINIMISE_MAXIMISE = 0x20 | 0x40


def expect_no_minimise_or_maximise(desktop, window, what):
    """The window asks for neither a minimise nor a maximise button or function (window
    managers that follow the Motif hints leave them out; openbox keeps its minimise button
    whatever a window asks) and the window manager offers no maximising."""
    hints = [int(value, 16) for value in re.findall(r"0x[0-9a-f]+",
                                                     desktop.prop(window, "_MOTIF_WM_HINTS"))]
    expect(len(hints) >= 3, f"{what} sets no _MOTIF_WM_HINTS")
    flags, functions, decorations = hints[:3]
    expect(flags & MWM_FUNCTIONS and not functions & MWM_FUNCTION_MINIMISE_MAXIMISE,
           f"{what} asks for the functions {functions:#x}")
    expect(flags & MWM_DECORATIONS and not decorations & MWM_DECORATION_MINIMISE_MAXIMISE,
           f"{what} asks for the decorations {decorations:#x}")
    actions = desktop.prop(window, "_NET_WM_ALLOWED_ACTIONS")
    expect("_NET_WM_ACTION_MAXIMIZE" not in actions, f"{what} may be maximised: {actions}")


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


class Line:
    """The far end of the serial line: what valdex4 sends on it."""

    def __init__(self, master):
        self.master = master
        self.received = b""

    def read(self):
        while select.select([self.master], [], [], 0)[0]:
            self.received += os.read(self.master, 4096)
        return self.received

    def expect(self, sent, what, seconds=5.0):
        """Waits until valdex4 has sent `sent` since what came was last forgotten, then forgets
        what came."""
        try:
            wait_for(f"{what}: {sent!r} on the line", lambda: sent in self.read(), seconds)
        except CheckFailed as failure:
            raise CheckFailed(f"{failure}; the line had {self.received!r}") from failure
        self.received = b""

    def wait_for_end_of_scan(self, timeout_ms):
        """The last letter is called; its time-out ends the run."""
        wait_for("the call of unit p", lambda: b"p" in self.read(), 30.0)
        time.sleep(3 * timeout_ms / 1000)
        self.read()
        self.received = b""


def icon_sizes(desktop, window):
    """The sizes of the icon the window gives the window manager (_NET_WM_ICON)."""
    text = desktop.tool("xprop", "-id", window, "_NET_WM_ICON")
    return sorted({int(size) for size in re.findall(r"Icon \((\d+) x \1\)", text)})


def check_report_icon(desktop, start):
    """valdex4 --report shows the program's icon, as the main window does, not a generic one."""
    valdex = start(words=("--report",))
    reports = valdex.reports_window()
    sizes = icon_sizes(desktop, reports)
    expect(16 in sizes and 32 in sizes, f"the reports window's icon has the sizes {sizes}")
    return f"_NET_WM_ICON of {sizes}"


# ---- The reports window ----

# Where each tab's middle lies along the tab bar: the tabs are as wide as their texts "Day",
# "Period" and "Units" with a margin each.
TAB_MIDDLES = {0: 0.14, 1: 0.48, 2: 0.84}
TAB_KEYS = {0: "alt+a", 1: "alt+p", 2: "alt+u"}


def tab_bar(desktop, reports):
    """With native child windows: the tab bar, the top child of the largest child (the tab
    widget)."""
    children = desktop.native_children(reports)
    expect(children, "the reports window has no native children")
    tabs = max(children, key=lambda child: child["width"] * child["height"])
    bars = [child for child in tabs["children"]
            if child["y"] == tabs["y"] and child["height"] < tabs["height"] // 4]
    expect(bars, "no tab bar at the top of the tab widget")
    return bars[0]


def close_button(desktop, reports):
    """With native child windows: the button at the right end of the bottom row."""
    row = [child for child in desktop.native_children(reports)
           if child["height"] < 80 and not child["children"]]
    expect(row, "no buttons in the reports window")
    return max(row, key=lambda child: child["x"] + child["width"])


def click_tab(desktop, reports, view):
    bar = tab_bar(desktop, reports)
    desktop.click(bar["x"] + int(bar["width"] * TAB_MIDDLES[view]), bar["y"] + bar["height"] // 2)


def saved_view(desktop):
    """The view the reports window remembered when it was last closed."""
    path = os.path.join(desktop.folder, "config", "valdex", "reports.conf")
    if not os.path.exists(path):
        return None
    with open(path) as settings:
        match = re.search(r"^view=(\d+)", settings.read(), re.M)
    return int(match.group(1)) if match else None


def open_reports(desktop, valdex, main, how):
    """Reports… from the main window's context menu, opened by a right click on the window's
    background, by Shift+F10 or by the Menu key on a button; the menu's R picks it."""
    desktop.tool("xdotool", "windowactivate", "--sync", main)
    wait_for("the main window active", lambda: desktop.active_window() == main)
    if how == "mouse":
        # Where openbox's restoring animation leaves the window: its background in the corner.
        x, y, _, _ = settled_geometry(desktop, main)
        desktop.click(x + 4, y + 4, button=3)
    else:
        # Co&mmand's Alt key puts the focus in the command box; Tab takes it on to SendCommand.
        desktop.key("alt+m", "Tab", how)
    wait_for("the context menu", lambda: desktop.menus_of(valdex.process.pid))
    desktop.key("r")
    reports = valdex.reports_window()
    wait_for("the reports window on top and focused",
             lambda: desktop.topmost() == reports and desktop.active_window() == reports)
    return reports


def close_reports(desktop, reports, how):
    if how == "button":
        button = close_button(desktop, reports)
        desktop.click(button["x"] + button["width"] // 2, button["y"] + button["height"] // 2)
    elif how == "title bar":
        desktop.tool("wmctrl", "-i", "-c", reports)
    else:
        desktop.key(how)
    wait_for(f"the reports window closed by {how}", lambda: reports not in desktop.clients())


# Each round opens the reports window one way, switches its tabs by mouse and by keys, and
# closes it one way; the view it remembers shows that every switch took effect.
REPORT_ROUNDS = [
    # opened by, (("click" or "key", view), ...), closed by, the view remembered
    ("mouse", (("click", 2),), "button", 2),
    ("shift+F10", (("key", 1),), "Escape", 1),
    ("Menu", (("key", 0), ("click", 2)), "title bar", 2),
    ("mouse", (("click", 1), ("key", 0)), "alt+l", 0),
]


def check_reports(desktop, start, minimised=False, environment=None):
    """Reports… opens its own window, on top and focused; its tabs switch by mouse and by
    keys, and it closes by its button, Escape, its Alt key and the title bar, also while the
    main window is minimised and the poll run is going."""
    valdex = start(environment={"QT_USE_NATIVE_WINDOWS": "1", **(environment or {})})
    main = valdex.main_window()
    wait_for("WM_STATE Normal", lambda: desktop.window_state(main) == "Normal")
    seen = []
    for opened_by, switches, closed_by, view in REPORT_ROUNDS:
        try:
            report_round(desktop, valdex, main, minimised, opened_by, switches, closed_by, view)
        except CheckFailed as failure:
            raise CheckFailed(f"opened by {opened_by}, switched {switches}, closed by "
                              f"{closed_by}: {failure}") from failure
        seen.append(f"{opened_by}/{closed_by}")
    return "opened and closed: " + ", ".join(seen)


def report_round(desktop, valdex, main, minimised, opened_by, switches, closed_by, view):
    reports = open_reports(desktop, valdex, main, opened_by)
    if minimised:
        desktop.tool("xdotool", "windowminimize", "--sync", main)
        wait_for("the main window minimised", lambda: desktop.window_state(main) == "Iconic")
        wait_for("the reports window focused", lambda: desktop.active_window() == reports)
    for how, tab in switches:
        if how == "click":
            click_tab(desktop, reports, tab)
        else:
            desktop.key(TAB_KEYS[tab])
        time.sleep(0.3)
    close_reports(desktop, reports, closed_by)
    # The window writes its view as it closes, before it is gone from the screen.
    remembered = saved_view(desktop)
    expect(remembered == view, f"the view {remembered} was left, not {view}")
    valdex.check_running()


def check_reports_minimised(desktop, start):
    return check_reports(desktop, start, minimised=True)


def check_reports_2x(desktop, start):
    return check_reports(desktop, start, minimised=True, environment={"QT_SCALE_FACTOR": "2"})


# ---- Keyboard ----

SCAN_TIMEOUT_MS = 100

# What each Alt key of the main window sends on the line, once the poll run has ended.
ALT_KEYS = [
    ("alt+a", b"A"), ("alt+d", b"D"), ("alt+c", b"C"), ("alt+h", b"H"), ("alt+t", b"T"),
]


def check_alt_keys(desktop, start, line):
    """Every control of the main window is reached by its Alt key: the letter buttons send
    their letter, Co&mmand takes typing, the tree (&Units) opens its menu on the Menu key,
    &Loopback Test and Collect &Now call the letters, &Settings opens the settings, Set To
    Current T&ime asks for the time, and the About box's &OK closes it."""
    valdex = start(timeout=SCAN_TIMEOUT_MS)
    main = valdex.main_window()
    wait_for("the main window active", lambda: desktop.active_window() == main)
    line.wait_for_end_of_scan(SCAN_TIMEOUT_MS)
    for key, sent in ALT_KEYS:
        desktop.key(key)
        line.expect(sent, key)
    desktop.key("alt+m", "x", "y", "z", "Return")
    line.expect(b"xyz", "alt+m and typing")
    # The root item's menu: Loopback &Test.
    desktop.key("alt+u", "Menu", "t")
    line.expect(b"a", "alt+u, Menu, t")
    line.wait_for_end_of_scan(SCAN_TIMEOUT_MS)
    desktop.key("alt+l")
    line.expect(b"a", "alt+l")
    line.wait_for_end_of_scan(SCAN_TIMEOUT_MS)
    desktop.key("alt+s")
    sheet = valdex.dialog("the settings sheet")
    desktop.key("Escape")
    wait_for("the settings sheet closed", lambda: sheet not in desktop.clients())
    desktop.key("alt+n")
    line.expect(b"a", "alt+n")
    desktop.key("alt+i")
    line.expect(b"T", "alt+i")
    desktop.key("F1")
    about = valdex.dialog("the About box")
    title = desktop.title(about)
    expect(title == "About Valdex", f"the About box is titled '{title}'")
    expect_no_minimise_or_maximise(desktop, about, "the About box")
    desktop.key("alt+o")
    wait_for("the About box closed by alt+o", lambda: about not in desktop.clients())
    return "every Alt key reached its control"


def check_tab_order(desktop, start, line):
    """Tab goes from the command box to SendCommand, on to the tree, Clear and the trace pane
    on the left, then down the right-hand column from Settings to the command box again."""
    valdex = start(timeout=SCAN_TIMEOUT_MS)
    main = valdex.main_window()
    wait_for("the main window active", lambda: desktop.active_window() == main)
    line.wait_for_end_of_scan(SCAN_TIMEOUT_MS)
    desktop.key("alt+m", "q", "Tab", "space")
    line.expect(b"q", "the command box, then Tab to SendCommand")
    desktop.key("Tab", "Tab", "Tab", "Tab", "space")
    sheet = valdex.dialog("the settings sheet after the tree, Clear and the trace pane")
    desktop.key("Escape")
    wait_for("the settings sheet closed", lambda: sheet not in desktop.clients())
    desktop.key("Tab", "Tab", "space")
    line.expect(b"a", "Tab on to Collect Now and Loopback Test")
    line.wait_for_end_of_scan(SCAN_TIMEOUT_MS)
    for sent in (b"T", b"A", b"D", b"C", b"H", b"T"):
        desktop.key("Tab", "space")
        line.expect(sent, "Tab down the column")
    desktop.key("Tab", "z", "Return")
    line.expect(b"z", "Tab back to the command box")
    return "the tab order follows the layout"


CHECKS = {
    "minimised_start": check_minimised_start,
    "normal_window": check_normal_window,
    "message_box": check_message_box,
    "resize_stretches": check_resize_stretches,
    "fits_2x_screen": check_fits_2x_screen,
    "report_icon": check_report_icon,
    "reports": check_reports,
    "reports_minimised": check_reports_minimised,
    "reports_2x": check_reports_2x,
}

# The checks that watch the serial line as well.
LINE_CHECKS = {
    "alt_keys": check_alt_keys,
    "tab_order": check_tab_order,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=sorted({**CHECKS, **LINE_CHECKS}))
    parser.add_argument("--build", required=True, help="the folder holding valdex4")
    arguments = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xprop", "xwininfo", "xdotool", "wmctrl"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is not installed (scripts/setup.sh installs it)")

    folder = tempfile.mkdtemp(prefix="valdex-desktop-")
    master, slave = os.openpty()  # a line that stays quiet: the run keeps calling its letters
    started = []
    desktop = None
    try:
        desktop = Desktop(folder)

        def start(words=(), port=os.ttyname(slave), environment=None, timeout=5000):
            valdex = Valdex(desktop, arguments.build, os.path.join(folder, "valdex"), port, words,
                            environment, timeout)
            started.append(valdex)
            return valdex
        os.makedirs(os.path.join(folder, "valdex"))
        if arguments.case in LINE_CHECKS:
            seen = LINE_CHECKS[arguments.case](desktop, start, Line(master))
        else:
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
