#!/usr/bin/python3
"""ringvett-exitinfo as a sysop runs it: the record it makes is the one the tests' own builder
makes (harness.exitinfo, written from the layout independently of the door's code), `show`
names every field the door reads or changes, and what it refuses it leaves unwritten.

usage: exitinfo.py RINGVETT_EXITINFO CASE
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

CALLER = dict(name="John Doe", city="Springfield, IL", password="SECRET",
              data_phone="217-555-0101", home_phone="217-555-0102")
MAKE_CALLER = ["--name", "John Doe", "--city", "Springfield, IL", "--password", "SECRET",
               "--dataphone", "217-555-0101", "--homephone", "217-555-0102"]


def run(c, *args):
    p = subprocess.run([c.ringvett, *args], cwd=c.folder, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=30)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def make_show(c):
    rc, out, err = run(c, "make", "exitinfo.bbs", *MAKE_CALLER, "--security", "20",
                       "--timelimit", "45", "--baud", "2400", "--record", "7",
                       "--aflag", "X-X", "--dflag", "1N0-----X")
    c.check((rc, out, err) == (0, "", ""), "make: %d %r %r" % (rc, out, err))
    # Flag 1 is bit 0; of a string longer than eight the last eight count ("N0-----X": flag
    # 8 set), as in AFLAG.
    want = harness.exitinfo(baud=2400, security=20, time_limit=45, record_number=7,
                            flags=(0b101, 0, 0, 0x80), **CALLER)
    c.equal(c.read("exitinfo.bbs"), want, "the record")
    rc, out, err = run(c, "show", "exitinfo.bbs")
    c.equal((rc, err), (0, ""), "show's status")
    c.equal(out, "exitinfo.bbs: a record of 644 bytes\n"
                 "BaudRate          2400\n"
                 "UserName          \"John Doe\"\n"
                 "UserCity          \"Springfield, IL\"\n"
                 "UserPassword      \"SECRET\"\n"
                 "DataPhone         \"217-555-0101\"\n"
                 "HomePhone         \"217-555-0102\"\n"
                 "SecurityLevel     20\n"
                 "UserTimeLimit     45\n"
                 "UserFlags A       X-X-----\n"
                 "UserFlags B       --------\n"
                 "UserFlags C       --------\n"
                 "UserFlags D       -------X\n"
                 "UserRecordNumber  7\n", "show")


def show_board_record(c):
    # A record as a board leaves it: every byte set, a name in the board's code page, a length
    # byte beyond its field, and the board's own bytes behind the record; then a short file.
    record = harness.with_fields(harness.pattern(644), name="J\x94rg \"Jo\\e\"", security=300)
    record = bytearray(record)
    record[harness.STRINGS["password"][0]] = 200  # more than 15: the field's width counts
    c.write("board.bbs", bytes(record) + b"trailer")
    rc, out, _ = run(c, "show", "board.bbs")
    fields = harness.exitinfo_fields(bytes(record))
    lines = out.splitlines()
    c.equal(lines[0], "board.bbs: a record of 644 bytes, and more behind it that the door keeps "
            "as it is", "length line")
    c.equal(lines[2], 'UserName          "J\\x94rg \\x22Jo\\x5Ce\\x22"', "escaped name")
    c.equal(lines[4], 'UserPassword      "%s"' % "".join(
        ch if 32 <= ord(ch) < 127 and ch not in '"\\' else "\\x%02X" % ord(ch)
        for ch in fields["password"]), "password at its width")
    c.equal(lines[7], "SecurityLevel     300", "security")
    c.equal(lines[8], "UserTimeLimit     %d" % fields["time_limit"], "time limit")
    c.check(rc == 0 and len(lines) == 14, "show: %d %r" % (rc, out))
    c.write("short.bbs", harness.with_fields(bytes(300), name="Jane", baud=1200)[:300])
    rc, out, _ = run(c, "show", "short.bbs")
    c.check(rc == 0 and out.startswith(
        "short.bbs: 300 bytes, fewer than the record's 644: the rest reads as zeros\n"
        "BaudRate          1200\nUserName          \"Jane\"\n") and
        "SecurityLevel     0\n" in out and "UserFlags A       --------\n" in out,
        "short: %d %r" % (rc, out))


def refusals(c):
    # Each refusal: exit 3, one line on standard error, no file written.
    for args, words in (
            (["make", "new.bbs", "--name", "x" * 36], "--name: \"%s\" is longer than the 35 "
             "characters of UserName" % ("x" * 36)),
            (["make", "new.bbs", "--password", "sixteen-letters!"], "than the 15 characters"),
            (["make", "new.bbs", "--dataphone", "1-217-555-0101"], "than the 12 characters"),
            (["make", "new.bbs", "--security", "65536"], "--security: \"65536\" is not 0 to "
             "65535"),
            (["make", "new.bbs", "--baud", "-1"], "--baud: \"-1\" is not 0 to 65535"),
            (["make", "new.bbs", "--aflag", "XY"], "--aflag: \"XY\" is not a flag string"),
            (["make", "new.bbs", "--name"], "--name needs a value"),
            (["make", "new.bbs", "--colour", "red"], "unknown option --colour"),
            (["make"], "make: wrong arguments"),
            (["show", "nosuch.bbs"], "cannot read nosuch.bbs (No such file or directory)"),
            (["list"], "unknown command list")):
        rc, out, err = run(c, *args)
        c.check(rc == 3 and out == "" and err.startswith("ringvett-exitinfo: ") and words in err
                and err.count("\n") == 1, "%s: %d %r %r" % (args, rc, out, err))
    c.check(not os.path.exists(c.path("new.bbs")), "a refused make wrote its file")
    # An existing file stays as it is without --force, and is replaced whole with it.
    c.write("exitinfo.bbs", b"the board's own")
    rc, _, err = run(c, "make", "exitinfo.bbs", "--name", "Jane")
    c.check(rc == 3 and "exitinfo.bbs exists: give --force to replace it" in err, err)
    c.equal(c.read("exitinfo.bbs"), b"the board's own", "kept without --force")
    rc, _, _ = run(c, "make", "exitinfo.bbs", "--force", "--name", "Jane")
    c.equal((rc, c.read("exitinfo.bbs")), (0, harness.exitinfo(name="Jane")), "--force")
    c.equal(sorted(os.listdir(c.folder)), ["exitinfo.bbs"], "files left")
    rc, out, _ = run(c, "--help")
    c.check(rc == 0 and out.startswith("Usage: ringvett-exitinfo make FILE"), "--help: %r" % out)
    rc, out, _ = run(c, "--version")
    c.check(rc == 0 and out.startswith("ringvett-exitinfo 1.15Q (build "), "--version: %r" % out)


if __name__ == "__main__":
    harness.main(harness.cases(make_show, show_board_record, refusals), uses_sim=False,
                 programs_named=("RINGVETT_EXITINFO",))
