"""One round of the soak: a working folder carried on from the round before, doorsim playing the
units at the round's time, valdex4 run there with its clock faked, and the fault the round injects."""

import errno
import os
import select
import shutil
import signal
import subprocess
import time
from dataclasses import dataclass

from soak_files import unit_file
from soak_model import hour_of, seconds_of

FAULTS_ON_UNIT = ("hang-up", "mute-mid-dump", "noise")
FAULTS = FAULTS_ON_UNIT + ("kill-9", "babble", "read-only-unit-file", "full-disk",
                           "read-only-folder")
RUN_LIMIT_SECONDS = 90  # a run takes seconds; one still going after this would never end
LOG = "log.all"
FILLER = "filler"  # what fills the disk of a full-disk round
PAGE = 4096


@dataclass
class Tools:
    valdex4: str      # a copy of valdex4 under the soak's own name
    doorsim: str
    line: str         # doorsim's link to its line: PORT= in valdex4.ini
    run_prefix: list  # what valdex4 runs under
    libfaketime: str  # preloaded into valdex4 to set its clock to the round's time
    zone: str         # the store's time zone (TZ) both programs run in

    def environment(self):
        return dict(os.environ, TZ=self.zone, QT_QPA_PLATFORM="offscreen")


@dataclass
class Plan:
    number: int
    now: object            # datetime: the PC time at the start of the run
    previous_hour: int     # the hour of the round before, whose run last collected the units
    fault: str = "clean"
    unit: str = ""         # the unit a unit fault or a read-only unit file hits
    babble_rate: int = 0   # noise bytes a second
    line_seed: int = 0
    kill_after: float = 0  # seconds
    free_pages: int = 0

    def describe(self):
        return {
            "clean": "clean",
            "kill-9": f"kill -9 after {self.kill_after:.2f} s",
            "babble": f"line babble at {self.babble_rate} bytes/s",
            "read-only-unit-file": f"read-only {self.unit}.txt",
            "full-disk": f"full disk, {self.free_pages * PAGE // 1024} KiB free",
            "read-only-folder": "read-only working folder",
        }.get(self.fault, f"{self.fault} on unit {self.unit}")


@dataclass
class Run:
    ended: bool     # False: valdex4 was still running at the run limit and was killed
    seconds: float  # from its start to its end


class SoakError(Exception):
    """The soak itself cannot go on: a program does not start, a disk cannot be mounted."""


def scenario_text(plan, units):
    # The instant in seconds: a local time would be ambiguous in the hour daylight saving repeats.
    lines = [f"clock-start @{seconds_of(plan.now)}"]
    if plan.fault == "babble":
        lines += ["line babble", f"babble-rate {plan.babble_rate}", f"seed {plan.line_seed}"]
    lines += [unit_line(plan, unit) for unit in units]
    return "\n".join(lines) + "\n"


def unit_line(plan, unit):
    """The unit's hours, oldest first: those since the round before are its "hours", the older
    ones, which that round's run may already have taken, its "overlap"."""
    now_hour = hour_of(plan.now)
    held = unit.held(now_hour)
    new = min(len(held), now_hour - plan.previous_hour)
    counts = ",".join(str(unit.count(hour)) for hour in held)
    fault = f" {plan.fault}" if plan.fault in FAULTS_ON_UNIT and plan.unit == unit.letter else ""
    return (f"unit {unit.letter} version=1 hours={new} overlap={len(held) - new} "
            f"counts={counts}{fault}")


def play(tools, plan, units, previous_work, folder):
    """Runs the round in folder/work, carried on from previous_work."""
    work = os.path.join(folder, "work")
    os.makedirs(work)
    with open(os.path.join(folder, "doorsim.scenario"), "w") as scenario:
        scenario.write(scenario_text(plan, units))
    if plan.fault == "full-disk":
        mount_small_disk(work, folder_bytes(previous_work))
    try:
        carry_files(previous_work, work)
        inject(plan, work)
        doorsim = start_doorsim(tools, folder)
        try:
            return run_valdex4(tools, plan, work, folder)
        finally:
            stop(doorsim)
    finally:
        lift(plan, work)


def carry_files(previous_work, work):
    """A store keeps its folder from run to run; only log.all starts afresh each round, so that
    a kept round's log shows that round alone."""
    for name in os.listdir(previous_work):
        if name != LOG:
            shutil.copy2(os.path.join(previous_work, name), work)


def inject(plan, work):
    if plan.fault == "read-only-unit-file":
        os.chmod(os.path.join(work, unit_file(plan.unit)), 0o444)
    elif plan.fault == "read-only-folder":
        os.chmod(work, 0o555)
    elif plan.fault == "full-disk":
        fill_disk(work, plan.free_pages)


def lift(plan, work):
    if plan.fault == "read-only-unit-file":
        os.chmod(os.path.join(work, unit_file(plan.unit)), 0o644)
    elif plan.fault == "read-only-folder":
        os.chmod(work, 0o755)
    elif plan.fault == "full-disk":
        # The filler is missing when the round failed before the disk was filled.
        if os.path.exists(os.path.join(work, FILLER)):
            os.remove(os.path.join(work, FILLER))
        move_off_small_disk(work)


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder))


def mount_small_disk(folder, carried_bytes=0):
    """A disk with 1 MiB beside what the store's folder holds, the count archive growing from
    round to round; filling it is up to the fault."""
    size_kib = 1024 + (carried_bytes + 1023) // 1024
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size_kib}k,mode=0755",
                              "tmpfs", folder], capture_output=True, text=True)
    if mounted.returncode != 0:
        reason = (mounted.stderr.strip().splitlines() or ["mount failed"])[0]
        raise SoakError(f"cannot mount a small disk: {reason}")


def can_mount_small_disk(probe):
    """None when a small disk can be mounted here, else why not."""
    os.makedirs(probe)
    try:
        mount_small_disk(probe)
        subprocess.run(["umount", probe], check=True)
        return None
    except SoakError as refused:
        return str(refused)
    finally:
        os.rmdir(probe)


def fill_disk(work, free_pages):
    """Fills the disk to the last page, then frees free_pages pages of it."""
    path = os.path.join(work, FILLER)
    filler = os.open(path, os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        while True:
            os.write(filler, bytes(PAGE))
    except OSError as full:
        if full.errno != errno.ENOSPC:
            raise
    finally:
        os.close(filler)
    os.truncate(path, max(0, os.path.getsize(path) - free_pages * PAGE))


def move_off_small_disk(work):
    """Keeps what the run left on the small disk in an ordinary folder of the same name."""
    kept = work + ".kept"
    shutil.copytree(work, kept)
    subprocess.run(["umount", work], check=True)
    os.rmdir(work)
    os.rename(kept, work)


def start_doorsim(tools, folder):
    with open(os.path.join(folder, "doorsim.log"), "wb") as log:
        doorsim = subprocess.Popen(
            [tools.doorsim, "--scenario", os.path.join(folder, "doorsim.scenario"),
             "--link", tools.line],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log,
            env=tools.environment(),
            start_new_session=True)
    # Its first line, the slave's path, says the line is up.
    ready, _, _ = select.select([doorsim.stdout], [], [], 10)
    if not ready or not doorsim.stdout.readline():
        stop(doorsim)
        raise SoakError(f"doorsim did not start; see {folder}/doorsim.log")
    return doorsim


def run_valdex4(tools, plan, work, folder):
    command = tools.run_prefix + [tools.valdex4, "run", "1"]
    # The library rather than the faketime wrapper: a killed wrapper leaves a semaphore named
    # after its PID, and a later wrapper with the same PID cannot start.
    # FAKETIME_FMT=%s: libfaketime takes the start as seconds since 1970 UTC, unambiguous.
    environment = dict(tools.environment(), LD_PRELOAD=tools.libfaketime, FAKETIME_FMT="%s",
                       FAKETIME=f"@{seconds_of(plan.now)}")
    started = time.monotonic()
    with open(os.path.join(folder, "valdex4.out"), "wb") as output:
        valdex4 = subprocess.Popen(command, cwd=work, stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=output, env=environment, start_new_session=True)
    if plan.fault == "kill-9" and not ends_within(valdex4, plan.kill_after):
        kill_group(valdex4)
    ended = ends_within(valdex4, RUN_LIMIT_SECONDS)
    if not ended:
        kill_group(valdex4)
    remove_faketime_objects(valdex4.pid)
    return Run(ended, time.monotonic() - started)


def remove_faketime_objects(pid):
    """libfaketime names a semaphore and shared memory after the process and removes them only
    when the process that made them exits normally; setpriv makes them before it runs valdex4,
    and a killed valdex4 never exits normally."""
    for name in (f"sem.faketime_sem_{pid}", f"faketime_shm_{pid}"):
        try:
            os.remove(os.path.join("/dev/shm", name))
        except FileNotFoundError:
            pass


def ends_within(process, seconds):
    try:
        process.wait(seconds)
        return True
    except subprocess.TimeoutExpired:
        return False


def kill_group(process):
    """Kills the group the soak started the process in, with whatever it started."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def stop(doorsim):
    if doorsim.poll() is None:
        doorsim.terminate()
        if not ends_within(doorsim, 5):
            kill_group(doorsim)
    doorsim.stdout.close()
