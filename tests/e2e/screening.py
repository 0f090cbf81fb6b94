#!/usr/bin/env python3
"""Runs the real ringvett against ringvett-modemsim through the screening: a number already
in the phone-number database, a barred number, and a validated number recorded and then
refused. Checks the errorlevel, the log byte for byte, the files and the dial commands.

usage: screening.py RINGVETT MODEMSIM CASE
"""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostport import Case, exitinfo  # noqa: E402

RULE = "     " + "%" * 48 + "\r\n"
TITLE = r"     %%% Ringvett 1\.15Q  Log File % \d\d-\d\d % \d\d:\d\d %%%\r\n"
STAMP = r"\d\d-\d\d \d\d:\d\d"
HEADER = "\r\n" + re.escape(RULE) + TITLE + re.escape(RULE) + "\r\n"


def record(phone, name="Someone Else", number=7):
    """A 60-byte database record as the door writes them."""
    b = bytearray(b" " * 12) + bytearray(48)
    b[0:len(phone)] = phone.encode("latin-1")
    b[12] = len(name)
    b[13:48] = name.encode("latin-1").ljust(35, b" ")
    b[48:56] = b"01-02-95"
    b[56:58] = number.to_bytes(2, "little")
    return bytes(b)


def picks_first(extra=""):
    return 'caller\n  expect "<1,A,E>: "\n  type "1\\r"\n' + extra


def log_is(c, pattern):
    log = c.read("rv.log")
    c.check(re.fullmatch(pattern, log, re.S) is not None, "log is %r" % log)


def no_dial(c):
    dials = [t for _, t in c.line["commands"] if t.startswith("ATD")]
    c.check(dials == [], "dialled %r" % dials)


def dupe4(c):
    db = record("212-555-0001") + record("2125550002") + record("2175550101")
    c.write("users.dat", db)
    port = c.start_sim(picks_first())
    c.config("DEVICE rfc2217://127.0.0.1:%d" % port, "USERTIMEOUT 20", "USERDIR users.dat")
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    c.check(rc == 4, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.check("\r\nThis Phone Number is already in use.  Please leave a note to\r\n"
            "the Sysop informing him if there is a problem.\r\n"
            "\r\nReturning you to the BBS...\r\n" in c.line["caller"],
            "the caller got %r" % c.line["caller"])
    log_is(c, HEADER + "# " + STAMP + r" \*RV\* - PHONE DUPE    - John Doe at 217-555-0101\r\n")
    c.check(c.read("users.dat").encode("latin-1") == db, "the database changed")
    no_dial(c)


def barred11(c):
    bad = "%%% Ringvett 1.15Q  -  Bad Number Control File %%%\r\n900\r\n(217) 555\r\n"
    c.write("bad.txt", bad)
    port = c.start_sim(picks_first())
    c.config("DEVICE rfc2217://127.0.0.1:%d" % port, "USERTIMEOUT 20", "BADNUMBER bad.txt")
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    c.check(rc == 11, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.check("\r\nYour number has been flagged as a BAD number...\r\n\a"
            "\r\nRingvett is aborting... Please notify the Sysop.\r\n" in c.line["caller"],
            "the caller got %r" % c.line["caller"])
    log_is(c, HEADER +
           "! " + STAMP + r" \*RV\* - ABORTED       - John Doe at 217-555-0101\r\n" +
           "  " + STAMP + r" \*RV\* - ERR : Bad Number Detection\r\n")
    c.check(c.read("bad.txt") == bad, "the bad-number file changed")
    no_dial(c)


def recordedthendupe(c):
    # First run: validated, so the number is recorded (by its digits). Second run: the same
    # number typed with other punctuation is a duplicate.
    port = c.start_sim(picks_first("\n".join([
        '  expect "<Y/N>"',
        '  type "N\\r"',
        '  expect "Press <ENTER>."',
        '  type "\\r"',
        "  wait-callback",
        '  expect "password carefully: "',
        '  type "SECRET\\r"',
    ]) + "\n").replace("caller", 'dial connect 2 "CONNECT 2400"\ncaller', 1))
    settings = ["USERTIMEOUT 20", "MODEMTIMEOUT 10", "MAXATTEMPTS 1", "WAITTIME 0",
                "USERDIR users.dat", "EDITPHONE 1", "DIALPREFIX ATDT",
                "VALIDGOODBYE goodbye.txt"]
    c.config("DEVICE rfc2217://127.0.0.1:%d" % port, *settings)
    c.write("goodbye.txt", "Welcome aboard!\r\n")
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    c.check(rc == 0, "first run: errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    db = c.read("users.dat").encode("latin-1")
    c.check(len(db) == 60 and db[0:12] == b"2175550101  " and db[12:21] == b"\x08John Doe",
            "the database holds %r" % db)

    port = c.start_sim("\n".join([
        "caller",
        '  expect "<1,A,E>: "',
        '  type "E\\r"',
        '  expect "Number: "',
        '  type "(217) 555.0101\\r"',
        '  expect "correct? "',
        '  type "Y\\r"',
    ]) + "\n")
    c.config("DEVICE rfc2217://127.0.0.1:%d" % port, *settings)
    rc = c.run()
    c.check(rc == 4, "second run: errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    log_is(c, HEADER +
           "\\+ " + STAMP + r" \*RV\* - VALIDATED     - John Doe at 2175550101\r\n" +
           "# " + STAMP + r" \*RV\* - PHONE DUPE    - John Doe at \(217\) 555\.0101\r\n")
    c.check(c.read("users.dat").encode("latin-1") == db, "the database changed")
    no_dial(c)


def main():
    ringvett, modemsim, name = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory(prefix="rv_screening_") as folder:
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
