#!/usr/bin/python3
"""The sysop's tools as a sysop runs them: `ringvett --check-config` on a good and on broken
configurations, and `ringvett-db` on a phone-number database that a real door run against
ringvett-modemsim wrote.

usage: tools.py RINGVETT RINGVETT_DB MODEMSIM CASE
"""
import fcntl
import grp
import multiprocessing
import os
import pty
import pwd
import random
import re
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import wholerun  # noqa: E402  (the board's files, the caller's script, the record layout)

CRLF = "\r\n"
RECORD = 60


class Case(harness.Case):
    def __init__(self, folder, ringvett, db, modemsim):
        super().__init__(folder, ringvett, modemsim)
        self.db = db

    def run(self, program, *args, env=None):
        p = subprocess.run([program, *args], cwd=self.folder, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60, env=env)
        return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")

    def files(self):
        return sorted(os.listdir(self.folder))


# ---------------------------------------------------------------------------------------------
# ringvett --check-config

def node(c, lines):
    """A node folder whose configuration is `lines`, with the files a run needs."""
    for name, data in wholerun.GOODBYES.items():
        c.write(name, data)
    c.write("exitinfo.bbs", wholerun.exitinfo())
    c.write("rv.cfg", CRLF.join(lines) + CRLF)


GOOD = [line.replace("{PORT}", "7000") for line in wholerun.base_config()]


def checkconfig_good(c):
    node(c, GOOD)
    before = c.files()
    for args in (["--check-config"], ["--check-config", "rv.cfg"], ["--check-config", "RV.CFG"]):
        rc, out, err = c.run(c.ringvett, *args)
        c.check(rc == 0, "%s: exit %d\n%s%s" % (args, rc, out, err))
        findings = [l for l in out.splitlines() if re.match(r"^\S+:(\d+:)? (error|warning):", l)]
        c.check(not findings, "%s: findings %r" % (args, findings))
        c.check('SYSOPNAME         "Jane Sysop"  (line 2)' in out, "settings: %r" % out)
        c.check("DEVICE            \"rfc2217://127.0.0.1:7000\"  (line 5)" in out,
                "DEVICE line: %r" % out)
        # Notes do not count: the database and the bad-number file do not exist yet.
        c.check("rv.cfg:7: note: USERDIR \"phones.dat\"" in out, "USERDIR note: %r" % out)
    # None of the run's side effects: no log, no database, no bad-number file, no lock file.
    c.check(c.files() == before, "files now %r, before %r" % (c.files(), before))


# Each finding of a broken configuration, once: the line in the file, its kind and its words.
BROKEN = [
    ("SYSNAME1 The Board", None),
    ("MODEMINT ATZ", "rv.cfg:2: warning: unknown keyword \"MODEMINT\", ignored; did you mean "
                     "MODEMINIT?"),
    ("MODEMINIT ATZ|ATS0=0", "rv.cfg:3: warning: MODEMINIT lacks &D2 (or &D3) and &C1"),
    ("MAXATTEMPTS 0", "rv.cfg:4: error: MAXATTEMPTS 0: no callback will ever be made"),
    ("WAITTIME soon", "rv.cfg:5: warning: WAITTIME value \"soon\" holds no number"),
    ("SYSNAME1 The Other Board", "rv.cfg:6: warning: SYSNAME1 given twice: this line wins over "
                                 "line 1"),
    ("LDSTART 900", None),
    ("LDSTOP 1700", "rv.cfg:7: warning: LDSTART 900 with LDSTOP 1700 is never enforced"),
    ("AREACODE 212", None), ("AREACODE 718", None), ("AREACODE 516", None),
    ("AREACODE 914", None), ("AREACODE 201", None),
    ("AREACODE 203", "rv.cfg:14: warning: AREACODE beyond five"),
    ("QUICKPHONE DATAPHONE", None), ("QUICKPHONE HOMEPHONE", None),
    ("QUICKPHONE DATAPHONE", "rv.cfg:17: warning: QUICKPHONE beyond two"),
    ("AFLAG X?", "rv.cfg:18: warning: AFLAG value \"X?\" is not a flag string"),
    ("DEVICE rfc2217://nohost", "rv.cfg:19: error: DEVICE \"rfc2217://nohost\" does not parse"),
    ("LOGPATH logs/rv.log", "rv.cfg:20: error: LOGPATH \"logs/rv.log\": the folder \"logs\" "
                            "does not exist"),
    ("USERDIR db/phones.dat", "rv.cfg:21: error: USERDIR \"db/phones.dat\": the folder \"db\""),
    ("BADNUMBER bad/numbers.txt", "rv.cfg:22: error: BADNUMBER \"bad/numbers.txt\": the folder "
                                  "\"bad\""),
    ("VALIDGOODBYE welcome.txt", "rv.cfg:23: error: VALIDGOODBYE \"welcome.txt\" cannot be read"),
    ("INVALIDGOODBYE invalid.txt", None),
    ("LDGOODBYE ld.txt", None),
    ("EXITINFOPATH node1/exitinfo.bbs", "rv.cfg:26: note: EXITINFOPATH \"node1/exitinfo.bbs\" "
                                        "is absent now"),
    ("LONGDISTANCE NOLDCALLS", "rv.cfg:27: error: LONGDISTANCE \"NOLDCALLS\": it takes NOLDCALL "
                               "or LDCALL; the door reads any other value as allowing "
                               "long-distance callbacks without the status line's mark; did you "
                               "mean NOLDCALL?"),
    ("SECLEVEL 99999", "rv.cfg:28: warning: SECLEVEL \"99999\" is outside -32768 to 32767: the "
                       "door reads 32767"),
]
BROKEN_WITHOUT_A_LINE = [
    "rv.cfg: error: SYSOPNAME missing: every run ends at once with errorlevel 3",
    "rv.cfg: error: no USERTIMEOUT: every prompt times out at once",
    "rv.cfg: error: no MODEMTIMEOUT: every dial is given up before the modem can answer",
    "rv.cfg: error: no DIALPREFIX: the modem is sent the bare number",
]


def checkconfig_broken(c):
    node(c, [line for line, _ in BROKEN])
    before = c.files()
    rc, out, err = c.run(c.ringvett, "--check-config", "rv.cfg")
    c.check(rc == 2, "exit %d, expected 2 (errors)" % rc)
    lines = out.splitlines()
    for want in [f for _, f in BROKEN if f] + BROKEN_WITHOUT_A_LINE:
        hits = [l for l in lines if l.startswith(want)]
        c.check(len(hits) == 1, "%r found %d times" % (want, len(hits)))
    # The effective values: the later SYSNAME1, the first five area codes, the expanded init.
    c.check('SYSNAME1          "The Other Board"  (line 6)' in lines, "SYSNAME1 shown")
    c.check('AREACODE          "212" "718" "516" "914" "201"  (lines 9, 10, 11, 12, 13, 14)'
            in lines, "AREACODE shown")
    c.check('MODEMINIT         "ATZ\\rATS0=0"  (line 3)' in lines, "MODEMINIT shown")
    c.check(err == "", "stderr %r" % err)
    c.check(c.files() == before, "files now %r, before %r" % (c.files(), before))
    if c.failures:
        c.failures.append("output:\n" + out)


def checkconfig_warnings(c):
    # Warnings only: exit 1. A device path that is not there now (an unplugged adapter).
    node(c, [l.replace("rfc2217://127.0.0.1:7000", "/dev/ttyUSB-unplugged") for l in GOOD]
         + ["MODEMINIT ATZ|AT&D3"])
    rc, out, _ = c.run(c.ringvett, "--check-config", "rv.cfg")
    c.check(rc == 1, "exit %d, expected 1 (warnings only)" % rc)
    for want in ("rv.cfg:5: warning: DEVICE \"/dev/ttyUSB-unplugged\": it does not exist now",
                 "rv.cfg:30: warning: MODEMINIT given twice: this line wins over line 21",
                 "rv.cfg:30: warning: MODEMINIT lacks &C1"):
        c.check(want in out, "lacks %r:\n%s" % (want, out))
    # Missing configuration: an error, 2; three words stay the door's errorlevel 13.
    rc, out, _ = c.run(c.ringvett, "--check-config", "nosuch.cfg")
    c.check(rc == 2 and out.startswith("nosuch.cfg: error: cannot read the configuration"),
            "missing file: %d %r" % (rc, out))
    rc, out, _ = c.run(c.ringvett, "--check-config", "rv.cfg", "more")
    c.check(rc == 13, "three words: errorlevel %d" % rc)


def checkconfig_abuse(c):
    # The abuse protections as the door would take them, the number plugin loaded as the door
    # loads it: what the door ignores is an error (exit 2), an always-open window a note.
    node(c, GOOD + ["DIALLIMIT 3 0", "CALLWINDOW 800 800", "NUMBERREGION xx", "CALLWINDOW 8:00"])
    plugin = os.path.join(os.path.dirname(os.path.abspath(c.ringvett)), "lib", "ringvett",
                          "ringvett-numbers.so")
    env = {k: v for k, v in os.environ.items() if k != "RINGVETT_NUMBERS_PLUGIN"}
    rc, out, _ = c.run(c.ringvett, "--check-config", "rv.cfg", env=env)
    c.check(rc == 2, "exit %d, expected 2 (errors)" % rc)
    wants = ["rv.cfg:30: error: DIALLIMIT \"3 0\": it takes two whole numbers and nothing else, "
             "the dials and the hours, each from 1 to 32767 (such as 3 24); the door ignores this "
             "line",
             "rv.cfg:31: note: CALLWINDOW 800 800: start equal to stop means always",
             "rv.cfg:33: error: CALLWINDOW \"8:00\": it takes two times of day"]
    if os.path.exists(plugin):  # built where libphonenumber is installed
        wants.append("rv.cfg:32: error: NUMBERREGION \"xx\": the number library knows no "
                     "region \"XX\"; the keyword is ignored")
    for want in wants:
        c.check(want in out, "lacks %r:\n%s" % (want, out))
    env["RINGVETT_NUMBERS_PLUGIN"] = c.path("gone/ringvett-numbers.so")
    rc, out, _ = c.run(c.ringvett, "--check-config", "rv.cfg", env=env)
    want = "rv.cfg:32: error: NUMBERREGION \"xx\": the number library could not be loaded ("
    c.check(rc == 2 and want in out and "; the keyword is ignored\n" in out,
            "no plugin: %d\n%s" % (rc, out))


def device_check(c, device, stdin=subprocess.DEVNULL, pass_fds=(), prefix=()):
    """--check-config on the good node with `device` as its DEVICE: the exit status and the
    findings on DEVICE's line (line 5)."""
    node(c, [l.replace("rfc2217://127.0.0.1:7000", device) if l.startswith("DEVICE ") else l
             for l in GOOD])
    p = subprocess.run([*prefix, c.ringvett, "--check-config"], cwd=c.folder, stdin=stdin,
                       capture_output=True, timeout=60, pass_fds=pass_fds)
    out = p.stdout.decode("latin-1")
    return p.returncode, [l for l in out.splitlines() if l.startswith("rv.cfg:5: ")], out


def checkconfig_devices(c):
    # The real host's verdicts, found without opening a line or connecting to a server.
    master, slave = pty.openpty()
    terminal = os.ttyname(slave)
    os.makedirs(c.path("folder"))
    no_modem = ", not a serial line: no modem answers there and no callback can be made"
    ends = ": the port cannot be opened and every run ends with errorlevel 6"
    cases = [
        (terminal, 0, None),
        ("/etc/passwd", 2, 'error: DEVICE "/etc/passwd" is a regular file' + no_modem),
        ("/dev/null", 2, 'error: DEVICE "/dev/null" is a character device that is no terminal'
         + no_modem),
        ("/dev/zero", 2, 'error: DEVICE "/dev/zero" is a character device that is no terminal'),
        (c.path("folder"), 2, 'error: DEVICE "%s" is a folder%s' % (c.path("folder"), no_modem)),
        ("/dev/ttyUSB-unplugged", 1, 'warning: DEVICE "/dev/ttyUSB-unplugged": it does not '
         "exist now (a USB adapter unplugged?)"),
        ("rfc2217://127.0.0.1:99999", 2, 'error: DEVICE "rfc2217://127.0.0.1:99999": port number '
         "99999 is outside 1 to 65535" + ends),
        ("rfc2217://nosuchhost.invalid:2217", 2, 'error: DEVICE "rfc2217://nosuchhost.invalid:2217'
         '": "nosuchhost.invalid" port "2217" cannot be resolved ('),
        ("rfc2217://localhost:2217", 0, None),
    ]
    try:
        for device, status, finding in cases:
            rc, findings, out = device_check(c, device)
            want = [] if finding is None else ["rv.cfg:5: " + finding]
            c.check(rc == status and [f[:len(finding or "") + 10] for f in findings] == want,
                    "%s: exit %d, findings %r" % (device, rc, findings))
        # The line stays as it was: the check never opened the pty (no hang-up on its master).
        os.set_blocking(master, False)
        os.write(slave, b"x")
        c.check(os.read(master, 16) == b"x", "the pty no longer carries data")
        # fd:N as this check inherits it: a terminal or a socket is a line, a pipe is not, and
        # a descriptor not open here may still be the board's.
        a, b = socket.socketpair()
        r, w = os.pipe()
        for device, kw, status, finding in (
                ("fd:0", dict(stdin=slave), 0, None),
                ("fd:%d" % a.fileno(), dict(pass_fds=(a.fileno(),)), 0, None),
                ("fd:0", dict(stdin=r), 2, 'error: DEVICE "fd:0": descriptor 0 of this check is '
                 "open on a pipe, where the door needs the board's line, a terminal or a "
                 "socket: no modem answers there"),
                ("fd:0", dict(), 2, 'error: DEVICE "fd:0": descriptor 0 of this check is open on '
                 "a character device that is no terminal"),
                ("fd:9", dict(), 1, 'warning: DEVICE "fd:9": descriptor 9 of this check is not '
                 "open; the board must hand the door its line as descriptor 9")):
            rc, findings, out = device_check(c, device, **kw)
            want = [] if finding is None else ["rv.cfg:5: " + finding]
            c.check(rc == status and [f[:len(finding or "") + 10] for f in findings] == want,
                    "%s %r: exit %d, findings %r" % (device, kw, rc, findings))
        for fd in (r, w):
            os.close(fd)
        a.close()
        b.close()
    finally:
        os.close(master)
        os.close(slave)


def checkconfig_smsdevice(c):
    # SMSDEVICE as the real host finds it: a file that is no serial line is an error, and the
    # caller's own line is known however SMSDEVICE writes it (a link, a descriptor, another name
    # or form of the address).
    master, slave = pty.openpty()
    other_master, other_slave = pty.openpty()
    terminal = os.ttyname(slave)
    os.makedirs(c.path("folder"))
    c.write("modem.txt", "")
    os.mkfifo(c.path("fifo"))
    os.symlink(terminal, c.path("modem"))
    line = "rfc2217://127.0.0.1:7000"
    no_gsm = ", not a serial line: no GSM modem answers there and no text message can be sent"
    same = ": it names the caller's line (DEVICE), not a GSM modem; the keyword is ignored"
    cases = [
        (line, os.ttyname(other_slave), None, None),
        (line, c.path("modem.txt"), " is a regular file" + no_gsm, None),
        (line, c.path("fifo"), " is a pipe" + no_gsm, None),
        (line, c.path("folder"), " is a folder" + no_gsm, None),
        (line, "/dev/null", " is a character device that is no terminal" + no_gsm, None),
        (line, "rfc2217://localhost:7000", same, None),
        (line, "rfc2217://[::ffff:127.0.0.1]:7000", same, None),
        ("rfc2217://localhost:7000", line, same, None),
        (line, "rfc2217://localhost:7001", None, None),
        (terminal, c.path("modem"), same, None),
        ("fd:0", terminal, same, slave),
        ("fd:0", os.ttyname(other_slave), None, slave),
    ]
    try:
        for device, sms_device, finding, stdin in cases:
            node(c, wholerun.configured(GOOD, DEVICE=device, SMSDEVICE=sms_device,
                                        VERIFYBY="SMS"))
            p = subprocess.run([c.ringvett, "--check-config"], cwd=c.folder,
                               stdin=subprocess.DEVNULL if stdin is None else stdin,
                               capture_output=True, timeout=60)
            out = p.stdout.decode("latin-1")
            findings = [l.split(": ", 1)[1] for l in out.splitlines()
                        if re.match(r"rv\.cfg:\d+: (error|warning): SMSDEVICE ", l)]
            want = [] if finding is None else ['error: SMSDEVICE "%s"%s' % (sms_device, finding)]
            c.check(findings == want, "DEVICE %s, SMSDEVICE %s: findings %r" % (
                device, sms_device, findings))
    finally:
        for fd in (master, slave, other_master, other_slave):
            os.close(fd)


def checkconfig_unprivileged(c):
    # A terminal of the group dialout that this user may not open: an error naming the group
    # while the user is not in it, none once the user is. Run as nobody, as root sets it up.
    setpriv = shutil.which("setpriv")
    if os.geteuid() != 0 or setpriv is None:
        print("skipped: needs root (to give a device to another group and run as nobody) and "
              "setpriv (util-linux)")
        shutil.rmtree(c.folder, ignore_errors=True)
        sys.exit(77)
    dialout = grp.getgrnam("dialout").gr_gid
    nobody = pwd.getpwnam("nobody")
    master, slave = pty.openpty()
    terminal = os.ttyname(slave)
    os.chown(terminal, 0, dialout)
    os.chmod(terminal, 0o660)
    # Readable by nobody: the scratch folder, its files and a copy of the door; and the folder
    # writable, as a node's is for the board's user (the log and the database are made there).
    os.chmod(c.folder, 0o777)
    door = c.path("ringvett")
    shutil.copy(c.ringvett, door)
    c.ringvett = door
    as_nobody = [setpriv, "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid]
    try:
        rc, findings, out = device_check(c, terminal, prefix=as_nobody + ["--clear-groups"])
        want = ('rv.cfg:5: error: DEVICE "%s": the user nobody may not read and write it '
                "(Permission denied); it belongs to the group dialout, which nobody is not in "
                "(adduser nobody dialout, then log in again): the port cannot be opened and "
                "every run ends with errorlevel 6" % terminal)
        c.check(rc == 2 and findings == [want], "not in dialout: exit %d, findings %r\n%s"
                % (rc, findings, out))
        rc, findings, out = device_check(c, terminal,
                                         prefix=as_nobody + ["--groups=%d" % dialout])
        c.check(rc == 0 and findings == [], "in dialout: exit %d, findings %r\n%s"
                % (rc, findings, out))
        # Root may open it whatever its group.
        rc, findings, _ = device_check(c, terminal)
        c.check(rc == 0 and findings == [], "as root: exit %d, findings %r" % (rc, findings))
        # Root's alone: the mend is a udev rule for the group dialout, never root's group.
        os.chown(terminal, 0, 0)
        os.chmod(terminal, 0o600)
        rc, findings, out = device_check(c, terminal, prefix=as_nobody + ["--clear-groups"])
        want = ('rv.cfg:5: error: DEVICE "%s": the user nobody may not read and write it '
                "(Permission denied); it belongs to root and the group root with mode 0600, "
                "which lets no group use it: give it to the group dialout with mode 0660 by a "
                'udev rule, such as KERNEL=="%s", GROUP="dialout", MODE="0660" in '
                "/etc/udev/rules.d/99-ringvett.rules, then udevadm control --reload and udevadm "
                "trigger, and adduser nobody dialout, then log in again: the port cannot be "
                "opened and every run ends with errorlevel 6"
                % (terminal, os.path.basename(terminal)))
        c.check(rc == 2 and findings == [want] and "adduser nobody root" not in out,
                "root's alone: exit %d, findings %r" % (rc, findings))
    finally:
        os.close(master)
        os.close(slave)


# ---------------------------------------------------------------------------------------------
# ringvett-db on a database written by the door

def door_run(c):
    """One whole validated run of the real door against ringvett-modemsim (wholerun's first
    scenario): it appends the caller's record to phones.dat."""
    scenario = wholerun.Scenario(c.folder)
    wholerun.validated0(scenario)
    for name, data in scenario.files.items():
        c.write(name, data)
    port = c.start_sim(scenario.sim)
    c.write("rv.cfg", (CRLF.join(scenario.config) + CRLF).replace("{PORT}", str(port)))
    rc = c.run_door(timeout=150)
    c.sim_ended()
    if rc != 0:
        raise RuntimeError("the door's run ended with %d" % rc)
    for name in harness.Simulator.OWN_FILES:
        if os.path.exists(c.path(name)):
            os.remove(c.path(name))


def record(number, name, date="12-21-26", user=9):
    raw = name.encode("latin-1")
    return (number.encode("latin-1").ljust(12, b" ")[:12] + bytes([len(raw)])
            + raw.ljust(35, b"\0") + date.encode() + struct.pack("<H", user) + b"\0\0")


# Beside the door's own record: a name with a comma, quotes and a CP437 byte (as EXITINFO.BBS
# may hold one) and a control byte, and the door's number once more with punctuation.
OTHERS = [record("3125550199", 'J\x94rg "Joe", Jr.\x07', user=12),
          record("217-555-0101", "Second Account", user=13)]


def database(c):
    door_run(c)
    door_record = c.read("phones.dat")
    c.check(len(door_record) == RECORD and door_record.startswith(b"2175550101  \x08John Doe"),
            "the door's record: %r" % door_record)
    with open(c.path("phones.dat"), "ab") as f:
        f.write(b"".join(OTHERS))
    return door_record


def db_list_find(c):
    door_record = database(c)
    date = door_record[48:56].decode()
    rc, out, err = c.run(c.db, "list")  # USERDIR of rv.cfg in the current folder
    c.check(rc == 0 and err == "", "list: %d %r" % (rc, err))
    want = ("2175550101    John Doe                             %s  7\n"
            "3125550199    J\\x94rg \"Joe\", Jr.\\x07               12-21-26  12\n"
            "217-555-0101  Second Account                       12-21-26  13\n" % date)
    c.check(out == want, "list:\n%r\nexpected\n%r" % (out, want))
    rc, out, _ = c.run(c.db, "--config", "rv.cfg", "--csv", "list")
    want = ("number,name,date,user\n"
            "2175550101,John Doe,%s,7\n"
            "3125550199,\"J\\x94rg \"\"Joe\"\", Jr.\\x07\",12-21-26,12\n"
            "217-555-0101,Second Account,12-21-26,13\n" % date)
    c.check(rc == 0 and out == want, "csv:\n%r\nexpected\n%r" % (out, want))
    # The door's matching: punctuation does not hide a number.
    rc, out, _ = c.run(c.db, "--file", "phones.dat", "find", "(217) 555-0101")
    c.check(rc == 0 and out.count("\n") == 2 and "John Doe" in out and "Second Account" in out,
            "find: %d %r" % (rc, out))
    rc, out, _ = c.run(c.db, "--file", "phones.dat", "find", "2175550100")
    c.check(rc == 1 and out == "no record matches 2175550100\n", "find none: %d %r" % (rc, out))
    rc, out, _ = c.run(c.db, "check")
    c.check(rc == 1 and out == "phones.dat: record 3 (offset 120): the number \"217-555-0101\" "
            "is stored twice (also record 1)\n", "check: %d %r" % (rc, out))
    # A missing or unreadable database, a configuration without USERDIR: a message, no output.
    for args, words in ((["--file", "nosuch.dat", "check"], "nosuch.dat (No such file"),
                        (["--file", ".", "list"], "cannot open the database ."),
                        (["--config", "valid.txt", "list"], "names no USERDIR")):
        rc, out, err = c.run(c.db, *args)
        c.check(rc == 3 and out == "" and words in err, "%s: %d %r %r" % (args, rc, out, err))
    c.check(not os.path.exists(c.path("nosuch.dat")), "a missing database was created")


def db_list_empty(c):
    # Before the first validated caller: no file (2), then an empty one (0); one line each,
    # naming the file, and nothing created. CSV keeps its header and no rows.
    c.write("rv.cfg", "SYSOPNAME Jane Sysop\r\nUSERDIR phones.dat\r\n")
    for args in (["list"], ["--file", "phones.dat", "list"]):
        rc, out, err = c.run(c.db, *args)
        c.check((rc, err) == (2, "") and out == "phones.dat: no such file: the door creates the "
                "database with its first validated caller\n", "%s missing: %d %r %r"
                % (args, rc, out, err))
    c.check(not os.path.exists(c.path("phones.dat")), "list created the database")
    c.write("phones.dat", b"")
    rc, out, err = c.run(c.db, "list")
    c.check((rc, out, err) == (0, "phones.dat: no records: the database is empty\n", ""),
            "empty: %d %r %r" % (rc, out, err))
    rc, out, _ = c.run(c.db, "--csv", "list")
    c.check((rc, out) == (0, "number,name,date,user\n"), "empty csv: %d %r" % (rc, out))
    # Less than one record is still no record, and says what is there.
    c.write("phones.dat", b"2175550101  ")
    rc, out, _ = c.run(c.db, "list")
    c.check((rc, out) == (0, "phones.dat: no records: the database is empty but for 12 bytes of "
            "no whole record\n"), "tail only: %d %r" % (rc, out))


def appender(path, stop, count):
    """Another node's door appending, as the door's append does: the lock file beside the
    database locked, then the database opened by name (a release may have replaced it), the
    slot taken from the length, one positioned write; record after record until `stop`. A
    process of its own: a lock of this kind would go whenever this process closed any
    descriptor of the lock file."""
    lock = os.open(path + ".lck", os.O_RDWR | os.O_CREAT, 0o666)
    while not stop.is_set():
        fcntl.lockf(lock, fcntl.LOCK_EX)
        fd = os.open(path, os.O_RDWR)
        try:
            size = os.fstat(fd).st_size
            os.pwrite(fd, record("5005%06d" % count.value, "Appended"),
                      (size + RECORD // 2) // RECORD * RECORD)
        finally:
            os.close(fd)
            fcntl.lockf(lock, fcntl.LOCK_UN)
        count.value += 1
        # A node appends now and then, not in a tight loop: a lock taken again at once would
        # starve a waiter that tries it between tries, and the file (and every backup of it)
        # would grow by the hundred megabytes.
        time.sleep(0.001)
    os.close(lock)


def appended_are_all_there(c, data, count):
    """The database is whole records, none empty, each appended record once."""
    appended = ["5005%06d" % i for i in range(count)]
    c.check(len(data) % RECORD == 0, "length %d is no whole number of records" % len(data))
    numbers = [data[i:i + 12].decode("latin-1").rstrip() for i in range(0, len(data), RECORD)]
    c.check(all(n for n in numbers), "a record without a number (a gap): %r" % numbers)
    mine = [n for n in numbers if n.startswith("5005")]
    c.check(sorted(mine) == sorted(appended),
            "appended records lost or doubled: %d of %d" % (len(set(mine)), len(appended)))
    return numbers


def db_release(c):
    database(c)
    original = c.read("phones.dat")
    rc, out, _ = c.run(c.db, "release", "999")
    c.check(rc == 2 and out == "no record matches 999; nothing changed\n", "none: %d %r"
            % (rc, out))
    c.check(c.read("phones.dat") == original and not os.path.exists(c.path("phones.dat.bak.1")),
            "a release of nothing changed the files")
    # Add records to release one by one while another process appends its own.
    with open(c.path("phones.dat"), "ab") as f:
        f.write(b"".join(record("40055501%02d" % i, "To Release") for i in range(20)))
    fork = multiprocessing.get_context("fork")
    stop, count = fork.Event(), fork.Value("i", 0)
    other = fork.Process(target=appender, args=(c.path("phones.dat"), stop, count))
    other.start()
    released = 0
    for i in range(20):
        before = c.read("phones.dat")
        rc, out, err = c.run(c.db, "--file", "phones.dat", "release", "40055501%02d" % i)
        released += rc == 0
        c.check(rc == 0 and out.startswith("removed: 40055501%02d" % i), "release %d: %d %r %r"
                % (i, rc, out, err))
        # A backup of its own, never an earlier one's: the whole file as the release found
        # it, the record it removed included.
        backup = c.read("phones.dat.bak.%d" % (i + 1))
        c.check(backup[:3 * RECORD] == original and b"40055501%02d" % i in backup
                and b"40055501%02d" % (i - 1) not in backup
                and len(backup) % RECORD == 0, "backup %d: %d bytes" % (i, len(backup)))
    stop.set()
    other.join(timeout=60)
    c.check(other.exitcode == 0, "the appending process ended with %r" % other.exitcode)
    c.check(count.value > 20, "only %d appends while the releases ran" % count.value)
    data = c.read("phones.dat")
    numbers = appended_are_all_there(c, data, count.value)
    c.check(not any(n.startswith("400555") for n in numbers), "released numbers remain")
    c.check(data[:3 * RECORD] == original, "the first records changed")
    c.check(released == 20, "%d releases" % released)


def read_locked(c, name):
    """The database as a reader of the door reads it: under the shared lock of its lock file."""
    lock = os.open(c.path(name + ".lck"), os.O_RDWR | os.O_CREAT, 0o666)
    try:
        fcntl.lockf(lock, fcntl.LOCK_SH)
        return c.read(name)
    finally:
        os.close(lock)


def db_release_killed(c):
    """Releases killed at random instants while another node appends: every time the database
    is the old file or the new one, whole, and holds every record that was appended."""
    database(c)
    original = c.read("phones.dat")
    with open(c.path("phones.dat"), "ab") as f:
        f.write(b"".join(record("40055501%02d" % i, "To Release") for i in range(41)))
    fork = multiprocessing.get_context("fork")
    stop, count = fork.Event(), fork.Value("i", 0)
    other = fork.Process(target=appender, args=(c.path("phones.dat"), stop, count))
    other.start()
    # How long a release takes here (a sanitizer's build starts slowly): the kills fall from its
    # start to well past its end.
    started = time.monotonic()
    rc, _, _ = c.run(c.db, "--file", "phones.dat", "release", "4005550140")
    took = time.monotonic() - started
    c.check(rc == 0, "the timing release: %d" % rc)
    rng = random.Random(2026)
    kills = 0
    for i in range(40):
        p = subprocess.Popen([c.db, "--file", "phones.dat", "release", "40055501%02d" % i],
                             cwd=c.folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0, 3 * took))
        p.kill()
        kills += p.wait() == -signal.SIGKILL
        data = read_locked(c, "phones.dat")
        c.check(len(data) % RECORD == 0 and data[:3 * RECORD] == original,
                "after kill %d the database is %d bytes" % (i, len(data)))
    stop.set()
    other.join(timeout=60)
    c.check(other.exitcode == 0, "the appending process ended with %r" % other.exitcode)
    data = read_locked(c, "phones.dat")
    numbers = appended_are_all_there(c, data, count.value)
    released = sum(not any(n == "40055501%02d" % i for n in numbers) for i in range(40))
    backups = sorted(f for f in os.listdir(c.folder) if f.startswith("phones.dat.bak."))
    c.check(len(backups) >= released, "%d releases but %d backups" % (released, len(backups)))
    strays = [f for f in os.listdir(c.folder) if ".new-" in f]
    print("%d releases started, %d killed, %d done; %d records appended meanwhile; "
          "temporary files left: %d" % (40, kills, released, count.value, len(strays)))
    c.check(kills > 0 and released > 0, "%d killed, %d done: the delays miss the release"
            % (kills, released))


def db_release_planted_link(c):
    """The sysop releases a number as root in the nodes' group-writable folder, where another
    user planted symbolic links to a root-only file at the names a copy took before they were
    drawn at random (the database's PHONES.DAT.new-PID, the backup's): the file behind them
    keeps its bytes and mode, the database stays a regular file, and the release is done."""
    if os.geteuid() != 0:
        print("skipped: needs root (the sysop's release as root over another user's links)")
        shutil.rmtree(c.folder, ignore_errors=True)
        sys.exit(77)
    shared = c.path("shared")
    os.mkdir(shared)
    os.chmod(shared, 0o2775)
    secret = c.path("secret")
    c.write("secret", b"root:only:bytes\n")
    os.chmod(secret, 0o600)
    records = [record("2175550101", "John Doe"), record("3125550199", "Ann Other")]
    db = os.path.join(shared, "phones.dat")
    with open(db, "wb") as f:
        f.write(b"".join(records))
    os.chmod(db, 0o664)

    def plant(name):
        link = os.path.join(shared, name)
        os.symlink(secret, link)
        os.lchown(link, 65534, 65534)  # nobody's, as a node user's would be

    def release():
        # The process's own number, as an attacker who starts watching before it runs knows it.
        pid = os.getpid()
        for name in ("phones.dat.new-%d" % pid, ".phones.dat.bak.1.new-%d-1" % pid):
            plant(name)

    p = subprocess.run([c.db, "--file", db, "release", "2175550101"], cwd=c.folder,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                       preexec_fn=release)
    out = p.stdout.decode("latin-1")
    c.check(p.returncode == 0 and out.startswith("removed: 2175550101"), "release: %d %r %r"
            % (p.returncode, out, p.stderr))
    st = os.stat(secret)
    c.check(c.read("secret") == b"root:only:bytes\n" and (st.st_mode & 0o7777) == 0o600
            and st.st_uid == 0, "the root-only file changed: mode %o, uid %d, %r"
            % (st.st_mode & 0o7777, st.st_uid, c.read("secret")))
    st = os.lstat(db)
    c.check(stat.S_ISREG(st.st_mode) and (st.st_mode & 0o7777) == 0o664,
            "the database is no regular file of mode 664: %o" % st.st_mode)
    c.check(c.read(db) == records[1], "the database holds %r" % c.read(db))
    c.check(c.read(db + ".bak.1") == b"".join(records), "the backup is not the old database")
    c.check(os.stat(db + ".bak.1").st_mode & 0o7777 == 0o664, "the backup's mode is not the "
            "database's")


def db_check_truncated(c):
    database(c)
    data = c.read("phones.dat")
    c.write("phones.dat", data[:-7])
    rc, out, _ = c.run(c.db, "--file", "phones.dat", "check")
    c.check(rc == 1, "exit %d" % rc)
    c.check("phones.dat: the file ends in 53 bytes at offset 120 that are not a whole record "
            "of 60\n" in out, "tail: %r" % out)
    c.check(c.read("phones.dat") == data[:-7], "check changed the file")
    # The door's record and the other alone, cut at a record's end: clean.
    c.write("phones.dat", data[:2 * RECORD])
    rc, out, _ = c.run(c.db, "--file", "phones.dat", "check")
    c.check(rc == 0 and out == "phones.dat: 2 records, no findings\n", "clean: %d %r"
            % (rc, out))
    c.write("phones.dat", data[:RECORD])
    rc, out, _ = c.run(c.db, "--file", "phones.dat", "check")
    c.check(rc == 0 and out == "phones.dat: 1 record, no findings\n", "one: %d %r" % (rc, out))
    rc, out, _ = c.run(c.db, "--version")
    c.check(rc == 0 and out.startswith("ringvett-db 1.15Q"), "--version: %d %r" % (rc, out))
    rc, out, _ = c.run(c.db, "--help")
    c.check(rc == 0 and out.startswith("Usage: ringvett-db [--config FILE | --file PATH] [--csv] "
                                       "COMMAND [NUMBER]\n"), "--help: %d %r" % (rc, out))


if __name__ == "__main__":
    harness.main(harness.cases(checkconfig_good, checkconfig_broken, checkconfig_warnings,
                               checkconfig_abuse, checkconfig_devices, checkconfig_smsdevice,
                               checkconfig_unprivileged,
                               db_list_find, db_list_empty, db_release, db_release_killed,
                               db_release_planted_link, db_check_truncated),
                 case_class=Case, programs_named=("RINGVETT", "RINGVETT_DB", "MODEMSIM"),
                 needs=lambda name: ("db" if name in ("db_list_empty", "db_release_planted_link")
                                     else "db modem whole")
                 if name.startswith("db_") else "")
