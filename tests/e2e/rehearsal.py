#!/usr/bin/python3
"""The sysop's rehearsal: ringvett-modemsim --caller on a terminal of its own, where a person
(here this script) plays the caller, against the real door; and the README's rehearsal of the
folder tools/ringvett-modemsim/demo, as written there.

usage: rehearsal.py RINGVETT MODEMSIM CASE     (CASE: validated0, hangup9 or folder0)
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import wholerun  # noqa: E402  (the board's files)


class CallerTerminal:
    """The simulator's terminal, as the person at it sees and types."""

    def __init__(self, simulator, folder):
        self.master, slave = pty.openpty()
        self.proc = subprocess.Popen([simulator, "--caller", "--once", "--port", "0"],
                                     cwd=folder, stdin=slave, stdout=slave,
                                     stderr=subprocess.DEVNULL, close_fds=True)
        os.close(slave)
        self.seen = b""
        self.mark = 0

    def read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            self.seen += os.read(self.master, 4096)
        except OSError:  # the simulator has ended
            return False
        return True

    def wait_for(self, text, timeout=30):
        """Waits until the terminal shows `text` after the previous match."""
        want = text.encode("latin-1")
        deadline = time.monotonic() + timeout
        while want not in self.seen[self.mark:]:
            if time.monotonic() > deadline or not self.read(deadline - time.monotonic()):
                if want not in self.seen[self.mark:]:
                    raise AssertionError("the caller's terminal never showed %r; it shows %r"
                                       % (text, self.seen[-400:]))
        self.mark = self.seen.index(want, self.mark) + len(want)

    def port(self):
        self.wait_for("\n", timeout=10)
        return int(self.seen.split(b"\n", 1)[0])

    def answer(self, prompt, keys):
        """A person reads the prompt, then types (the door drops keys sent before it asks)."""
        self.wait_for(prompt)
        time.sleep(0.4)
        for ch in keys:
            os.write(self.master, ch.encode("latin-1"))
            time.sleep(0.05)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait(timeout=10)
        os.close(self.master)


class Case(harness.Case):
    caller = None

    def start(self):
        """The caller's terminal, then the door against its simulator, on the board of the
        whole runs."""
        self.caller = CallerTerminal(self.modemsim, self.folder)
        for name, data in list(wholerun.GOODBYES.items()) + [("exitinfo.bbs", wholerun.exitinfo())]:
            self.write(name, data)
        port = self.caller.port()
        self.write("rv.cfg", "".join(line.replace("{PORT}", str(port)) + "\r\n"
                                     for line in wholerun.base_config()))
        self.start_door()

    def ends(self, errorlevel, entry):
        """The door ends with `errorlevel`, its log holding `entry`."""
        rc = self.end_door(timeout=60)
        self.check(rc == errorlevel, "errorlevel %s, expected %d" % (rc, errorlevel))
        log = self.text("rv.log") or ""
        self.check(entry in log, "the log lacks %r: %r" % (entry, log))

    def close(self):
        if self.caller is not None:
            self.caller.close()
        super().close()


def validated0(c):
    c.start()
    c.caller.answer("<1,2,A,E>: ", "1\r")
    c.caller.answer("? <Y/N>", "n\r")
    c.caller.answer("Press <ENTER>.", "\r")
    c.caller.wait_for("[ringvett-modemsim: the line is hung up]")
    c.caller.wait_for("[ringvett-modemsim: the door calls back; you have answered]")
    c.caller.wait_for("Hello " + wholerun.NAME + "...")
    c.caller.answer("Please enter your password carefully: ", "secret\r")
    c.caller.wait_for(wholerun.shown_file("valid.txt").split("\r\n")[0])
    c.caller.wait_for("[ringvett-modemsim: the door has closed the port]")
    c.ends(0, " - VALIDATED     - John Doe at 5550101")


def hangup9(c):
    c.start()
    c.caller.wait_for("<1,2,A,E>: ")
    time.sleep(0.3)
    os.write(c.caller.master, b"\x1d")  # Ctrl-]: the receiver goes down
    c.caller.wait_for("[ringvett-modemsim: the line is hung up]")
    c.caller.wait_for("[ringvett-modemsim: the door has closed the port]")
    c.ends(9, " - LOST CARRIER  - John Doe")


def folder0(c):
    # The README's steps: the folder copied, its EXITINFO.BBS made, the simulator on its script.
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                          "ringvett-modemsim", "demo")
    shutil.copytree(source, c.folder, dirs_exist_ok=True)
    subprocess.run([sys.executable, "make_exitinfo.py"], cwd=c.folder, check=True)
    port = c.start_sim(c.text("callback.txt"))
    # Only the port differs from the README's, so that tests can run side by side.
    config = c.text("rv.cfg")
    c.check("DEVICE rfc2217://127.0.0.1:2217\r\n" in config, "rv.cfg: %r" % config)
    c.write("rv.cfg", config.replace(":2217\r\n", ":%d\r\n" % port))
    rc = c.run_door(timeout=90)
    c.check(rc == 0, "errorlevel %d, expected 0" % rc)
    log = c.text("rv.log") or ""
    c.check(" - VALIDATED     - John Doe at 5550101\r\n" in log, "the log: %r" % log)
    caller = c.sim_ended().caller
    c.check("call you from Springfield, IL? <Y/N>" in caller,
            "the caller was not asked from the board's city: %r" % caller[-2000:])


if __name__ == "__main__":
    harness.main(harness.cases(validated0, hangup9, folder0), case_class=Case,
                 needs=lambda name: "modem whole")
