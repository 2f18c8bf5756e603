#!/usr/bin/env python3
"""Runs a command under the system-call confinement that a systemd service's unit file sets, for
a check on a machine where systemd is not the service manager (a container, a CI runner).

Usage: confined_run.py UNIT_FILE COMMAND [ARGUMENT...]

From the unit file it takes what decides whether a program can run at all under the service:
SystemCallFilter= (lines merged as systemd merges them, @default added to an allow list),
SystemCallErrorNumber=, MemoryDenyWriteExecute= and UMask=. It loads them as seccomp filters
through libseccomp, as systemd does, and executes COMMAND. Start it as the service's user, with
/proc mounted as ProtectProc= and ProcSubset= mount it (scripts/package_check.sh shows how).
Devices, addresses and the file system's read-only parts are not confined here.
"""
import ctypes
import errno
import os
import subprocess
import sys

SCMP_ACT_ALLOW = 0x7FFF0000
SCMP_ACT_KILL_PROCESS = 0x80000000
SCMP_CMP_MASKED_EQ = 7
PROT_WRITE = 0x2
PROT_EXEC = 0x4
SHM_EXEC = 0o100000


def scmp_act_errno(number):
    return 0x00050000 | (number & 0xFFFF)


class ArgumentCompare(ctypes.Structure):
    _fields_ = [("arg", ctypes.c_uint), ("op", ctypes.c_int),
                ("datum_a", ctypes.c_uint64), ("datum_b", ctypes.c_uint64)]


seccomp = ctypes.CDLL("libseccomp.so.2", use_errno=True)
seccomp.seccomp_init.restype = ctypes.c_void_p
seccomp.seccomp_init.argtypes = [ctypes.c_uint32]
seccomp.seccomp_syscall_resolve_name.argtypes = [ctypes.c_char_p]
seccomp.seccomp_rule_add_array.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int,
                                           ctypes.c_uint, ctypes.POINTER(ArgumentCompare)]
seccomp.seccomp_load.argtypes = [ctypes.c_void_p]


def unit_settings(path):
    """Every value of each key in the [Service] section, in file order."""
    settings = {}
    section = None
    with open(path) as unit:
        for line in unit:
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                section = line
            elif section == "[Service]" and "=" in line and not line.startswith(("#", ";")):
                key, value = line.split("=", 1)
                settings.setdefault(key.strip(), []).append(value.strip())
    return settings


def expand(name, seen=None):
    """The system calls a name stands for: itself, or a group's members as systemd lists them."""
    if not name.startswith("@"):
        return {name}
    seen = set() if seen is None else seen
    if name in seen:
        return set()
    seen.add(name)
    listing = subprocess.run(["systemd-analyze", "syscall-filter", "--no-pager", name],
                             check=True, capture_output=True, text=True).stdout.splitlines()
    calls = set()
    for entry in (line.strip() for line in listing[1:]):
        if entry and not entry.startswith("#"):
            calls |= expand(entry, seen)
    return calls


def filter_lists(values):
    """(allowed, denied) as systemd reads SystemCallFilter= lines: the first line decides whether
    the lines form an allow list or a deny list; a later line of the other kind takes away."""
    allowed, denied = None, set()
    for value in values:
        inverted = value.startswith("~")
        calls = set().union(*(expand(name) for name in value.lstrip("~").split()))
        if allowed is None and not denied and not inverted:
            allowed = calls | expand("@default")
        elif allowed is not None:
            allowed = allowed - calls if inverted else allowed | calls
        else:
            denied = denied | calls if inverted else denied - calls
    return allowed, denied


def add_rule(context, action, call, compare=None):
    number = seccomp.seccomp_syscall_resolve_name(call.encode())
    if number < 0:
        return  # not a system call of this architecture
    arguments = (ArgumentCompare * 1)(compare) if compare else None
    result = seccomp.seccomp_rule_add_array(context, action, number, 1 if compare else 0,
                                            arguments)
    if result < 0:
        sys.exit(f"confined_run: cannot add the rule for {call}: {os.strerror(-result)}")


def load(context):
    result = seccomp.seccomp_load(context)
    if result < 0:
        sys.exit(f"confined_run: cannot load the filter: {os.strerror(-result)}")


def load_system_call_filter(allowed, denied, error_name):
    refused = scmp_act_errno(getattr(errno, error_name)) if error_name else SCMP_ACT_KILL_PROCESS
    if allowed is not None:
        context = seccomp.seccomp_init(refused)
        for call in sorted(allowed):
            add_rule(context, SCMP_ACT_ALLOW, call)
    else:
        context = seccomp.seccomp_init(SCMP_ACT_ALLOW)
        for call in sorted(denied):
            add_rule(context, refused, call)
    load(context)


def load_memory_deny_write_execute():
    """systemd's filter: no mapping both writable and executable, none made executable later."""
    context = seccomp.seccomp_init(SCMP_ACT_ALLOW)
    refused = scmp_act_errno(errno.EPERM)
    write_execute = PROT_WRITE | PROT_EXEC
    add_rule(context, refused, "mmap",
             ArgumentCompare(2, SCMP_CMP_MASKED_EQ, write_execute, write_execute))
    for call in ("mprotect", "pkey_mprotect"):
        add_rule(context, refused, call, ArgumentCompare(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC))
    add_rule(context, refused, "shmat", ArgumentCompare(2, SCMP_CMP_MASKED_EQ, SHM_EXEC, SHM_EXEC))
    load(context)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    settings = unit_settings(sys.argv[1])
    command = sys.argv[2:]
    if "UMask" in settings:
        os.umask(int(settings["UMask"][-1], 8))
    # The groups are listed first: systemd-analyze might not run under the filters.
    if "SystemCallFilter" in settings:
        allowed, denied = filter_lists(settings["SystemCallFilter"])
        error_name = settings.get("SystemCallErrorNumber", [""])[-1]
    if settings.get("MemoryDenyWriteExecute", ["no"])[-1] == "yes":
        load_memory_deny_write_execute()
    if "SystemCallFilter" in settings:
        load_system_call_filter(allowed, denied, error_name)
    os.execvp(command[0], command)


if __name__ == "__main__":
    main()
