#!/usr/bin/python3
"""The sysop's rehearsal: ringvett-modemsim --caller on a terminal of its own, where a person
(here this script) plays the caller, against the real door.

usage: rehearsal.py RINGVETT MODEMSIM CASE     (CASE: validated0 or hangup9)
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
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
                    raise RuntimeError("the caller's terminal never showed %r; it shows %r"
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


def run(ringvett, simulator, case):
    folder = tempfile.mkdtemp(prefix="rv_rehearsal_")
    failures = []
    caller = CallerTerminal(simulator, folder)
    try:
        for name, data in list(wholerun.GOODBYES.items()) + [("exitinfo.bbs", wholerun.exitinfo())]:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        port = caller.port()
        config = "".join(line.replace("{PORT}", str(port)) + "\r\n"
                         for line in wholerun.base_config())
        with open(os.path.join(folder, "rv.cfg"), "w", newline="") as f:
            f.write(config)
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        door = subprocess.Popen([ringvett], cwd=folder, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        want, entry = (0, " - VALIDATED     - John Doe at 5550101") if case == "validated0" \
            else (9, " - LOST CARRIER  - John Doe")
        try:
            if case == "validated0":
                caller.answer("<1,2,A,E>: ", "1\r")
                caller.answer("? <Y/N>", "n\r")
                caller.answer("Press <ENTER>.", "\r")
                caller.wait_for("[ringvett-modemsim: the line is hung up]")
                caller.wait_for("[ringvett-modemsim: the door calls back; you have answered]")
                caller.wait_for("Hello " + wholerun.NAME + "...")
                caller.answer("Please enter your password carefully: ", "secret\r")
                caller.wait_for(wholerun.shown_file("valid.txt").split("\r\n")[0])
            else:
                caller.wait_for("<1,2,A,E>: ")
                time.sleep(0.3)
                os.write(caller.master, b"\x1d")  # Ctrl-]: the receiver goes down
                caller.wait_for("[ringvett-modemsim: the line is hung up]")
            caller.wait_for("[ringvett-modemsim: the door has closed the port]")
        except RuntimeError as e:
            failures.append(str(e))
        try:
            rc = door.wait(timeout=60)
        except subprocess.TimeoutExpired:
            door.kill()
            rc = door.wait()
        if rc != want:
            failures.append("errorlevel %s, expected %d" % (rc, want))
        log_path = os.path.join(folder, "rv.log")
        log = open(log_path, "rb").read().decode("latin-1") if os.path.exists(log_path) else ""
        if entry not in log:
            failures.append("the log lacks %r: %r" % (entry, log))
    finally:
        caller.close()
        if failures:
            print("scratch folder kept:", folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    return failures


def main():
    ringvett, simulator, case = sys.argv[1:4]
    failures = run(os.path.abspath(ringvett), os.path.abspath(simulator), case)
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("ok:", case)


if __name__ == "__main__":
    main()
