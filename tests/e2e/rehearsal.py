#!/usr/bin/python3
"""The sysop's rehearsal: ringvett-modemsim --caller on a terminal of its own, where a person
(here this script) plays the caller, against the real door; and the README's rehearsal of the
examples examples/rehearsal and examples/sms-node, as written there, with the installed
programs only.

usage: rehearsal.py RINGVETT MODEMSIM RINGVETT_EXITINFO CASE
  (CASE: validated0, hangup9, folder0 or smsfolder0)
"""
import os
import pty
import select
import shlex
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

    def __init__(self, folder, ringvett, modemsim, exitinfo):
        super().__init__(folder, ringvett, modemsim)
        self.exitinfo = exitinfo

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


README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
INSTALLED = ("ringvett", "ringvett-modemsim", "ringvett-exitinfo")


def readme_rehearsal(heading="## Rehearsing without a phone line"):
    """The README's rehearsal, as written there: the commands of the first example under
    `heading`, each a list of words (a line that ends in a backslash goes on in the next)."""
    text = open(README, encoding="utf-8").read()
    level = heading.split(" ", 1)[0]
    section = text.split("\n%s\n" % heading, 1)[1].split("\n%s " % level, 1)[0]
    block = section.split("\n\n    ", 1)[1].split("\n\n", 1)[0]
    lines = ("    " + block).replace("\\\n", " ").splitlines()
    return [list(shlex.shlex(line, posix=True, punctuation_chars=True)) for line in lines]


def installed_steps(c, example, heading="## Rehearsing without a phone line"):
    """The README's rehearsal of `example` under `heading`: its first step, the example copied
    from where the package installs it, done here from the checkout; its EXITINFO.BBS made as
    it says. Returns the steps after the copy (make, simulator, door, show) and a runner that
    runs a step's installed program, here the build's."""
    copy, make, sim, door, show = readme_rehearsal(heading)
    for words in (make, sim, door, show):
        c.check(words[0] in INSTALLED, "the README runs %r, not an installed program" % words[0])
    c.equal(copy[:3], ["cp", "-r", "/usr/share/doc/ringvett/examples/" + example], "the copy")
    shutil.copytree(os.path.join(os.path.dirname(README), "examples", example), c.folder,
                    dirs_exist_ok=True)
    programs = {"ringvett": c.ringvett, "ringvett-modemsim": c.modemsim,
                "ringvett-exitinfo": c.exitinfo}

    def run(words):
        return subprocess.run([programs[words[0]], *words[1:]], cwd=c.folder,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=30)

    p = run(make)
    c.check(p.returncode == 0 and p.stderr == "", "%r: %d %r" % (make, p.returncode, p.stderr))
    return (make, sim, door, show), run


def folder0(c):
    # The README's steps with the installed programs only: the example copied, its
    # EXITINFO.BBS made by ringvett-exitinfo, the simulator on its script, the door, the record.
    (make, sim, door, show), run = installed_steps(c, "rehearsal")
    # Only the port differs from the README's, so that tests can run side by side (and the
    # transcript's name, which the harness reads).
    c.equal((sim[0], sim[-1]), ("ringvett-modemsim", "&"), "the simulator's line")
    port = c.start_sim(c.text("callback.txt"))
    c.check(sim[1:-1] == ["--transcript", "line.txt", "callback.txt"], "simulator: %r" % sim)
    config = c.text("rv.cfg")
    c.check("DEVICE rfc2217://127.0.0.1:2217\r\n" in config, "rv.cfg: %r" % config)
    c.write("rv.cfg", config.replace(":2217\r\n", ":%d\r\n" % port))
    c.equal(door[:2], ["ringvett", ";"], "the door's line")
    rc = c.run_door(timeout=90)
    c.check(rc == 0, "errorlevel %d, expected 0" % rc)
    log = c.text("rv.log") or ""
    c.check(" - VALIDATED     - John Doe at 5550101\r\n" in log, "the log: %r" % log)
    caller = c.sim_ended().caller
    c.check("call you from Springfield, IL? <Y/N>" in caller,
            "the caller was not asked from the board's city: %r" % caller[-2000:])
    # What the README says show prints afterwards: the access the example's rv.cfg gives.
    p = run(show)
    for line in ("SecurityLevel     20\n", "UserTimeLimit     60\n", "UserName          "
                 "\"John Doe\"\n", "BaudRate          2400\n"):
        c.check(line in p.stdout, "%r lacks %r: %r" % (show, line, p.stdout))
    c.check("--security 10" in " ".join(make) and "--timelimit 30" in " ".join(make),
            "the README's record does not start below the example's access: %r" % make)


def smsfolder0(c):
    # The README's rehearsal of the text-message node, installed programs only: the caller on
    # the modem line asks for the code by text message and types it from the message.
    (make, sim, door, show), run = installed_steps(c, "sms-node",
                                                   "### Rehearsing a text-message node")
    c.equal(sim, ["ringvett-modemsim", "--gsm-port", "2218", "--transcript", "line.txt",
                  "text.txt", "&"], "the simulator's line")
    # Only the ports differ from the README's, so that tests can run side by side.
    port = c.start_sim(c.text("text.txt"), gsm=True)
    config = c.text("rv.cfg")
    for line in ("DEVICE rfc2217://127.0.0.1:2217\r\n", "SMSDEVICE rfc2217://127.0.0.1:2218\r\n"):
        c.check(line in config, "rv.cfg lacks %r" % line)
    c.write("rv.cfg", config.replace(":2217\r\n", ":%d\r\n" % port)
            .replace(":2218\r\n", ":%d\r\n" % c.sim.gsm_port))
    c.equal(door[:2], ["ringvett", ";"], "the door's line")
    rc = c.run_door(timeout=90)
    c.check(rc == 0, "errorlevel %d, expected 0" % rc)
    log = c.text("rv.log") or ""
    c.check(" - VALIDATED     - John Doe at +12175550101\r\n" in log, "the log: %r" % log)
    kinds = [line.split()[1] for line in (c.text("rvdials.txt") or "").splitlines()]
    c.equal(kinds, ["T", "V"], "the attempts file's kinds")
    caller = c.sim_ended().caller
    c.check("Verify by (C)allback or (T)ext message? " in caller,
            "the caller was not asked how: %r" % caller[-2000:])
    p = run(show)
    for line in ("SecurityLevel     50\n", "UserTimeLimit     60\n"):
        c.check(line in p.stdout, "%r lacks %r: %r" % (show, line, p.stdout))


if __name__ == "__main__":
    harness.main(harness.cases(validated0, hangup9, folder0, smsfolder0), case_class=Case,
                 needs=lambda name: "modem numbers whole" if name == "smsfolder0"
                 else "modem whole",
                 programs_named=("RINGVETT", "MODEMSIM", "RINGVETT_EXITINFO"))
