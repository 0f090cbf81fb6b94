#!/usr/bin/env python3
"""Runs the real ringvett against ringvett-modemsim through the screening: a barred number,
and a validated number recorded and then refused. Checks the errorlevel, the log byte for
byte, the files and the dial commands.

usage: screening.py RINGVETT MODEMSIM CASE
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import LOG_HEADER, aborted, entry  # noqa: E402
from hostport import Case, exitinfo  # noqa: E402


def picks_first(extra=""):
    return 'caller\n  expect "<1,A,E>: "\n  type "1\\r"\n' + extra


def no_dial(c):
    dials = [t for _, t in c.line.commands if t.startswith("ATD")]
    c.check(dials == [], "dialled %r" % dials)


def barred11(c):
    bad = "%%% Ringvett 1.15Q  -  Bad Number Control File %%%\r\n900\r\n(217) 555\r\n"
    c.write("bad.txt", bad)
    port = c.start_sim(picks_first())
    c.config("DEVICE rfc2217://127.0.0.1:%d" % port, "USERTIMEOUT 20", "BADNUMBER bad.txt")
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    c.check(rc == 11, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.check("\r\nYour number has been flagged as a BAD number...\r\n\a"
            "\r\nRingvett is aborting... Please notify the Sysop.\r\n" in c.line.caller,
            "the caller got %r" % c.line.caller)
    c.log_is(LOG_HEADER + aborted("Bad Number Detection", who="John Doe at 217-555-0101"))
    c.file_is("bad.txt", bad.encode("latin-1"))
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
    db = c.read("users.dat") or b""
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
    c.log_is(LOG_HEADER + entry("+", " - VALIDATED     - ", "John Doe at 2175550101")
             + entry("#", " - PHONE DUPE    - ", "John Doe at (217) 555.0101"))
    c.file_is("users.dat", db)
    no_dial(c)


if __name__ == "__main__":
    harness.main(harness.cases(barred11, recordedthendupe), case_class=Case)
