#!/usr/bin/env python3
"""Faults the real ringvett must survive during a call against ringvett-modemsim: the board or
the system ending the door (SIGTERM, SIGHUP, SIGINT) at a prompt and while the modem dials,
a second signal while the run ends, another node holding the database's lock too long (with
the door started with SIGALRM and SIGTERM blocked), and the network serial port's peer going
away mid-call. Each case checks the errorlevel, the log's
entries exactly, what the line saw (no DTR drop after a signal), and that EXITINFO.BBS, the
database and the bad-number file are byte for byte as before.

usage: faults.py RINGVETT MODEMSIM CASE
"""
import datetime
import fcntl
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402
from harness import CRLF, LOG_HEADER, aborted, entry  # noqa: E402

STAMP = r"\d\d-\d\d \d\d:\d\d"


def exitinfo(name="John Doe", data_phone="217-555-0101", record_number=42):
    return harness.exitinfo(harness.pattern(644), b"<the board's own bytes>", baud=2400,
                            name=name, city="Springfield, IL", password="SECRET",
                            data_phone=data_phone, home_phone="217-555-0102",
                            record_number=record_number)


FILES = {
    "exitinfo.bbs": exitinfo(),
    "phone.db": harness.phone_record("3125550199", "Ann Other", "01-02-95", 7),
    "bad.txt": harness.BAD_HEADER + b"900\r\n",
    "valid.txt": b"Welcome aboard.\r\n",
    "invalid.txt": b"Sorry.\r\n",
}
CONFIG = [
    "SYSOPNAME Jane Sysop", "LOGPATH rv.log", "USERTIMEOUT 60", "MODEMTIMEOUT 45",
    "MAXATTEMPTS 1", "DIALPREFIX ATDT", "OFFHOOK ATH1", "ONHOOK ATH0", "WAITTIME 1",
    "QUICKPHONE DATAPHONE", "AREACODE 217", "YOURCITYST Springfield, IL", "USERDIR phone.db",
    "BADNUMBER bad.txt", "SECLEVEL 50", "VALIDGOODBYE valid.txt",
    "INVALIDGOODBYE invalid.txt",
]


class Case(harness.Case):
    def __init__(self, *args):
        super().__init__(*args)
        self.script = harness.Script()
        for name, data in FILES.items():
            self.write(name, data)

    def start(self, ignore=(), blocked=()):
        """The simulator, then the door against it (with the signals in `ignore` ignored, as
        nohup leaves SIGHUP, and those in `blocked` blocked)."""
        config = CONFIG + ["DEVICE rfc2217://127.0.0.1:%d" % self.start_sim(self.script)]
        self.write("rv.cfg", CRLF.join(config) + CRLF)
        self.start_door(ignore=ignore, blocked=blocked)

    def end(self, timeout=60):
        """The door's errorlevel once it has ended by itself."""
        return self.end_door(timeout=timeout)

    def files_unchanged(self):
        for name, data in FILES.items():
            self.file_is(name, data)


def signal_at_menu(c, sig):
    """The board ends the door while the caller is at the menu."""
    c.script.caller.expect("<1,A,E>: ")
    c.start()
    c.screen.wait_for("<1,A,E>: ")
    time.sleep(0.2)
    c.door.send_signal(sig)
    c.check(c.end() == 9, "errorlevel %s" % c.door.returncode)
    c.sim.stop()
    name = signal.Signals(sig).name
    c.check("Terminated by signal %s... Aborting." % name in c.screen.text(),
            "the local screen does not say so")
    c.log_is(LOG_HEADER + aborted("Terminated by signal " + name))
    t = c.sim.transcript()
    c.check(not any("DTR 0" in e for e in t.whats()), "DTR was dropped: %r" % t.events)
    c.check(t.commands == [], "the modem was sent %r" % t.commands)
    c.files_unchanged()


def sigterm_at_menu(c):
    signal_at_menu(c, signal.SIGTERM)


def sighup_at_menu(c):
    signal_at_menu(c, signal.SIGHUP)


def sigint_at_menu(c):
    """Ctrl-C at the sysop's terminal, or the board's own SIGINT: a stop signal as the others."""
    signal_at_menu(c, signal.SIGINT)


def ignored_hangup_stays_ignored(c):
    """Started with SIGHUP ignored (nohup), the door keeps ignoring it; SIGTERM still ends it."""
    c.script.caller.expect("<1,A,E>: ")
    c.start(ignore=(signal.SIGHUP,))
    c.screen.wait_for("<1,A,E>: ")
    c.door.send_signal(signal.SIGHUP)
    time.sleep(0.5)
    c.check(c.door.poll() is None, "SIGHUP ended the door: %s" % c.door.returncode)
    c.door.send_signal(signal.SIGTERM)
    c.check(c.end() == 9, "errorlevel %s" % c.door.returncode)
    c.sim.stop()
    c.log_is(LOG_HEADER + aborted("Terminated by signal SIGTERM"))


def sigterm_while_dialing(c):
    """The board ends the door while the modem dials: no further DTR drop, no further dial."""
    c.script.dial_silence()
    c.script.caller.expect("<1,A,E>: ").type("1\r").expect("<Y/N>").type("N\r") \
        .expect("Press <ENTER>.").type("\r")
    c.start()
    c.screen.wait_for("Calling John Doe at 5550101")
    time.sleep(0.3)
    c.door.send_signal(signal.SIGTERM)
    c.check(c.end() == 9, "errorlevel %s" % c.door.returncode)
    c.sim.stop()
    # The number is chosen: the entry names the caller at it, as the bad-number check's does.
    c.log_is(LOG_HEADER + aborted("Terminated by signal SIGTERM", "John Doe at 217-555-0101"))
    events = c.sim.transcript().whats()
    dial = [i for i, e in enumerate(events) if e.startswith("DIAL ")]
    c.check(len(dial) == 1, "dials: %r" % events)
    c.check(dial and not any(e.startswith("DTR") for e in events[dial[0]:]),
            "DTR changed after the dial: %r" % events)
    c.files_unchanged()


def second_signal_hurries_the_ending(c):
    """A door that does not end by itself soon enough (here in a long pause between OFFHOOK
    and ONHOOK, which serves nothing) is hurried by a second signal: the pause is cut short
    and the run ends as the first signal ends it, within a few seconds."""
    CONFIG[CONFIG.index("WAITTIME 1")] = "WAITTIME 30"
    c.script.caller.expect("<1,A,E>: ").type("1\r").expect("<Y/N>").type("N\r") \
        .expect("Press <ENTER>.").type("\r")
    c.start()
    c.screen.wait_for("Click!")
    time.sleep(4)  # DropDtr's two seconds, then the pause
    c.door.send_signal(signal.SIGTERM)
    time.sleep(0.5)
    c.check(c.door.poll() is None, "the first signal ended the door during a pause")
    sent = time.monotonic()
    c.door.send_signal(signal.SIGTERM)
    code = c.end()
    took = time.monotonic() - sent
    print("second signal: the door ended %.2f s after it" % took)
    c.check(code == 9, "the door ended with %s" % code)
    c.check(took < 4, "the second signal took %.1f s" % took)
    c.sim.stop()
    c.log_is(LOG_HEADER + aborted("Terminated by signal SIGTERM", "John Doe at 217-555-0101"))
    c.files_unchanged()


def held_database_lock(c):
    """Another node's hold of the database's lock file, as a node of the door takes it."""
    fd = os.open(c.path("phone.db.lck"), os.O_RDWR | os.O_CREAT, 0o666)
    fcntl.lockf(fd, fcntl.LOCK_EX)
    return fd


def lock_wait_with_signals_blocked(c):
    """Another node holds the database's lock while the caller's number is checked, and the
    board started the door with SIGALRM and SIGTERM blocked: the wait still ends 5 s after it
    began, by the door's own clock, with errorlevel 1 and the lock file named."""
    c.script.caller.expect("<1,A,E>: ").type("1\r")
    lock = held_database_lock(c)
    c.start(blocked=(signal.SIGALRM, signal.SIGTERM))
    c.screen.wait_for("<1,A,E>: 1")  # the choice echoed: the check and its wait begin
    began = time.monotonic()
    c.screen.wait_for("locked by another node", timeout=20)
    took = time.monotonic() - began
    code = c.end(timeout=20)
    ended = time.monotonic() - began
    os.close(lock)
    print("SIGALRM and SIGTERM blocked at start: the lock wait ended %.2f s after the number was "
          "typed, the door %.2f s after it" % (took, ended))
    c.check(code == 1, "errorlevel %s" % code)
    c.check(5.0 <= took < 6, "the lock wait took %.2f s" % took)
    c.check("Could not open phone.db.lck: locked by another node for more than 5 s - aborting run."
            in c.screen.text(), "the local screen does not name the lock file: %r"
            % c.screen.text()[-300:])
    c.sim.stop()
    c.log_is(LOG_HEADER + aborted("phone.db.lck: locked by another node for more than 5 s",
                                  "John Doe at 217-555-0101"))
    c.files_unchanged()


def second_signal_in_a_lock_wait(c):
    """Two SIGTERMs while the door waits for the database's lock (started with SIGTERM and
    SIGALRM blocked): the first ends the wait at once, the second hurries the ending, and the
    door is gone well within the hurried ending's bound, ended as the signal ends it anywhere."""
    c.script.caller.expect("<1,A,E>: ").type("1\r")
    lock = held_database_lock(c)
    c.start(blocked=(signal.SIGALRM, signal.SIGTERM))
    c.screen.wait_for("<1,A,E>: ")
    time.sleep(1.5)  # the number typed: the door waits for the lock
    sent = time.monotonic()
    c.door.send_signal(signal.SIGTERM)
    time.sleep(0.05)
    c.door.send_signal(signal.SIGTERM)
    code = c.end(timeout=20)
    took = time.monotonic() - sent
    os.close(lock)
    print("two signals in a lock wait: the door ended %.2f s after the first" % took)
    c.check(code == 9, "errorlevel %s" % code)
    c.check(took < 5, "the door ended %.2f s after the signals" % took)
    c.sim.stop()
    c.log_is(LOG_HEADER + aborted("Terminated by signal SIGTERM", "John Doe at 217-555-0101"))
    c.files_unchanged()


def peer_closes_mid_call(c):
    """The network serial port's server goes away while the called-back caller types the
    password: the door takes it as the carrier lost."""
    c.script.dial_connect(2)
    c.script.caller.expect("<1,A,E>: ").type("1\r").expect("<Y/N>").type("N\r") \
        .expect("Press <ENTER>.").type("\r").wait_callback().expect("carefully: ")
    c.start()
    c.screen.wait_for("Please enter your password carefully: ")
    time.sleep(0.2)
    c.sim.proc.kill()  # the connection is closed by the system, mid-call
    c.check(c.end() == 9, "errorlevel %s" % c.door.returncode)
    c.sim.stop()
    # Said under the password mask, as everything shown locally is while it is set.
    c.check("*" * len("Carrier Lost... Aborting.") in c.screen.text(),
            "the local screen does not say so: %r" % c.screen.text()[-300:])
    c.log_is(LOG_HEADER + entry("!", " - LOST CARRIER  - ", "John Doe at 5550101"))
    c.files_unchanged()


def several_nodes(c):
    """Nodes of one board at once, sharing one log, one database and one bad-number file:
    some validate (a record and a log line), some meet a voice (a lockout line and two log
    lines), some fail the password. Their runs keep the same pace, so their writes come
    within moments of each other. No line may interleave, no record be lost or overwritten."""
    nodes = 12
    shared = os.path.join(c.folder, "shared")
    os.mkdir(shared)
    for name in ("phone.db", "bad.txt"):
        os.rename(os.path.join(c.folder, name), os.path.join(shared, name))
    runs = []
    for i in range(nodes):
        role = ("validated", "voice", "wrong")[i % 3]
        folder = os.path.join(c.folder, "node%02d" % i)
        os.mkdir(folder)
        name, phone = "Caller %02d" % i, "217-555-01%02d" % i
        files = dict(FILES, **{"exitinfo.bbs": exitinfo(name, phone, 100 + i)})
        for fname, data in files.items():
            if fname not in ("phone.db", "bad.txt"):
                c.write(os.path.join(folder, fname), data)
        script = harness.Script()
        if role == "voice":
            script.dial_voice(2)
        else:
            script.dial_connect(2)
        caller = script.caller.expect("<1,A,E>: ").type("1\r").expect("<Y/N>").type("N\r") \
            .expect("Press <ENTER>.").type("\r").wait_callback()
        for password in (["SECRET"] if role == "validated" else ["A", "B", "C"]):
            caller.expect("carefully: ").type(password + "\r")
        sim = harness.Simulator(c.modemsim, script, folder)
        config = [line for line in CONFIG
                  if not line.startswith(("LOGPATH", "USERDIR", "BADNUMBER"))]
        config += ["LOGPATH " + os.path.join(shared, "rv.log"),
                   "USERDIR " + os.path.join(shared, "phone.db"),
                   "BADNUMBER " + os.path.join(shared, "bad.txt"),
                   "DEVICE rfc2217://127.0.0.1:%d" % sim.start()]
        c.write(os.path.join(folder, "rv.cfg"), CRLF.join(config) + CRLF)
        runs.append((role, name, phone, folder, sim))
    c.started = datetime.datetime.now()
    doors = [subprocess.Popen([c.ringvett], cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=harness.door_env())
             for _, _, _, folder, _ in runs]
    want_code = {"validated": 0, "voice": 10, "wrong": 2}
    for (role, name, _, _, sim), door in zip(runs, doors):
        try:
            code = door.wait(timeout=120)
        except subprocess.TimeoutExpired:
            door.kill()
            code = door.wait()
        c.check(code == want_code[role], "%s (%s) ended with %s" % (name, role, code))
        sim.stop()
    c.ended = datetime.datetime.now()

    # The log: one header block (whichever node created the file), then every node's lines,
    # each whole.
    rows = (c.text("shared/rv.log") or "").split(CRLF)
    head, body = CRLF.join(rows[:5]) + CRLF, CRLF.join(rows[5:])
    diff = harness.stamped_match(LOG_HEADER, head, c.started, c.ended)
    c.check(diff is None, "the log does not start with one header block: %s" % diff)
    c.check(body.endswith(CRLF), "the log's last line is cut: %r" % body[-80:])
    lines = [re.sub("^(.) " + STAMP + " ", r"\1 <stamp> ", line) for line in body.split(CRLF)[:-1]]
    want = []
    for role, name, phone, _, _ in runs:
        dialed = "55501" + phone[-2:]
        if role == "validated":
            want.append("+ <stamp> *RV* - VALIDATED     - %s at %s" % (name, dialed))
        elif role == "wrong":
            want.append("  <stamp> *RV* - NOT VALIDATED - %s at %s" % (name, dialed))
        else:
            want.append("! <stamp> *RV* - ABORTED       - %s at %s" % (name, dialed))
            want.append("  <stamp> *RV* - ERR : Voice Connection - " + phone)
    c.check(sorted(lines) == sorted(want), "the log's lines are\n  %s\nnot\n  %s"
            % ("\n  ".join(lines), "\n  ".join(sorted(want))))

    # The database: its old record first and as it was, then one whole record per validated
    # caller, none lost, none twice.
    db = c.read("shared/phone.db")
    old = FILES["phone.db"]
    c.check(db[:len(old)] == old, "the database's old record changed")
    records = [db[at:at + 60] for at in range(len(old), len(db), 60)]
    want_records = sorted((("%-12s" % ("21755501" + phone[-2:])).encode()
                           + bytes([len(name)]) + name.encode())
                          for role, name, phone, _, _ in runs if role == "validated")
    c.check(len(db) == len(old) + 60 * len(want_records),
            "the database holds %d bytes" % len(db))
    c.check(sorted(r[:13 + len("Caller 00")] for r in records) == want_records,
            "the database's new records are %r" % records)

    # The bad-number file: as it was, then one line per locked-out number.
    bad = c.read("shared/bad.txt")
    c.check(bad.startswith(FILES["bad.txt"]), "the bad-number file's old lines changed")
    added = bad[len(FILES["bad.txt"]):].decode("latin-1").split(CRLF)
    c.check(added[-1] == "", "the bad-number file's last line is cut")
    c.check(sorted(added[:-1]) == sorted(p for r, _, p, _, _ in runs if r == "voice"),
            "the locked-out numbers are %r" % added)


CASES = harness.cases(sigterm_at_menu, sighup_at_menu, sigint_at_menu,
                      ignored_hangup_stays_ignored, sigterm_while_dialing,
                      second_signal_hurries_the_ending, lock_wait_with_signals_blocked,
                      second_signal_in_a_lock_wait, peer_closes_mid_call, several_nodes)


if __name__ == "__main__":
    harness.main(CASES, case_class=Case, needs=lambda name: "modem")
