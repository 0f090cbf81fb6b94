#!/usr/bin/env python3
"""Runs the real ringvett against ringvett-modemsim (the simulated modem and caller behind an
RFC 2217 server on 127.0.0.1), or on an inherited line, and checks what reached the caller,
the log, the line's DTR and carrier, and the errorlevel.

usage: hostport.py RINGVETT MODEMSIM CASE
"""
import os
import pty
import re
import select
import socket
import subprocess
import sys
import tempfile
import time

CALLER = "John Doe"
GREETING = "\r\nRingvett 1.15Q \r\n"


def exitinfo(baud=2400):
    """A 644-byte EXITINFO.BBS with the fields these runs need."""
    b = bytearray(644)
    b[0:2] = baud.to_bytes(2, "little")

    def field(offset, value):
        b[offset] = len(value)
        b[offset + 1:offset + 1 + len(value)] = value.encode("latin-1")

    field(241, CALLER)
    field(277, "Springfield, IL")
    field(303, "SECRET")
    field(319, "217-555-0101")
    field(332, "217-555-0102")
    return bytes(b)


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1").decode("latin-1")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Case:
    def __init__(self, ringvett, modemsim, folder):
        self.ringvett = ringvett
        self.modemsim = modemsim
        self.folder = folder
        self.failures = []
        self.sim = None

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data.encode("latin-1") if isinstance(data, str) else data)

    def read(self, name):
        if not os.path.exists(self.path(name)):
            return ""
        with open(self.path(name), "rb") as f:
            return f.read().decode("latin-1")

    def config(self, *lines):
        base = ["SYSOPNAME Jane Sysop", "LOGPATH rv.log", "QUICKPHONE 217-555-0101"]
        self.write("rv.cfg", "\r\n".join(base + list(lines)) + "\r\n")

    def start_sim(self, script):
        """Starts the simulator for one connection; returns its port."""
        self.write("caller.txt", script)
        self.sim = subprocess.Popen(
            [self.modemsim, "--port", "0", "--once", "--transcript", self.path("line.txt"),
             self.path("caller.txt")], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.sim.stdout.readline().decode().strip()
        if not line.isdigit():
            self.failures.append("modemsim did not start: %r %r" % (line, self.sim.stderr.read()))
            return 0
        return int(line)

    def run(self, stdin=subprocess.DEVNULL, timeout=60):
        started = time.monotonic()
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        p = subprocess.run([self.ringvett], cwd=self.folder, stdin=stdin, capture_output=True,
                           timeout=timeout, env=env)
        self.elapsed = time.monotonic() - started
        self.stdout = p.stdout.decode("utf-8", "replace")
        self.stderr = p.stderr.decode("utf-8", "replace")
        if self.sim is not None:
            try:
                self.sim.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.sim.kill()
                self.failures.append("modemsim still running after the door ended")
        self.line = self.transcript()
        return p.returncode

    def transcript(self):
        """The simulator's record: caller and modem text, commands, line events."""
        t = {"caller": "", "modem": "", "commands": [], "events": []}
        for row in self.read("line.txt").splitlines():
            kind, _, rest = row.partition(" ")
            if kind in ("caller", "modem"):
                t[kind] = unescape(rest)
            elif kind == "command":
                at, _, text = rest.partition(" ")
                t["commands"].append((float(at), unescape(text)))
            elif kind == "event":
                at, _, what = rest.partition(" ")
                t["events"].append((float(at), what))
        return t

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)

    def shown(self, text):
        self.check(text in self.stdout, "screen lacks %r; it shows %r (stderr %r)"
                   % (text, self.stdout[-2000:], self.stderr))

    def entries(self, label):
        """The log's entries with this status label."""
        return [l for l in self.read("rv.log").split("\r\n") if " *RV*" + label in l]

    def one_entry(self, label, mark, names_caller):
        found = self.entries(label)
        self.check(len(found) == 1, "log entries %r: %r" % (label, self.read("rv.log")))
        if len(found) == 1:
            self.check(found[0].startswith(mark + " "), "mark of %r" % found[0])
            self.check((CALLER in found[0]) == names_caller, "caller named in %r" % found[0])

    def dtr_dropped_for_a_second(self):
        ev = self.line["events"]
        downs = [t for t, w in ev if w == "DTR 0"]
        ups = [t for t, w in ev if w == "DTR 1"]
        self.check(downs and ups and 0.9 <= ups[0] - downs[0] <= 1.5,
                   "DTR was not dropped for a second: %r" % ev)


def greeting8(c):
    # The greeting reaches the caller through the network port; an idle caller then ends the
    # run at the first prompt.
    port = c.start_sim('caller\n  expect "Ringvett 1.15Q \\r\\n"\n')
    c.config("DEVICE rfc2217://127.0.0.1:%d" % port, "USERTIMEOUT 1")
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    c.check(rc == 8, "errorlevel %d (%s)" % (rc, c.stdout[-500:]))
    c.check(c.line["caller"].startswith(GREETING), "caller got %r" % c.line["caller"])
    c.check("Select a Phone Number or Option: <1,A,E>: " in c.line["caller"], "no menu")
    c.one_entry(" - INACTIVITY    - ", " ", True)
    c.dtr_dropped_for_a_second()
    c.check(c.line["events"][0] == (0.0, "CARRIER 1"), "events %r" % c.line["events"])


def lostcarrier9(c):
    # The caller is gone before the greeting's check: the greeting goes to a modem without a
    # call, and the run ends with one entry.
    port = c.start_sim("caller\n  at 0.3\n  hangup\n")
    c.config("DEVICE rfc2217://127.0.0.1:%d" % port, "USERTIMEOUT 30")
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    c.check(rc == 9, "errorlevel %d (%s)" % (rc, c.stdout[-500:]))
    c.shown("Carrier Lost... Aborting.")
    c.check(GREETING in c.line["modem"], "the greeting was not sent: %r" % c.line)
    c.check(c.line["caller"] == "", "the caller got %r" % c.line["caller"])
    c.one_entry(" - LOST CARRIER  - ", "!", True)
    c.dtr_dropped_for_a_second()
    c.check(c.elapsed < 10, "took %.1f s" % c.elapsed)


def inherited9(c):
    # DEVICE fd:0: the board hands the door its line as standard input (here a pty). The
    # greeting goes out on it; the far end closing is a lost carrier.
    master, slave = pty.openpty()
    c.config("DEVICE fd:0", "USERTIMEOUT 30")
    c.write("exitinfo.bbs", exitinfo())
    env = {k: v for k, v in os.environ.items() if k != "TERM"}
    p = subprocess.Popen([c.ringvett], cwd=c.folder, stdin=slave, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=env)
    os.close(slave)
    got = b""
    deadline = time.monotonic() + 10
    while b"<1,A,E>: " not in got and time.monotonic() < deadline:
        if select.select([master], [], [], 0.2)[0]:
            try:
                got += os.read(master, 4096)
            except OSError:
                break
    os.close(master)
    try:
        rc = p.wait(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        rc = None
    c.stdout = p.stdout.read().decode("utf-8", "replace")
    c.check(got.startswith(GREETING.encode()), "the line got %r" % got)
    c.check(rc == 9, "errorlevel %r (%s)" % (rc, c.stdout[-500:]))
    c.one_entry(" - LOST CARRIER  - ", "!", True)


def noserver6(c):
    # Nobody listens at the configured address: no driver, and the system's reason is shown.
    c.config("DEVICE rfc2217://127.0.0.1:%d" % free_port())
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    c.check(rc == 6, "errorlevel %d" % rc)
    c.shown("\r\nRingvett could not Initialize FOSSIL driver.\r\n")
    c.shown("Connection refused")
    c.one_entry(" - ERR : NO FOSSIL", " ", False)


def nodevice6(c):
    c.config("DEVICE /dev/rv-no-such-line")
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    c.check(rc == 6, "errorlevel %d" % rc)
    c.shown("/dev/rv-no-such-line: No such file or directory")
    c.one_entry(" - ERR : NO FOSSIL", " ", False)


def noneremote6(c):
    # DEVICE NONE opens (it is meant for a caller at the console), but a caller on the line
    # has no port: the missing driver's end, once EXITINFO.BBS has told the door.
    c.config("DEVICE NONE")
    c.write("exitinfo.bbs", exitinfo(2400))
    rc = c.run()
    c.check(rc == 6, "errorlevel %d" % rc)
    c.shown("\r\nRingvett could not Initialize FOSSIL driver.\r\n")
    c.one_entry(" - ABORTED       - ", "!", False)
    c.one_entry(" - ERR : NO FOSSIL", " ", False)
    c.check("Ringvett 1.15Q \r\n" not in c.stdout.replace("\n", "\r\n"), "greeted: %r" % c.stdout)


def validated0(c):
    # The whole road over the network port: the choice, the hang-up (DTR), the modem reset and
    # dial, the callback's carrier, the password, the upgrade.
    port = c.start_sim("\n".join([
        'dial connect 2 "CONNECT 2400"',
        "caller",
        '  expect "<1,A,E>:"',
        '  type "1\\r"',
        '  expect "<Y/N>"',
        '  type "N\\r"',
        '  expect "Press <ENTER>."',
        '  type "\\r"',
        "  wait-callback",
        '  expect "password carefully: "',
        '  type "secret\\r"',
    ]) + "\n")
    c.config("DEVICE rfc2217://127.0.0.1:%d" % port, "USERTIMEOUT 20", "MODEMTIMEOUT 10",
             "MAXATTEMPTS 1", "WAITTIME 0", "USERDIR users.dat", "SECLEVEL 20",
             "DIALPREFIX ATDT", "MODEMINIT ATZ|", "VALIDGOODBYE goodbye.txt")
    c.write("goodbye.txt", "Welcome aboard!\r\n")
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    c.check(rc == 0, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    commands = [text for _, text in c.line["commands"]]
    c.check("ATZ" in commands and "ATDT2175550101" in commands, "commands %r" % commands)
    # "Click!" is the last text before the door hangs up: it must cross the line before DTR
    # drops, and the modem must never take it for a command.
    c.check("Click!" in c.line["caller"] and "Click!" not in c.line["modem"],
            "Click! went to %r" % ("the modem" if "Click!" in c.line["modem"] else "nobody"))
    after_callback = c.line["caller"].partition("Press <ENTER>.")[2]
    c.check("Please enter your password carefully: ******" in after_callback and
            "Welcome aboard!" in after_callback, "after the callback: %r" % after_callback)
    events = [w for _, w in c.line["events"]]
    c.check(events.count("CARRIER 1") == 2, "events %r" % events)
    c.one_entry(" - VALIDATED     - ", "+", True)
    c.check(c.read("exitinfo.bbs")[373:375] == "\x14\x00", "security level not raised")


def scriptcheck2(c):
    # The simulator's script: errors name their line; a good script is shown as understood.
    c.write("bad.txt", "dial busy 3\ncaller\n  type \"1\\r\"\n  dial connect\n")
    p = subprocess.run([c.modemsim, "--check", c.path("bad.txt")], capture_output=True)
    c.check(p.returncode == 2, "bad script: status %d" % p.returncode)
    c.check(b"line 4: dial is a modem setting" in p.stderr, "bad script: %r" % p.stderr)
    c.write("good.txt", "lowercase\ndial voice 3\ncaller # the board's caller\n"
            "  expect \"\\x1b[\"\n  after 1.5\n  hangup\n")
    p = subprocess.run([c.modemsim, "--check", c.path("good.txt")], capture_output=True)
    c.check(p.returncode == 0, "good script: status %d %r" % (p.returncode, p.stderr))
    c.check(p.stdout.decode() == "caller on line at the start: yes\n"
            "modem: answers, lower-case results\nspeed 2400\n"
            "dial voice after 3 s: \"VOICE\"\ncaller 1\n  expect \"\\x1b[\"\n"
            "  after 1.5\n  hangup\n", "understood as %r" % p.stdout)


def tailsent0(c):
    # A connection that ends while the line still carries the door's text: the simulator, like
    # a serial server's UART, sends the rest out. The door counts a text as sent once its line
    # time has passed after the server had it, so a server that took it late must not cut it.
    port = c.start_sim("speed 300\ncaller\n")
    text = "".join("%d" % (i % 10) for i in range(60))  # two seconds at 300 bit/s
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(text.encode())
    s.close()
    c.sim.wait(timeout=10)
    c.check(c.transcript()["caller"] == text, "caller got %r" % c.transcript()["caller"])


def main():
    ringvett, modemsim, name = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory(prefix="rv_hostport_") as folder:
        c = Case(os.path.abspath(ringvett), os.path.abspath(modemsim), folder)
        try:
            globals()[name](c)
        finally:
            if c.sim is not None and c.sim.poll() is None:
                c.sim.kill()
    if c.failures:
        for f in c.failures:
            print("FAIL:", f)
        sys.exit(1)
    print("ok:", name)


if __name__ == "__main__":
    main()
