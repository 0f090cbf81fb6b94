#!/usr/bin/python3
"""The node wrapper of the examples (examples/ringvett-node) as a board calls it: the door run
in the node's folder with the board's standard input, every errorlevel mapped to what the board
does next, the board's SIGTERM passed on to a real door, a whole validated call against
ringvett-modemsim; and the logrotate example on a node's log.

usage: node.py RINGVETT MODEMSIM CASE
"""
import datetime
import os
import shutil
import signal
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import wholerun  # noqa: E402  (the board's files, the caller's script)

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
WRAPPER = os.path.join(SOURCE, "examples", "ringvett-node")
CRLF = "\r\n"

# What the board does after each errorlevel of doc/errorlevels.txt: the wrapper's exit status
# and the word it leaves in ringvett.next.
OUTCOMES = {0: (0, "validated"), 1: (3, "sysop"), 2: (2, "hangup"), 3: (3, "sysop"),
            4: (1, "continue"), 5: (1, "continue"), 6: (3, "sysop"), 7: (1, "continue"),
            8: (2, "hangup"), 9: (2, "hangup"), 10: (2, "hangup"), 11: (1, "continue"),
            12: (1, "continue"), 13: (3, "sysop")}

# A door that tells what it was given: its folder, its words, its standard input and umask.
FAKE_DOOR = """#!/bin/sh
{ pwd; echo "$*"; readlink /proc/self/fd/0; umask; } >seen.txt
exit ${FAKE_LEVEL}
"""


def wrapper(c, *args, env=None, **kw):
    """Starts the wrapper as a board would: its door command line, the node folder as word."""
    return subprocess.Popen(["/bin/sh", WRAPPER, *args], env=env or os.environ.copy(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def mapping(c):
    door = c.path("fake-door")
    c.write("fake-door", FAKE_DOOR)
    os.chmod(door, 0o755)
    node = c.path("node1")
    os.makedirs(node)
    codes = {int(line.split(" ", 1)[0]) for line in
             open(os.path.join(SOURCE, "doc", "errorlevels.txt"), encoding="utf-8")
             if line[:1].isdigit()}
    c.equal(sorted(OUTCOMES), sorted(codes), "the errorlevels of doc/errorlevels.txt")
    r, w = os.pipe()
    pipe = os.readlink("/proc/self/fd/%d" % r)
    # 255: what no errorlevel is, as a door killed by a fault would give.
    for level, (status, word) in sorted(OUTCOMES.items()) + [(255, (3, "sysop"))]:
        env = dict(os.environ, RINGVETT=door, FAKE_LEVEL=str(level))
        p = wrapper(c, node, "node1.cfg", env=env, stdin=r, cwd=c.folder)
        out, err = p.communicate(timeout=30)
        c.check((p.returncode, out, err) == (status, b"", b""),
                "errorlevel %d: exit %r, output %r %r" % (level, p.returncode, out, err))
        with open(os.path.join(node, "ringvett.next")) as f:
            c.equal(f.read(), "%s %d\n" % (word, level), "ringvett.next after %d" % level)
    with open(os.path.join(node, "seen.txt")) as f:
        seen = f.read().splitlines()
    c.equal(seen, [os.path.realpath(node), "node1.cfg", pipe, "0002"], "what the door got")
    os.close(r)
    os.close(w)
    # A bad command line or a folder that is not there: the sysop's, and no door run; only a
    # person's wrong command line gets a word (the usage), a missing folder none.
    for args in ([], [node, "a.cfg", "b"], [c.path("nosuch")]):
        p = wrapper(c, *args, env=dict(os.environ, RINGVETT=door, FAKE_LEVEL="0"),
                    stdin=subprocess.DEVNULL, cwd=c.folder)
        out, err = p.communicate(timeout=30)
        c.check(p.returncode == 3, "%r: exit %d" % (args, p.returncode))
        c.check(out == b"" and (err == b"") == (args == [c.path("nosuch")]),
                "%r: output %r %r" % (args, out, err))
    c.check(not os.path.exists(c.path("seen.txt")), "the door ran outside the node's folder")


def board_node(c, scenario):
    """A node folder for a wholerun scenario, the simulator started for it."""
    for name, data in scenario.files.items():
        c.write(name, data)
    port = c.start_sim(scenario.sim) if scenario.start_sim else harness.free_port()
    c.write("rv.cfg", (CRLF.join(scenario.config) + CRLF).replace("{PORT}", str(port)))


def door_env(c):
    return dict(harness.door_env(), RINGVETT=c.ringvett)


def validated(c):
    # A whole call of the real door through the wrapper: validated, and the board told so.
    scenario = wholerun.Scenario(c.folder)
    wholerun.validated0(scenario)
    board_node(c, scenario)
    p = wrapper(c, c.folder, env=door_env(c), stdin=subprocess.DEVNULL, cwd="/")
    out, err = p.communicate(timeout=150)
    c.check(p.returncode == 0 and err == b"", "exit %d, stderr %r" % (p.returncode, err))
    c.equal(c.text("ringvett.next"), "validated 0\n", "ringvett.next")
    c.check(" - VALIDATED     - " in (c.text("rv.log") or ""), "log: %r" % c.text("rv.log"))
    c.sim_ended()
    # The files the door created carry the group's write bit under the wrapper's umask.
    for name in ("rv.log", "phones.dat"):
        mode = stat.S_IMODE(os.stat(c.path(name)).st_mode)
        c.check(mode == 0o664, "%s: mode %o, expected 664" % (name, mode))


def terminated(c):
    # The board ends the door (SIGTERM to the wrapper it started) while the caller sits at the
    # menu: the door logs it and ends with 9, and the board hears "hangup".
    scenario = wholerun.Scenario(c.folder)
    scenario.sim.caller.expect("<1,2,A,E>: ")
    board_node(c, scenario)
    p = wrapper(c, c.folder, env=door_env(c), stdin=subprocess.DEVNULL, cwd="/")
    screen = harness.Screen(p.stdout)
    screen.wait_for("<1,2,A,E>: ", timeout=30)
    time.sleep(0.3)
    p.send_signal(signal.SIGTERM)
    try:
        rc = p.wait(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        raise AssertionError("the wrapper did not end after SIGTERM")
    c.equal(rc, 2, "the wrapper's exit status")
    c.equal(c.text("ringvett.next"), "hangup 9\n", "ringvett.next")
    log = c.text("rv.log") or ""
    c.check("Terminated by signal" in log and "SIGTERM" in log, "log: %r" % log)
    c.sim_ended()


def logrotate(c):
    # The logrotate example on a node's log between two runs of the door: the old log renamed
    # and kept, the next entry in a new log with its header, nothing lost.
    program = shutil.which("logrotate") or "/usr/sbin/logrotate"
    if not os.path.exists(program):
        print("skipped: logrotate is not installed")
        shutil.rmtree(c.folder, ignore_errors=True)
        sys.exit(77)
    scenario = wholerun.Scenario(c.folder)
    wholerun.noneremote6(scenario)  # a quick run that logs one entry
    board_node(c, scenario)
    for run in (1, 2):
        start = datetime.datetime.now()
        p = wrapper(c, c.folder, env=door_env(c), stdin=subprocess.DEVNULL, cwd="/")
        p.communicate(timeout=60)
        c.equal(p.returncode, 3, "run %d: the wrapper's exit status" % run)
        # Each run's log: the header and the run's one entry, stamped within the run.
        diff = harness.stamped_match(scenario.log, c.text("rv.log") or "", start,
                                     datetime.datetime.now())
        c.check(diff is None, "run %d: rv.log: %s" % (run, diff))
        if run == 1:
            first = c.read("rv.log")
            example = open(os.path.join(SOURCE, "examples", "logrotate.d", "ringvett")).read()
            c.check("/srv/bbs/node*/rv.log {" in example and "copytruncate" not in
                    example.split("{", 1)[1], "the example: %r" % example)
            # This node's log instead of the example's; root's own folder needs no su.
            conf = example.replace("/srv/bbs/node*/rv.log", c.path("rv.log"))
            conf = conf.replace("su root bbs", "su root root")
            c.write("logrotate.conf", conf)
            os.chmod(c.folder, 0o755)
            r = subprocess.run([program, "-f", "-s", c.path("logrotate.state"),
                                c.path("logrotate.conf")], capture_output=True, text=True)
            c.check(r.returncode == 0, "logrotate: %d %s" % (r.returncode, r.stderr))
            c.check(not os.path.exists(c.path("rv.log")), "rv.log still there after rotation")
            c.equal(c.read("rv.log.1"), first, "the rotated log")
    c.equal(c.read("rv.log.1"), first, "the rotated log after the next run")


if __name__ == "__main__":
    harness.main(harness.cases(mapping, validated, terminated, logrotate),
                 needs=lambda name: "modem" if name in ("validated", "terminated") else "")
