#!/usr/bin/env python3
"""Runs the real ringvett in a scratch folder and checks its errorlevel, what it shows on the
local screen (standard output when that is not a terminal) and the log it leaves.

usage: core.py RINGVETT CASE
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import LOG_HEADER, aborted  # noqa: E402


def noconfig1(c):
    rc = c.run_door()
    c.check(rc == 1, "errorlevel %d" % rc)
    c.shown("\r\nCould not open rv.cfg - aborting run.\r\nNo such file or directory\r\n")
    # A name given is shown as typed (the door looks for NOPE.CFG too), with the reason.
    rc = c.run_door("nope.cfg")
    c.check(rc == 1, "nope.cfg: errorlevel %d" % rc)
    c.shown("\r\nCould not open nope.cfg - aborting run.\r\nNo such file or directory\r\n")
    c.check(os.listdir(c.folder) == [], "files left: %r" % os.listdir(c.folder))


def nosysop3(c):
    # The command-line word, upper-cased by the door, still finds the file in small letters.
    c.write("my.cfg", "% no sysop here\nLOGPATH rv.log\r\nSYSNAME1 Board\n")
    rc = c.run_door("my.cfg")
    c.check(rc == 3, "errorlevel %d" % rc)
    c.shown("\r\nRingvett is aborting... Please notify the Sysop.\r\n")
    c.log_is(LOG_HEADER + aborted("SysopName missing in my.cfg"))
    # A second run appends its entries without a new header.
    rc = c.run_door("my.cfg")
    c.check(rc == 3, "second errorlevel %d" % rc)
    c.log_is(LOG_HEADER + aborted("SysopName missing in my.cfg") * 2)


def exitinfo1(c):
    # Past the screen and the port (no port at all: DEVICE NONE), EXITINFO.BBS is missing.
    c.write("rv.cfg", "SYSOPNAME Sysop\nLOGPATH rv.log\nDEVICE NONE\nEXITINFOPATH node1/exit.bbs\n")
    rc = c.run_door()
    c.check(rc == 1, "errorlevel %d" % rc)
    c.shown("\r\nCould not open node1/exit.bbs - aborting run.\r\n")
    c.shown("\r\nRingvett is aborting... Please notify the Sysop.\r\n")
    c.log_is(LOG_HEADER + aborted("node1/exit.bbs"))


def unreadableflag3(c):
    # An unreadable flag string is said on the screen and changes nothing; the run goes on to
    # its next check. The record is found under its DOS name in capitals.
    c.write("EXITINFO.BBS", bytes(644))
    c.write("rv.cfg", "AFLAG X?\nLOGPATH rv.log\n")
    rc = c.run_door()
    c.check(rc == 3, "errorlevel %d" % rc)
    c.shown("AFLAG value \"X?\" is not a flag string")
    c.file_is("EXITINFO.BBS", bytes(644))
    c.log_is(LOG_HEADER + aborted("SysopName missing in rv.cfg"))


def options0(c):
    # --help and --version answer on standard output and touch nothing: the configuration in
    # the folder names a log, and no log appears.
    c.write("rv.cfg", "SYSOPNAME Sysop\nLOGPATH rv.log\n")
    for option, start in (("--help", "Usage: ringvett [CONFIGFILE]\n"),
                          ("--version", "ringvett 1.15Q (build ")):
        rc = c.run_door(option)
        c.check(rc == 0, "%s: errorlevel %d" % (option, rc))
        c.check(c.stdout.startswith(start), "%s printed %r" % (option, c.stdout))
        c.check("\x1b" not in c.stdout and "\r" not in c.stdout,
                "%s drew on the screen: %r" % (option, c.stdout))
        c.equal(c.stderr, "", option + ": stderr")
        c.check(c.elapsed < 1, "%s took %.2f s" % (option, c.elapsed))
    c.folder_holds(["rv.cfg"])


def optionfile3(c):
    # A board whose configuration is called --version runs the door with it.
    c.write("--version", "LOGPATH rv.log\n")
    rc = c.run_door("--version")
    c.check(rc == 3, "errorlevel %d" % rc)
    c.log_is(LOG_HEADER + aborted("SysopName missing in --version"))


def unknownoption13(c):
    # A first word of -- that is no option and no file: said on standard error, errorlevel
    # 13 at once, nothing read or written.
    c.write("rv.cfg", "SYSOPNAME Sysop\nLOGPATH rv.log\n")
    rc = c.run_door("--bogus")
    c.check(rc == 13, "errorlevel %d" % rc)
    c.equal(c.stderr, "ringvett: unknown option --bogus; see ringvett --help\n", "stderr")
    c.equal(c.stdout, "", "stdout")
    c.check(c.elapsed < 1, "took %.2f s" % c.elapsed)
    c.folder_holds(["rv.cfg"])


if __name__ == "__main__":
    harness.main(harness.cases(noconfig1, nosysop3, exitinfo1, unreadableflag3, options0,
                               optionfile3, unknownoption13), uses_sim=False)
