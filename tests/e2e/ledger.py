#!/usr/bin/env python3
"""Runs the real ringvett against ringvett-modemsim on the numbers it rings and the verdicts it
keeps: one line reached two ways is one number; nodes racing for a dial limit dial once; six
nodes verifying at once on a big database all validate; a long attempts file still counts; a validated caller who falls silent stays validated; doors killed
at random instants never leave a raise without its record; a full file system raises nothing.
Prints what each case found.

usage: ledger.py RINGVETT MODEMSIM FULL_DISK_LIBRARY CASE
"""
import datetime
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import CRLF, LOG_HEADER, aborted, entry  # noqa: E402

SECURITY_AT = harness.WORDS["security"]

# A node of the board, as the door's own tests keep one: the callback without pauses to spare.
CONFIG = ["SYSOPNAME Jane Sysop", "LOGPATH rv.log", "USERTIMEOUT 20", "MODEMTIMEOUT 10",
          "MAXATTEMPTS 1", "WAITTIME 0", "DIALPREFIX ATDT", "AREACODE 217",
          "QUICKPHONE DATAPHONE", "YOURCITYST Springfield, IL", "VALIDGOODBYE valid.txt",
          "INVALIDGOODBYE invalid.txt", "SECLEVEL 50"]


def exitinfo(name="John Doe", phone="217-555-0101", level=10):
    return harness.exitinfo(baud=2400, password="SECRET", name=name, city="Springfield, IL",
                            data_phone=phone, home_phone="217-555-0102", security=level)


def node(c, folder, script, *lines, info=None, sim_folder=None):
    """A node's folder (made if need be) with its configuration, EXITINFO.BBS and goodbye
    files, and its simulator playing `script` (its files in `sim_folder`, else the node's),
    started: the simulator."""
    os.makedirs(folder, exist_ok=True)
    sim = harness.Simulator(c.modemsim, script, sim_folder or folder)
    config = CONFIG + ["DEVICE rfc2217://127.0.0.1:%d" % sim.start()] + list(lines)
    c.write(os.path.join(folder, "rv.cfg"), CRLF.join(config) + CRLF)
    c.write(os.path.join(folder, "exitinfo.bbs"), info or exitinfo())
    c.write(os.path.join(folder, "valid.txt"), "Welcome aboard." + CRLF)
    c.write(os.path.join(folder, "invalid.txt"), "Sorry." + CRLF)
    return sim


def answering(password="SECRET\r", hit_any_key=None):
    """The caller's part: the data phone, no long distance, Enter, the callback answered, the
    password; then `hit_any_key` at "Hit Any Key..." (None: nothing more)."""
    script = harness.Script()
    script.dial_connect(1)
    caller = script.caller.expect("<1,A,E>: ").type("1\r").expect("<Y/N>").type("N\r") \
        .expect("Press <ENTER>.").type("\r").wait_callback() \
        .expect("carefully: ").type(password)
    if hit_any_key is not None:
        caller.expect("Hit Any Key...").type(hit_any_key)
    return script


def choosing():
    """A caller who chooses the data phone and is refused before any dial."""
    script = harness.Script()
    script.caller.expect("<1,A,E>: ").type("1\r")
    return script


def start(c, folder, env=None, stdout=subprocess.DEVNULL):
    return subprocess.Popen([c.ringvett], cwd=folder, stdin=subprocess.DEVNULL, stdout=stdout,
                            stderr=subprocess.DEVNULL, env=env or harness.door_env())


def run(c, folder, sim, env=None, timeout=90):
    """One door in its node's folder: its exit status and its simulator's transcript."""
    rc = start(c, folder, env).wait(timeout=timeout)
    sim.stop()
    return rc, sim.transcript()


def file_of(folder, name):
    path = os.path.join(folder, name)
    return open(path, "rb").read() if os.path.exists(path) else b""


def entries(folder):
    """The door's entries in the node's log."""
    return [l for l in file_of(folder, "rv.log").decode("latin-1").split(CRLF) if "*RV*" in l]


def dupe_by_key(c):
    """One line reached as 217-555-0101 and as 555-0101 (AREACODE 217) is one number: the
    second account that names it is refused as a duplicate."""
    first, second = c.path("first"), c.path("second")
    shared = c.path("phones.dat")
    rc, _ = run(c, first, node(c, first, answering(), "USERDIR " + shared))
    c.check(rc == 0, "the first account: errorlevel %d" % rc)
    db = c.read("phones.dat") or b""
    c.check(db[:12] == b"2175550101  ", "the record holds %r" % db[:12])
    sim = node(c, second, choosing(), "USERDIR " + shared, info=exitinfo("Ann Other", "555-0101"))
    rc, line = run(c, second, sim)
    log = entries(second)
    print("the second account, at 555-0101: errorlevel %d; its log:\n  %s"
          % (rc, "\n  ".join(log)))
    c.check(rc == 4, "the second account: errorlevel %d" % rc)
    c.check(any(" - PHONE DUPE    - Ann Other at 555-0101" in l for l in log), "no PHONE DUPE")
    c.check("This Phone Number is already in use." in line.caller, "the caller was not told")
    c.check(line.dials() == [], "dialled %r" % line.dials())


def race4(c):
    """Four nodes ring one number at once under DIALLIMIT 1: exactly one of them dials."""
    shared = c.path("shared")
    os.makedirs(shared)
    folders = [c.path("node%d" % i) for i in range(4)]
    sims = []
    for folder in folders:
        script = harness.Script()
        script.dial_no_answer(1)
        script.caller.expect("<1,A,E>: ").type("1\r").expect("<Y/N>").type("N\r") \
            .expect("Press <ENTER>.").type("\r")
        sims.append(node(c, folder, script, "USERDIR " + os.path.join(shared, "phones.dat"),
                         "DIALLIMIT 1 24"))
    doors = [start(c, folder) for folder in folders]
    codes = [door.wait(timeout=90) for door in doors]
    dialled = []
    for sim in sims:
        sim.stop()
        dialled.append(len(sim.transcript().dials()))
    attempts = file_of(shared, "rvdials.txt").decode("latin-1")
    print("errorlevels %r, dials %r; rvdials.txt: %r" % (codes, dialled, attempts))
    c.check(sum(dialled) == 1, "%d dials in all" % sum(dialled))
    c.check(sorted(codes) == [2, 11, 11, 11], "errorlevels %r" % codes)
    c.check(attempts.count(" D 2175550101 #0 John Doe\r\n") == 1, "attempts %r" % attempts)
    for folder, code in zip(folders, codes):
        log = file_of(folder, "rv.log").decode("latin-1")
        if code == 11:
            c.check(" - ERR : Dial Limit Reached - 2175550101" + CRLF in log, "log %r" % log)


def members(count):
    """A database of `count` records of other members: ten-digit numbers of area codes 300 to
    999, none of them a caller's below, kept as the door keeps them or typed as older doors kept
    them (every third)."""
    rest = harness.phone_record("", "Other Member", "01-02-26", 9)[12:]
    return b"".join(
        (b"(%03d) %03d-%02d" % (300 + i % 700, 200 + i // 700 % 800, i % 100) if i % 3 == 0
         else b"%03d%03d%04d  " % (300 + i % 700, 200 + i // 700 % 800, i // 7 % 10000)) + rest
        for i in range(count))


def six_on_a_big_database(c):
    """Six nodes verify six callers by callback at once, on a database of 300,000 records of
    other members, with NUMBERREGION: the searches pass over the records that cannot be the
    number without asking the number library, and each verdict waits its turn at the lock. All
    six validated, one dial each, every run over within 75 s of its start."""
    shared = c.path("shared")
    os.makedirs(shared)
    db = os.path.join(shared, "phones.dat")
    began = time.monotonic()
    records = members(300000)
    c.write(db, records)
    made = time.monotonic() - began
    folders, sims = [c.path("node%d" % i) for i in range(6)], []
    for i, folder in enumerate(folders):
        sims.append(node(c, folder, answering(), "USERDIR " + db, "NUMBERREGION US",
                         info=exitinfo("Caller %d" % i, "217-555-01%02d" % i)))
    began = time.monotonic()
    doors = [start(c, folder) for folder in folders]
    codes, took = [None] * 6, [None] * 6
    while None in codes and time.monotonic() - began < 120:
        for i, door in enumerate(doors):
            if codes[i] is None and door.poll() is not None:
                codes[i], took[i] = door.returncode, time.monotonic() - began
        time.sleep(0.05)
    for i, door in enumerate(doors):
        if codes[i] is None:
            door.kill()
            codes[i], took[i] = door.wait(), time.monotonic() - began
    dialled = []
    for sim in sims:
        sim.stop()
        dialled.append(len(sim.transcript().dials()))
    after = file_of(shared, "phones.dat")
    added = {after[i:i + 12] for i in range(len(records), len(after), 60)}
    print("300,000 records made in %.2f s; errorlevels %r, dials %r, runs over after %s s"
          % (made, codes, dialled, ", ".join("%.1f" % t for t in took)))
    c.check(codes == [0] * 6, "errorlevels %r" % codes)
    c.check(dialled == [1] * 6, "dials %r" % dialled)
    c.check(max(took) < 75, "the last run was over %.1f s after the start" % max(took))
    c.check(after[:len(records)] == records and len(after) == len(records) + 6 * 60,
            "the database is %d bytes, not its old records and six more" % len(after))
    c.check(added == {b"21755501%02d  " % i for i in range(6)}, "the records added: %r" % added)


def refuses_by(c, folder, attempts, minimum, what):
    """The node run on `attempts` as its attempts file, at least `minimum` bytes long: the
    number's dial in it is counted, and the number refused without a dial."""
    c.write(os.path.join(folder, "rvdials.txt"), attempts)
    size = os.path.getsize(os.path.join(folder, "rvdials.txt"))
    sim = node(c, folder, choosing(), "USERDIR phones.dat", "DIALLIMIT 1 24")
    began = time.monotonic()
    rc, line = run(c, folder, sim)
    print("%s, %d bytes: errorlevel %d in %.2f s" % (what, size, rc, time.monotonic() - began))
    c.check(size >= minimum, "the file is only %d bytes" % size)
    c.check(rc == 11, "errorlevel %d" % rc)
    c.check("called back too often" in line.caller, "the caller got %r" % line.caller[-200:])
    c.check(line.dials() == [], "dialled %r" % line.dials())


def long_attempts(c):
    """An attempts file of 2 MiB, older lines of other numbers at its head and the number's own
    dial at its end: the door counts from the end and refuses the number."""
    folder = c.path("node")
    os.makedirs(folder)
    line = "2026-%02d-01T00:00:00Z D 3125550%03d Old Caller\r\n"
    stale = "".join(line % (1 + i % 9, i % 1000) for i in range((2 << 20) // 40 + 1))
    now = datetime.datetime.now(datetime.timezone.utc)
    recent = now.strftime("%Y-%m-%dT%H:%M:%SZ") + " D 2175550101 John Doe\r\n"
    refuses_by(c, folder, stale + recent, 2 << 20, "an attempts file, the number's dial at its end")


def window_behind(c):
    """The number's dial two hours ago, behind it 5 MiB of other numbers' dials of the last
    hour: the door reads the whole window back, counts the dial and refuses the number."""
    folder = c.path("node")
    os.makedirs(folder)
    now = datetime.datetime.now(datetime.timezone.utc)
    stamp = lambda hours: (now - datetime.timedelta(hours=hours)).strftime("%Y-%m-%dT%H:%M:%SZ")
    others = "".join("%s D 3125550%03d #%d Other Caller\r\n" % (stamp(1), i % 1000, i % 500)
                     for i in range((5 << 20) // 45 + 1))
    own = stamp(2) + " D 2175550101 #0 John Doe\r\n"
    refuses_by(c, folder, own + others, 5 << 20, "the number's dial behind the last hour's lines")


def silent_hitanykey(c):
    """A caller validated who then falls silent at "Hit Any Key...": the verdict stands, with
    the access raised, the number recorded and one VALIDATED entry."""
    folder = c.path("node")
    sim = node(c, folder, answering(), "USERDIR phones.dat", "HITANYKEY YES", "USERTIMEOUT 3")
    before = exitinfo()
    rc, line = run(c, folder, sim)
    after = file_of(folder, "exitinfo.bbs")
    db = file_of(folder, "phones.dat")
    log = entries(folder)
    level = struct.unpack_from("<H", after, SECURITY_AT)[0]
    print("errorlevel %d; security level %d (was 10); record %r; log %r"
          % (rc, level, db[:21], log))
    c.check(rc == 0, "errorlevel %d" % rc)
    c.check(line.caller.rstrip().endswith("Hit Any Key..."),
            "the caller got %r" % line.caller[-100:])
    c.check(level == 50 and after != before, "the access was not raised")
    c.check(db[:12] == b"2175550101  ", "the record holds %r" % db)
    c.check(len(log) == 1 and " - VALIDATED     - John Doe at 5550101" in log[0],
            "the log holds %r" % log)


def kill_verdict(c):
    """Doors of several nodes sharing one database, killed (SIGKILL) at random instants: no run
    may leave its EXITINFO.BBS raised without its number's record, and every EXITINFO.BBS is the
    old record or the new one. A first round, not killed, finds how long after the password
    prompt the verdict is written; in the later ones half the kills fall within 25 ms of that
    instant and half anywhere in the seconds around it."""
    shared = c.path("shared")
    os.makedirs(shared)
    nodes, rounds = 16, 6
    rng = random.Random(21)
    kills = raised = recorded_only = untouched = torn = raised_without_record = 0
    verdict_at = None  # seconds from the prompt on the screen to the raise, from round 0

    def kill(door, screen, delay, prompted):
        try:
            screen.wait_for("carefully:", timeout=60)
        except AssertionError:
            return
        prompted.append(time.time())
        if delay is None:
            return
        time.sleep(delay)
        if door.poll() is None:
            door.send_signal(signal.SIGKILL)

    for r in range(rounds):
        runs = []
        for n in range(nodes):
            folder = c.path("r%d_n%02d" % (r, n))
            phone = "217-555-%04d" % (r * 100 + n)
            sim = node(c, folder, answering(), "USERDIR " + os.path.join(shared, "phones.dat"),
                       info=exitinfo("Caller %d %d" % (r, n), phone))
            runs.append((folder, phone, sim))
        doors = [start(c, f, stdout=subprocess.PIPE) for f, _, _ in runs]
        screens = [harness.Screen(d.stdout) for d in doors]
        killers, prompted = [], [[] for _ in doors]
        for i, (door, screen) in enumerate(zip(doors, screens)):
            if verdict_at is None:
                delay = None
            elif i % 2:
                delay = max(0, verdict_at + rng.uniform(-0.015, 0.01))
            else:
                delay = rng.uniform(0.2, 3.5)
            killers.append(threading.Thread(target=kill,
                                            args=(door, screen, delay, prompted[i])))
            killers[-1].start()
        for door, screen, killer in zip(doors, screens, killers):
            kills += door.wait(timeout=60) == -signal.SIGKILL
            killer.join()
            screen.finish()
        db = file_of(shared, "phones.dat")
        numbers = {db[i:i + 12] for i in range(0, len(db) - len(db) % 60, 60)}
        offsets = []
        for (folder, phone, sim), seen in zip(runs, prompted):
            sim.stop(grace=0)
            now = file_of(folder, "exitinfo.bbs")
            recorded = harness.digits(phone).encode().ljust(12) in numbers
            level = struct.unpack_from("<H", now, SECURITY_AT)[0] if len(now) == 644 else None
            if level not in (10, 50):
                torn += 1
            elif level == 50:
                raised += 1
                raised_without_record += not recorded
                if seen:
                    offsets.append(os.stat(os.path.join(folder, "exitinfo.bbs")).st_mtime
                                   - seen[0])
            elif recorded:
                recorded_only += 1
            else:
                untouched += 1
        c.check(len(db) % 60 == 0, "round %d: the database is %d bytes" % (r, len(db)))
        if verdict_at is None:
            c.check(len(offsets) == nodes, "round 0: %d of %d raised" % (len(offsets), nodes))
            verdict_at = sorted(offsets)[len(offsets) // 2]
            print("round 0, no kills: the verdict written %.3f s after the prompt (median of %d)"
                  % (verdict_at, len(offsets)))
    print("%d runs, %d killed; EXITINFO.BBS raised with its record: %d, recorded and not raised:"
          " %d, neither: %d; raised without a record: %d; neither old nor new: %d"
          % (nodes * rounds, kills, raised - raised_without_record, recorded_only, untouched,
             raised_without_record, torn))
    c.check(kills >= nodes * (rounds - 1) // 2, "only %d kills" % kills)
    c.check(raised_without_record == 0, "%d raises without their record" % raised_without_record)
    c.check(torn == 0, "%d EXITINFO.BBS neither old nor new" % torn)


def mount_tiny(folder):
    """A file system of 64 KiB on `folder`; False where this machine lets nobody mount one."""
    return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def fill(folder):
    """Fills the file system of `folder` to its last block."""
    fd = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT)
    try:
        while True:
            os.write(fd, b"\0" * 512)
    except OSError:
        os.close(fd)


def full_disk(c):
    """The node's folder on a full file system, its log and attempts file with room left in
    their last blocks and the database none: the number's record cannot be written whole, so
    nothing is raised, the part written is cut back and the run ends with errorlevel 1. Run on
    a filled tmpfs where this machine can mount one, and with the preloaded library that makes
    a folder full."""
    # 68 whole records end 16 bytes short of a block: the next one needs a block more.
    records = b"".join(harness.phone_record("31255501%02d" % (i % 100), "Someone", "01-02-26", i)
                       for i in range(68))
    old_dial = "2026-01-02T03:04:05Z D 3125550100 Someone\r\n"
    for way in ("tmpfs", "preload"):
        folder = c.path(way)
        os.makedirs(folder)
        os.makedirs(c.path(way + ".sim"))
        sim = node(c, folder, answering(), "USERDIR phones.dat", sim_folder=c.path(way + ".sim"))
        c.write(os.path.join(folder, "phones.dat"), records)
        c.write(os.path.join(folder, "rv.log"), "# the node's log" + CRLF)
        c.write(os.path.join(folder, "rvdials.txt"), old_dial)
        env = None
        if way == "tmpfs":
            # The files are copied onto the mounted file system, which then is filled.
            hold = c.path("tmpfs.files")
            shutil.copytree(folder, hold)
            if not mount_tiny(folder):
                print("tmpfs: this machine mounts none, skipped")
                sim.stop(grace=0)
                continue
            for name in os.listdir(hold):
                shutil.copy(os.path.join(hold, name), folder)
            fill(folder)
        else:
            env = dict(harness.door_env(), LD_PRELOAD=c.full_disk_library,
                       RV_FULL_DISK=os.path.join(os.path.realpath(folder), ""))
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                         "verify_asan_link_order=0"]))
        try:
            before = file_of(folder, "exitinfo.bbs")
            door = start(c, folder, env, stdout=subprocess.PIPE)
            screen = harness.Screen(door.stdout)
            rc = door.wait(timeout=90)
            screen.finish()
            sim.stop()
            line = sim.transcript()
            after = file_of(folder, "exitinfo.bbs")
            db = file_of(folder, "phones.dat")
            log = entries(folder)
            dials = file_of(folder, "rvdials.txt").decode("latin-1")
        finally:
            if way == "tmpfs":
                subprocess.run(["umount", "-l", folder])
        print("%s: errorlevel %d; dials %r; database %d bytes (was %d); EXITINFO.BBS %s;"
              " attempts %r; log %r; the caller's last text %r"
              % (way, rc, line.dials(), len(db), len(records),
                 "unchanged" if after == before else "CHANGED", dials, log, line.caller[-50:]))
        c.check(rc == 1, "%s: errorlevel %d" % (way, rc))
        c.check(len(line.dials()) == 1, "%s: dials %r" % (way, line.dials()))
        c.check(db == records, "%s: the database is %d bytes, not the old %d"
                % (way, len(db), len(records)))
        c.check(after == before, "%s: EXITINFO.BBS changed" % way)
        c.check("Welcome aboard." not in line.caller, "%s: the caller was welcomed" % way)
        c.check(any("ERR : " in l and "phones.dat" in l for l in log),
                "%s: no ERR entry naming the database: %r" % (way, log))


class Case(harness.Case):
    def __init__(self, folder, ringvett, modemsim, full_disk_library):
        super().__init__(folder, ringvett, modemsim)
        self.full_disk_library = full_disk_library


if __name__ == "__main__":
    harness.main(harness.cases(dupe_by_key, race4, six_on_a_big_database, long_attempts,
                               window_behind, silent_hitanykey, kill_verdict, full_disk),
                 case_class=Case,
                 needs=lambda name: "modem numbers whole" if name == "six_on_a_big_database"
                 else "modem whole",
                 programs_named=("RINGVETT", "MODEMSIM", "FULL_DISK_LIBRARY"))
