#!/usr/bin/env python3
"""A whole call of the real ringvett against ringvett-modemsim over RFC 2217: the number menu,
the screening, the hang-up, the modem set-up, the dial, the callback and the verdict. Checks
the errorlevel, the log entry, EXITINFO.BBS byte by byte, the phone-number database, what the
caller received and the modem's bytes on the wire.

usage: callback.py RINGVETT MODEMSIM CASE
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import LOG_HEADER, entry  # noqa: E402

TICK = 1 / 18.2

# The board's record: the caller's fields, flags A-D, level 10, limit 60, record number 123,
# and a pattern in every byte the door does not interpret.
FLAGS_BEFORE = bytes([0x86, 0x0F, 0xF0, 0x55])


def board_record(password):
    return harness.exitinfo(harness.pattern(644), baud=2400, password=password,
                            flags=FLAGS_BEFORE, security=10, time_limit=60, record_number=123,
                            **harness.JOHN_DOE)


# A number validated before, for somebody else: it must stay as it is.
OLD_RECORD = harness.phone_record("2175550000", "Jane Roe", "01-02-95", 7)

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


class Case(harness.Case):
    def run(self, script, slowmodem=""):
        """One call: the simulator with `script`, the door against it; self.t is then the
        simulator's transcript."""
        port = self.start_sim(script)
        self.write("rv.cfg", CONFIG.format(port=port, slowmodem=slowmodem))
        rc = self.run_door(timeout=120)
        self.t = self.sim_ended()
        return rc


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
    c.check(c.t.modem == "ATH1\r\nATH0\r\nATZ\rAT&C1&D2\rATDT5550101\r\n",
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
    c.log_is(LOG_HEADER + entry("+", " - VALIDATED     - ", "John Doe at 5550101"))
    after = c.read("EXITINFO.BBS")
    changed = harness.changed_offsets(c.before, after)
    c.check(changed == [361, 362, 363, 364, 373, 435], "EXITINFO.BBS changed at %r" % changed)
    fields = harness.exitinfo_fields(after)
    c.equal(fields["flags"], (0x03, 0x00, 0x20, 0x01), "flags")
    c.equal(fields["security"], 50, "level")
    c.equal(fields["time_limit"], 90, "limit")
    # The date is the run's.
    c.file_is("phones.dat", OLD_RECORD + harness.phone_record("2175550101", "John Doe",
                                                              "{DATE8}", 123))
    c.check(c.t.caller.endswith("Welcome aboard!\r\nEnjoy.\r\nThe Test Board\r\n"
                                "Springfield\r\n\r\n Ringvett; 1.15Q \r\n\r\n"),
            "caller's end %r" % c.t.caller[-120:])
    c.shown("\r\nThanks for using Ringvett.\r\n\r\n")
    check_wire(c, 1 + 8 * 3 * TICK)


def not_validated(c):
    prepare(c)
    rc = c.run(caller_script(["one", "two", "three"]), slowmodem="SLOWMODEM OFF")
    c.check(rc == 2, "errorlevel %d" % rc)
    c.log_is(LOG_HEADER + entry(" ", " - NOT VALIDATED - ", "John Doe at 5550101"))
    c.file_is("EXITINFO.BBS", c.before)
    c.file_is("phones.dat", OLD_RECORD)
    c.check(c.t.caller.count("Please enter your password carefully: ") == 3, "not three prompts")
    c.check("Sorry.\r\n" in c.t.caller, "no INVALIDGOODBYE text")
    check_wire(c, 1.0)


if __name__ == "__main__":
    harness.main(harness.cases(validated, not_validated), case_class=Case)
