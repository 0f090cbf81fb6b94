#!/usr/bin/env python3
"""Runs the real ringvett against ringvett-modemsim with the abuse protections: a number
dialled once is refused on the next run by DIALLIMIT (11); a run outside CALLWINDOW ends with
12; NUMBERREGION refuses a premium-rate number (11) through the number plugin found beside
the door; LDBYAREACODE makes a foreign area code long distance (7 with NOLDCALL). Checks the
errorlevel, the log, the attempts file and the dial commands; prints each run's log.

usage: abuse.py RINGVETT MODEMSIM CASE
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import LOG_HEADER, aborted, entry  # noqa: E402
from hostport import Case, exitinfo  # noqa: E402

BARRED = ("\r\nYour number has been flagged as a BAD number...\r\n\a"
          "\r\nRingvett is aborting... Please notify the Sysop.\r\n")


def script(*steps, dial=None):
    text = ("dial %s\n" % dial if dial else "") + "caller\n"
    return text + "".join("  %s\n" % s for s in steps)


def dials(c):
    return [t for _, t in c.line.commands if t.startswith("ATD")]


def run(c, sim_script, *settings):
    port = c.start_sim(sim_script)
    c.config("DEVICE rfc2217://127.0.0.1:%d" % port, "USERTIMEOUT 20", "MODEMTIMEOUT 5",
             "MAXATTEMPTS 1", "WAITTIME 0", "DIALPREFIX ATDT", "YOURCITYST Springfield, IL",
             *settings)
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    print("errorlevel %d, rv.log:\n%s" % (rc, c.text("rv.log")))
    return rc


def picks_first(*more, dial=None):
    return script('expect "<1,A,E>: "', 'type "1\\r"', *more, dial=dial)


def diallimit(c):
    settings = ["USERDIR users.dat", "DIALLIMIT 1 24"]
    rc = run(c, picks_first('expect "<Y/N>"', 'type "N\\r"', 'expect "Press <ENTER>."',
                            'type "\\r"', dial="busy"), *settings)
    c.check(rc == 2, "first run: errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.equal(dials(c), ["ATDT2175550101"], "first run's dials")
    attempts = c.text("rvdials.txt") or ""
    c.check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ D 2175550101 #0 John Doe\r\n",
                         attempts) is not None, "the attempts file holds %r" % attempts)
    print("rvdials.txt: %r" % attempts)

    rc = run(c, picks_first(), *settings)
    c.check(rc == 11, "second run: errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.check(c.line.caller.endswith(
        "\r\nThis number has been called back too often. Please try again later.\r\n"),
        "the caller got %r" % c.line.caller)
    c.check("<Y/N>" not in c.line.caller, "the long-distance question was asked")
    c.log_is(LOG_HEADER + entry(" ", " - NO CONNECT    - ", "John Doe at 2175550101")
             + aborted("Dial Limit Reached - 2175550101", who="John Doe at 217-555-0101"))
    c.equal(dials(c), [], "second run's dials")
    c.equal(c.text("rvdials.txt"), attempts, "the attempts file after the refusal")


def callwindow(c):
    # A window of one hour that begins two hours from now: now is outside it.
    hour = time.localtime().tm_hour
    start, stop = (hour + 2) % 24, (hour + 3) % 24
    rc = run(c, picks_first('expect "<Y/N>"', 'type "N\\r"'),
             "CALLWINDOW %d %d" % (start * 100, stop * 100), "USERDIR users.dat",
             "DIALLIMIT 3 24")
    c.check(rc == 12, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    text = ("Callbacks are made only between %02d:00 and %02d:00. Please call again then."
            % (start, stop))
    c.check(text in c.line.caller, "the caller got %r" % c.line.caller)
    c.shown(text)
    c.check("Press <ENTER>." not in c.line.caller, "the callback was prepared")
    c.log_is(LOG_HEADER + entry(" ", " - OUTSIDE HOURS - ", "John Doe at 2175550101"))
    c.equal(dials(c), [], "dials")
    c.equal(c.text("rvdials.txt"), None, "the attempts file after the refusal")


def typed(number, *more):
    return script('expect "<1,A,E>: "', 'type "E\\r"', 'expect "Number: "',
                  'type "%s\\r"' % number, 'expect "correct? "', 'type "Y\\r"', *more)


def numberregion(c):
    rc = run(c, typed("900-555-0199"), "EDITPHONE 1", "NUMBERREGION US")
    c.check(rc == 11, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.check(BARRED in c.line.caller, "the caller got %r" % c.line.caller)
    c.log_is(LOG_HEADER + aborted("Premium-Rate Number", who="John Doe at 900-555-0199"))
    c.equal(dials(c), [], "dials")


def ldbyareacode(c):
    c.write("ld.txt", "No long distance callbacks.\r\n")
    rc = run(c, typed("312-555-0147", 'expect "<Y/N>"', 'type "N\\r"'), "EDITPHONE 1",
             "AREACODE 217", "LDBYAREACODE YES", "LONGDISTANCE NOLDCALL", "LDGOODBYE ld.txt")
    c.check(rc == 7, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.shown("Area code 312 is not in the AREACODE list")
    c.log_is(LOG_HEADER + entry(" ", " - LONG DISTANCE - ", "John Doe at 13125550147"))
    c.equal(dials(c), [], "dials")


if __name__ == "__main__":
    harness.main(harness.cases(diallimit, callwindow, numberregion, ldbyareacode),
                 case_class=Case, needs=lambda name: "numbers" if name == "numberregion" else "")
