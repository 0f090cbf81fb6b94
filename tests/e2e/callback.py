#!/usr/bin/env python3
"""A whole call of the real ringvett against ringvett-modemsim over RFC 2217: the number menu,
the screening, the hang-up, the modem set-up, the dial, the callback and the verdict. Checks
the errorlevel, the log entry, EXITINFO.BBS byte by byte, the phone-number database, what the
caller received and the modem's bytes on the wire.

usage: callback.py RINGVETT MODEMSIM CASE
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

STAMP = r"\d\d-\d\d \d\d:\d\d"
TICK = 1 / 18.2

# The board's record: the caller's fields, flags A-D, level 10, limit 60, record number 123,
# and a pattern in every byte the door does not interpret.
FLAGS_BEFORE = bytes([0x86, 0x0F, 0xF0, 0x55])


def string_field(text, width):
    data = text.encode("latin-1")
    return bytes([len(data)]) + data.ljust(width, b" ")


def board_record(password):
    r = bytearray((i * 7 + 3) & 0xFF for i in range(644))
    r[0:2] = (2400).to_bytes(2, "little")
    r[241:277] = string_field("John Doe", 35)
    r[277:303] = string_field("Springfield, IL", 25)
    r[303:319] = string_field(password, 15)
    r[319:332] = string_field("217-555-0101", 12)
    r[332:345] = string_field("217-555-0102", 12)
    r[361:365] = FLAGS_BEFORE
    r[373:375] = (10).to_bytes(2, "little")
    r[435:437] = (60).to_bytes(2, "little")
    r[445:447] = (123).to_bytes(2, "little")
    return bytes(r)


# A number validated before, for somebody else: it must stay as it is.
OLD_RECORD = (b"2175550000  " + string_field("Jane Roe", 35) + b"01-02-95"
              + (7).to_bytes(2, "little") + b"\0\0")

CONFIG = """SYSOPNAME Jane Sysop
DEVICE rfc2217://127.0.0.1:{port}
LOGPATH rv.log
USERTIMEOUT 60
MODEMTIMEOUT 30
MAXATTEMPTS 2
WAITTIME 1
OFFHOOK ATH1
ONHOOK ATH0
DIALPREFIX ATDT
MODEMRESET ATZ|
MODEMINIT AT&C1&D2|
{slowmodem}
QUICKPHONE DATAPHONE
AREACODE 217
YOURCITYST Springfield, IL
SYSNAME1 The Test Board
SYSNAME2 Springfield
VALIDGOODBYE valid.txt
INVALIDGOODBYE invalid.txt
USERDIR phones.dat
SECLEVEL 50
TIMELIMIT 90
AFLAG XN------
BFLAG --------
CFLAG NNNN-X--
DFLAG 1
"""


def unescape(s):
    """The transcript's escapes (\\r \\n \\\\ \\xHH) back to bytes."""
    out = bytearray()
    i = 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            c = s[i + 1]
            if c == "x":
                out.append(int(s[i + 2:i + 4], 16))
                i += 4
                continue
            out += {"r": b"\r", "n": b"\n", "\\": b"\\"}.get(c, c.encode("latin-1"))
            i += 2
            continue
        out += s[i].encode("latin-1")
        i += 1
    return bytes(out)


class Transcript:
    def __init__(self, text):
        self.caller = b""
        self.modem = b""
        self.commands = []  # (seconds, line)
        self.events = []  # (seconds, what)
        for line in text.splitlines():
            kind, _, rest = line.partition(" ")
            if kind == "caller":
                self.caller = unescape(rest)
            elif kind == "modem":
                self.modem = unescape(rest)
            elif kind == "command":
                t, _, what = rest.partition(" ")
                self.commands.append((float(t), unescape(what).decode("latin-1")))
            elif kind == "event":
                t, _, what = rest.partition(" ")
                self.events.append((float(t), what))

    def command_time(self, line):
        return next((t for t, l in self.commands if l == line), None)


class Case:
    def __init__(self, ringvett, modemsim, folder):
        self.ringvett = ringvett
        self.modemsim = modemsim
        self.folder = folder
        self.failures = []

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data.encode("latin-1") if isinstance(data, str) else data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)

    def run(self, script, slowmodem=""):
        self.write("call.script", script)
        sim = subprocess.Popen([self.modemsim, "--port", "0", "--once", "--transcript",
                                self.path("transcript.txt"), self.path("call.script")],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            port = int(sim.stdout.readline().split()[0])
            self.write("rv.cfg", CONFIG.format(port=port, slowmodem=slowmodem))
            env = {k: v for k, v in os.environ.items() if k != "TERM"}
            p = subprocess.run([self.ringvett], cwd=self.folder, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=120, env=env)
            sim.wait(timeout=10)
        finally:
            if sim.poll() is None:
                sim.kill()
                sim.wait()
        self.screen = p.stdout.decode("latin-1")
        self.stderr = p.stderr.decode("latin-1")
        with open(self.path("transcript.txt")) as f:
            self.t = Transcript(f.read())
        return p.returncode

    def describe(self):
        return ("--- screen:\n%r\n--- stderr:\n%s\n--- transcript:\n%s"
                % (self.screen, self.stderr, open(self.path("transcript.txt")).read()))


def prepare(c, password="Secret"):
    c.before = board_record(password) + b"TRAILER"  # bytes behind the record are the board's
    c.write("EXITINFO.BBS", c.before)
    c.write("phones.dat", OLD_RECORD)
    c.write("valid.txt", "Welcome aboard!\nEnjoy.\n")
    c.write("invalid.txt", "Sorry.\n")


def caller_script(passwords):
    lines = ["dial connect 3", "caller",
             '  expect "<1,A,E>:"', '  type "1\\r"',
             '  expect "<Y/N>"', '  type "N\\r"',
             '  expect "Press <ENTER>."', '  type "\\r"',
             "  wait-callback"]
    for p in passwords:
        lines += ['  expect "carefully: "', '  type "%s\\r"' % p]
    return "\n".join(lines) + "\n"


def check_wire(c, init_gap):
    """The modem's part of the call: the line released, the reset, the initialisation and the
    dial, and nothing else in command mode."""
    c.check(c.t.modem == b"ATH1\r\nATH0\r\nATZ\rAT&C1&D2\rATDT5550101\r\n",
            "modem took %r" % c.t.modem)
    at = c.t.command_time
    missing = [l for l in ("ATH1", "ATH0", "ATZ", "AT&C1&D2", "ATDT5550101") if at(l) is None]
    if missing:
        c.check(False, "no command lines %r" % missing)
        return
    gap = at("ATH0") - at("ATH1")
    c.check(0.9 <= gap <= 1.4, "WAITTIME 1 gave %.2f s between ATH1 and ATH0" % gap)
    gap = at("AT&C1&D2") - at("ATZ")
    c.check(init_gap - 0.25 <= gap <= init_gap + 0.5,
            "%.2f s from ATZ to the end of the initialisation, not about %.2f" % (gap, init_gap))
    # DTR drops for a second, and the dial follows a second after it is raised again.
    drops = [t for t, e in c.t.events if e == "DTR 0" and t < at("ATDT5550101")]
    c.check(len(drops) == 3, "DTR drops before the dial: %r" % c.t.events)
    if drops:
        gap = at("ATDT5550101") - drops[-1]
        c.check(1.9 <= gap <= 2.6, "%.2f s from the last DTR drop to the dial" % gap)


def validated(c):
    prepare(c)
    rc = c.run(caller_script(["wrong", "secret"]))  # the init goes out slowly
    c.check(rc == 0, "errorlevel %d" % rc)
    log = c.read("rv.log").decode("latin-1")
    entries = re.findall(r"^.*\*RV\*.*$", log, re.M)
    c.check(len(entries) == 1 and re.fullmatch(
        r"\+ " + STAMP + r" \*RV\* - VALIDATED     - John Doe at 5550101\r", entries[0]),
        "log entries %r" % entries)
    after = c.read("EXITINFO.BBS")
    changed = [i for i in range(len(c.before)) if after[i] != c.before[i]]
    c.check(len(after) == len(c.before) and changed == [361, 362, 363, 364, 373, 435],
            "EXITINFO.BBS changed at %r" % changed)
    c.check(after[361:365] == bytes([0x03, 0x00, 0x20, 0x01]), "flags %r" % after[361:365])
    c.check(after[373:375] == (50).to_bytes(2, "little"), "level %r" % after[373:375])
    c.check(after[435:437] == (90).to_bytes(2, "little"), "limit %r" % after[435:437])
    db = c.read("phones.dat")
    today = time.strftime("%m-%d-%y")
    new = (b"2175550101  " + string_field("John Doe", 35) + today.encode()
           + (123).to_bytes(2, "little") + b"\0\0")
    c.check(db[:60] == OLD_RECORD and len(db) == 120, "database %r" % db)
    # The date is the run's: a run across midnight may differ there alone.
    c.check(db[60:108] == new[:48] and db[116:] == new[56:], "new record %r, not %r"
            % (db[60:], new))
    c.check(c.t.caller.endswith(b"Welcome aboard!\r\nEnjoy.\r\nThe Test Board\r\nSpringfield\r\n"
                                b"\r\n Ringvett; 1.15Q \r\n\r\n"), "caller's end %r" % c.t.caller[-120:])
    c.check("\r\nThanks for using Ringvett.\r\n\r\n" in c.screen, "no thanks on the screen")
    check_wire(c, 1 + 8 * 3 * TICK)


def not_validated(c):
    prepare(c)
    rc = c.run(caller_script(["one", "two", "three"]), slowmodem="SLOWMODEM OFF")
    c.check(rc == 2, "errorlevel %d" % rc)
    log = c.read("rv.log").decode("latin-1")
    entries = re.findall(r"^.*\*RV\*.*$", log, re.M)
    c.check(len(entries) == 1 and re.fullmatch(
        r"  " + STAMP + r" \*RV\* - NOT VALIDATED - John Doe at 5550101\r", entries[0]),
        "log entries %r" % entries)
    c.check(c.read("EXITINFO.BBS") == c.before, "EXITINFO.BBS changed")
    c.check(c.read("phones.dat") == OLD_RECORD, "database changed")
    c.check(c.t.caller.count(b"Please enter your password carefully: ") == 3, "not three prompts")
    c.check(b"Sorry.\r\n" in c.t.caller, "no INVALIDGOODBYE text")
    check_wire(c, 1.0)


def main():
    ringvett, modemsim = (os.path.abspath(p) for p in sys.argv[1:3])
    case = sys.argv[3]
    folder = tempfile.mkdtemp(prefix="ringvett-e2e-")
    try:
        c = Case(ringvett, modemsim, folder)
        globals()[case](c)
        if c.failures:
            print("\n".join(c.failures))
            print(c.describe())
            return 1
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
