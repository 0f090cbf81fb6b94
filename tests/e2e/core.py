#!/usr/bin/env python3
"""Runs the real ringvett in a scratch folder and checks its errorlevel, what it shows on the
local screen (standard output when that is not a terminal) and the log it leaves.

usage: core.py RINGVETT CASE
"""
import os
import re
import subprocess
import sys
import tempfile
import time

RULE = "     " + "%" * 48 + "\r\n"
TITLE = r"     %%% Ringvett 1\.15Q  Log File % \d\d-\d\d % \d\d:\d\d %%%\r\n"
STAMP = r"\d\d-\d\d \d\d:\d\d"


def header():
    return "\r\n" + re.escape(RULE) + TITLE + re.escape(RULE) + "\r\n"


def abort_entries(reason):
    return ("! " + STAMP + r" \*RV\* - ABORTED       - \r\n"
            "  " + STAMP + r" \*RV\* - ERR : " + re.escape(reason) + r"\r\n")


class Case:
    def __init__(self, ringvett, folder):
        self.ringvett = ringvett
        self.folder = folder
        self.failures = []

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data.encode("latin-1") if isinstance(data, str) else data)

    def read(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read().decode("latin-1")

    def exists(self, name):
        return os.path.exists(os.path.join(self.folder, name))

    def run(self, *args):
        started = time.monotonic()
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        p = subprocess.run([self.ringvett, *args], cwd=self.folder, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=30, env=env)
        self.elapsed = time.monotonic() - started
        self.stdout = p.stdout.decode("utf-8", "replace")
        self.stderr = p.stderr.decode("utf-8", "replace")
        return p.returncode

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)

    def shown(self, text):
        self.check(text in self.stdout, "screen lacks %r; it shows %r (stderr %r)"
                   % (text, self.stdout, self.stderr))

    def log_matches(self, name, pattern):
        log = self.read(name) if self.exists(name) else None
        self.check(log is not None and re.fullmatch(pattern, log, re.S),
                   "log %s is %r" % (name, log))


def args13(c):
    rc = c.run("a.cfg", "b.cfg")
    c.check(rc == 13, "errorlevel %d" % rc)
    c.shown("\r\nInvalid # of Command Line Arguments... Aborting\r\n")
    c.check(c.elapsed >= 2.9, "took only %.2f s, not the 3-second wait" % c.elapsed)


def noconfig1(c):
    rc = c.run()
    c.check(rc == 1, "errorlevel %d" % rc)
    c.shown("\r\nCould not open rv.cfg - aborting run.\r\n")
    c.check(os.listdir(c.folder) == [], "files left: %r" % os.listdir(c.folder))


def upperword1(c):
    # The word is upper-cased for the messages; a file in neither case is not there.
    rc = c.run("node7.cfg")
    c.check(rc == 1, "errorlevel %d" % rc)
    c.shown("Could not open NODE7.CFG - aborting run.")


def nosysop3(c):
    # The command-line word, upper-cased by the door, still finds the file in small letters.
    c.write("my.cfg", "% no sysop here\nLOGPATH rv.log\r\nSYSNAME1 Board\n")
    rc = c.run("my.cfg")
    c.check(rc == 3, "errorlevel %d" % rc)
    c.shown("\r\nRingvett is aborting... Please notify the Sysop.\r\n")
    c.log_matches("rv.log", header() + abort_entries("SysopName missing in MY.CFG"))
    # A second run appends its entries without a new header.
    rc = c.run("my.cfg")
    c.check(rc == 3, "second errorlevel %d" % rc)
    c.log_matches("rv.log", header() + abort_entries("SysopName missing in MY.CFG") * 2)


def flagexitinfo1(c):
    # A flag line reads EXITINFO.BBS at once, from the default name: it is missing here.
    c.write("rv.cfg", "LOGPATH rv.log\nSYSOPNAME Sysop\nAFLAG XN------\n")
    rc = c.run()
    c.check(rc == 1, "errorlevel %d" % rc)
    c.shown("\r\nCould not open exitinfo.bbs - aborting run.\r\n")
    c.log_matches("rv.log", header() + abort_entries("exitinfo.bbs"))


def exitinfo1(c):
    # Past the screen and the port (no port at all: DEVICE NONE), EXITINFO.BBS is missing.
    c.write("rv.cfg", "SYSOPNAME Sysop\nLOGPATH rv.log\nDEVICE NONE\nEXITINFOPATH node1/exit.bbs\n")
    rc = c.run()
    c.check(rc == 1, "errorlevel %d" % rc)
    c.shown("\r\nCould not open node1/exit.bbs - aborting run.\r\n")
    c.shown("\r\nRingvett is aborting... Please notify the Sysop.\r\n")
    c.log_matches("rv.log", header() + abort_entries("node1/exit.bbs"))


def unreadableflag3(c):
    # An unreadable flag string is said on the screen and changes nothing; the run goes on to
    # its next check. The record is found under its DOS name in capitals.
    c.write("EXITINFO.BBS", bytes(644))
    c.write("rv.cfg", "AFLAG X?\nLOGPATH rv.log\n")
    rc = c.run()
    c.check(rc == 3, "errorlevel %d" % rc)
    c.shown("AFLAG value \"X?\" is not a flag string")
    c.check(c.read("EXITINFO.BBS") == "\0" * 644, "EXITINFO.BBS changed")
    c.log_matches("rv.log", header() + abort_entries("SysopName missing in rv.cfg"))


def main():
    ringvett, name = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="rv_e2e_") as folder:
        c = Case(os.path.abspath(ringvett), folder)
        globals()[name](c)
    if c.failures:
        for f in c.failures:
            print("FAIL:", f)
        sys.exit(1)
    print("ok:", name)


if __name__ == "__main__":
    main()
