#!/usr/bin/env python3
"""Runs the real ringvett in a terminal (tmux, 80 x 25) and reads its screen back with
capture-pane: the framed local screen, the keyboard, F1 and F2 at a local log-on and during a
remote call against ringvett-modemsim, a small terminal, the terminal given back when the
door is killed, and the door's last words left readable once it has ended.

usage: console.py RINGVETT MODEMSIM CASE
"""
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SKIP = 77

CONFIG = [
    "SYSOPNAME Jane Sysop",
    "DISPLAY direct",
    "LOGPATH rv.log",
    "USERTIMEOUT 120",
    "FOREGROUND 14",
    "BACKGROUND 1",
    "WINDOWFOREGROUND 11",
    "WINDOWBACKGROUND 4",
    "WINDOWFRAME 2",
    "SECLEVEL 50",
    "TIMELIMIT 90",
    "EDITPHONE 1",
    "QUICKPHONE DATAPHONE",
]


class Terminal:
    """One tmux server of our own, on its own socket, with the door in its only pane."""

    def __init__(self, folder, command):
        self.folder = folder
        self.socket = os.path.join(folder, "tmux.sock")
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("TMUX", None)
        self.env = env
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-c", folder,
                  command)

    def tmux(self, *args):
        p = subprocess.run(["tmux", "-u", "-S", self.socket, *args], env=self.env,
                           capture_output=True, timeout=20)
        if p.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (" ".join(args), p.stderr.decode()))
        return p.stdout.decode("utf-8", "replace")

    def rows(self):
        return self.tmux("capture-pane", "-p").split("\n")[:-1]

    def screen(self):
        return "\n".join(self.rows())

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def type(self, text):
        self.tmux("send-keys", "-l", text)

    def show(self, name):
        return self.tmux("display-message", "-p", "#{%s}" % name).strip()

    def wait_for(self, text, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.05)
        raise AssertionError("the screen never showed %r; it shows:\n%s" % (text, self.screen()))

    def settle(self, seconds=0.4):
        """The screen once it has stopped changing."""
        last = self.screen()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            time.sleep(seconds)
            now = self.screen()
            if now == last:
                return now
            last = now
        return last

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=self.env,
                       capture_output=True, timeout=20)


class Case(harness.Case):
    term = None

    def caller_text(self):
        """What reached the caller, once the simulator has written its transcript."""
        return self.sim_ended(grace=20).caller

    def start(self, config=CONFIG, baud=0, caller=None, args="", pre=""):
        """The door in the terminal; a local log-on, or a remote one against the simulator.
        No config: there is no configuration file. `pre`: shell commands before the door."""
        device = "DEVICE NONE"
        if caller is not None:
            device = "DEVICE rfc2217://127.0.0.1:%d" % self.start_sim(caller)
        if config is not None:
            self.write("rv.cfg", "\r\n".join(config + [device]) + "\r\n")
        self.write("exitinfo.bbs", harness.exitinfo(
            baud=baud, name="John Smith", city="Oslo, NO", password="secret",
            data_phone="217-555-0101", home_phone="217-555-0102"))
        # The door's own id is left behind, so a test can signal the door alone; afterwards its
        # exit status and the line settings it left are written down.
        # The pane stays open a while, so what the door left on the terminal can be read.
        command = ("sh -c '%secho $$ > door.pid; TERM=screen exec %s'; echo $? > status.tmp; "
                   "stty -a > stty.txt; mv status.tmp door.status; sleep 60"
                   % (pre, self.ringvett + args))
        self.term = Terminal(self.folder, command)

    def door_pid(self):
        return int(self.text("door.pid"))

    def wait_end(self, timeout=15):
        """The door's exit status once it has ended."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.path("door.status")):
                return int(self.text("door.status"))
            time.sleep(0.05)
        raise AssertionError("the door did not end; the screen shows:\n" + self.term.screen())

    def close(self):
        if self.term is not None:
            self.term.close()
        super().close()


MENU = "Select a Phone Number or Option:"
STATUS1 = " John Smith  Oslo, NO" + " " * 42 + "Upd: S T F P L"
MARKS = " " * 64 + "\u25a0   \u25a0 \u25a0   1"


def frame(c):
    """The framed screen of direct mode, with the dialogue in the text window."""
    c.start()
    c.term.wait_for(MENU)
    rows = c.term.settle().split("\n")
    c.equal(len(rows), 25, "rows")
    c.equal(rows[0], "\u2554" + "\u2550" * 77 + "\u2557", "row 1: the frame's top")
    c.equal(rows[1], "\u2551" + " Ringvett; 1.15Q".ljust(77) + "\u2551", "row 2: TitleLine1")
    c.equal(rows[2], "\u2551" + " QuickBBS Version".ljust(77) + "\u2551", "row 3: TitleLine2")
    c.equal(rows[3], "\u255a" + "\u2550" * 77 + "\u255d", "row 4: the frame's bottom")
    text_window = "\n".join(rows[4:23])
    c.check("Ringvett 1.15Q" in text_window, "the greeting is not in the text window")
    c.check(MENU in text_window, "the menu is not in the text window")
    c.equal(rows[23], STATUS1, "row 24: status line 1")
    c.equal(rows[24][:36].rstrip(), " <F1>Chat <F2>DOS      Baud: 0", "row 25: legend and speed")
    c.equal(rows[24][36:], MARKS[36:], "row 25: the update marks under their labels")
    # The colours of the title window, title texts and status rows (TERM=screen: 8 colours,
    # bright as bold).
    coloured = c.term.tmux("capture-pane", "-p", "-e").split("\n")
    c.check("\x1b[1m" in coloured[1] and "33m" in coloured[1] and "44m" in coloured[1],
            "TitleLine1 is not bright yellow on blue: %r" % coloured[1])
    c.check("36m" in coloured[0] and "41m" in coloured[0],
            "the frame is not cyan on red: %r" % coloured[0])
    # Local keys reach the dialogue: the sysop picks the number.
    c.term.type("1")
    c.term.keys("Enter")
    c.term.wait_for("217-555-0101")
    c.check("Phone: 217-555-0101" in c.term.rows()[24],
            "row 25 lacks the chosen number: %r" % c.term.rows()[24])


def shell(c):
    """F2: the shell on the terminal, a command in it, exit, and the door's screen is back. The
    shell may dump core as the door was started allowed to, though the door itself may not."""
    # (A sanitizer's runtime would lower the door's limit itself before the door found it.)
    c.start(pre="ulimit -S -c $(ulimit -H -c); ulimit -c > core.txt; "
                "export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}disable_coredump=0; ")
    c.term.wait_for(MENU)
    before = c.term.settle()
    c.term.keys("F2")
    c.term.wait_for("Type  EXIT\u25c4\u255b  to return to Ringvett!")
    c.term.type("echo shell-$((6*7)) core-$(ulimit -c)")
    c.term.keys("Enter")
    c.term.wait_for("shell-42 core-" + c.text("core.txt").strip())
    c.term.type("exit")
    c.term.keys("Enter")
    c.term.wait_for("Upd: S T F P L")
    c.equal(c.term.settle(), before, "the door's screen after the shell")
    # The dialogue goes on where it stood.
    c.term.type("a")
    c.term.keys("Enter")
    c.equal(c.wait_end(), 5, "the errorlevel of the abort")


def keys_elsewhere(c):
    """Standard input is not the terminal (the caller's line handed over as fd:0, a pipe): the
    sysop's keys still come from the terminal, in the dialogue and in the F2 shell."""
    c.start(args=" </dev/null")
    c.term.wait_for(MENU)
    c.term.keys("F2")
    c.term.wait_for("to return to Ringvett!")
    c.term.type("echo shell-$((6*7))")
    c.term.keys("Enter")
    c.term.wait_for("shell-42")
    c.term.type("exit")
    c.term.keys("Enter")
    c.term.wait_for("Upd: S T F P L")
    c.term.type("a")
    c.term.keys("Enter")
    c.equal(c.wait_end(), 5, "the errorlevel of the abort")


def chat_local(c):
    """F1 at a local log-on: the door talks to itself for a second and the prompt goes on."""
    c.start()
    c.term.wait_for(MENU)
    c.term.keys("F1")
    screen = c.term.wait_for("Talking to yourself again??")
    c.check("\u2554" in screen, "the screen was switched for a local chat")
    c.term.type("1")
    c.term.keys("Enter")
    c.term.wait_for("217-555-0101")


def small(c):
    """A terminal under 80 x 25 shows the top-left part and says so; grown back, all is back."""
    c.start()
    c.term.wait_for(MENU)
    before = c.term.settle()
    c.term.tmux("resize-window", "-x", "60", "-y", "20")
    c.term.wait_for("Terminal too small")
    rows = c.term.rows()
    c.equal(len(rows), 20, "rows of the small terminal")
    c.equal(rows[1], "\u2551 Ringvett; 1.15Q", "the top-left part")
    c.check(rows[19].startswith(" Terminal too small: 80 x 25 needed"),
            "the last row does not say so: %r" % rows[19])
    c.term.tmux("resize-window", "-x", "80", "-y", "25")
    c.term.wait_for("Upd: S T F P L")
    c.equal(c.term.settle(), before, "the screen after growing back")


def killed(c):
    """The board ending the door (SIGTERM) gives the terminal back: normal screen, line
    settings; the door ends through its own way out, with errorlevel 9."""
    c.start()
    c.term.wait_for(MENU)
    c.equal(c.term.show("alternate_on"), "1", "the door's screen is the alternate one")
    os.kill(c.door_pid(), signal.SIGTERM)
    c.equal(c.wait_end(), 9, "the door's end by the signal")
    c.check("ERR : Terminated by signal SIGTERM" in c.text("rv.log"), "the log lacks the reason")
    c.equal(c.term.show("alternate_on"), "0", "the normal screen after the signal")
    c.equal(c.term.show("cursor_flag"), "1", "the cursor after the signal")
    line = c.text("stty.txt").split()
    c.check("icanon" in line and "echo" in line, "the line settings after the signal: %s" % line)


def last_words(c, code, rows, **start):
    """After the door has ended, its last texts still stand on the terminal's normal screen."""
    c.start(**start)
    c.equal(c.wait_end(), code, "the errorlevel")
    c.equal(c.term.show("alternate_on"), "0", "the normal screen after the door")
    screen = c.term.rows()
    for row in rows:
        c.check(row in screen, "%r is gone once the door has ended; the screen shows:\n%s"
                % (row, "\n".join(screen)))


def last_words_arguments(c):
    last_words(c, 13, ["Invalid # of Command Line Arguments... Aborting"], args=" a b")


def last_words_configuration(c):
    last_words(c, 1, ["Could not open rv.cfg - aborting run."], config=None)


def last_words_abort(c):
    """The framed screen as it stood before the way out cleared the text window."""
    last_words(c, 6, ["\u2551" + " Ringvett; 1.15Q".ljust(77) + "\u2551",
                      "Ringvett could not Initialize FOSSIL driver.",
                      "Ringvett is aborting... Please notify the Sysop."],
               baud=2400)


PROMPT = "<1,A,E>:"
ABORTED = "\r\n\r\nReturning you to the BBS...\r\n"
FAREWELL = "\f\r\n\r\nReturning you to Ringvett - Hit <ENTER> to continue!\r\n"


def sysop_types(c, text):
    """One key at a time, as fingers do: keys that arrive together reach the chat as one."""
    for ch in text:
        c.term.type(ch) if ch != "\r" else c.term.keys("Enter")
        time.sleep(0.15)


def remote_frame(c):
    """A remote call: the framed screen with the caller's speed, the dialogue in the window."""
    c.start(baud=2400, caller='caller\n  expect "%s"\n' % PROMPT)
    c.term.wait_for(PROMPT)
    rows = c.term.settle().split("\n")
    c.equal(rows[0], "\u2554" + "\u2550" * 77 + "\u2557", "row 1: the frame's top")
    c.equal(rows[1], "\u2551" + " Ringvett; 1.15Q".ljust(77) + "\u2551", "row 2: TitleLine1")
    c.equal(rows[23], STATUS1, "row 24: status line 1")
    c.equal(rows[24][:36].rstrip(), " <F1>Chat <F2>DOS      Baud: 2400", "row 25: the speed")
    c.equal(rows[24][36:], MARKS[36:], "row 25: the update marks")
    c.check(any("<1> 217-555-0101" in r for r in rows[4:23]), "the menu is not in the window")
    sysop_types(c, "a\r")  # the sysop's keys answer for the caller
    c.equal(c.wait_end(), 5, "the errorlevel of the abort")
    text = c.caller_text()
    c.check(PROMPT + " a\r" in text and text.endswith(ABORTED), "the caller's side: %r" % text)


def remote_chat(c):
    """F1 at the menu prompt of a remote call: text both ways, ESC, and the dialogue goes on."""
    c.start(baud=2400, caller="\n".join([
        "caller",
        '  expect "%s"' % PROMPT,
        '  expect "Here\'s Jane Sysop\\r\\n"',
        '  type "hello sysop\\r" 0.05',
        '  expect "hi caller\\r"',
        '  type "\\e"',
        '  expect "Hit <ENTER> to continue!\\r\\n"',
        "  after 2",
        '  type "a\\r" 0.2',
    ]) + "\n")
    c.term.wait_for(PROMPT)
    before = c.term.settle()
    c.term.keys("F1")
    c.term.wait_for("Press <ESC> to exit chat mode!")
    c.term.wait_for("hello sysop")
    time.sleep(0.5)  # the caller's Enter behind it
    sysop_types(c, "hi caller\r")
    c.term.wait_for(PROMPT)
    c.equal(c.term.settle(0.2), before, "the door's screen after the chat")
    c.equal(c.wait_end(), 5, "the errorlevel of the abort after the chat")
    c.check(PROMPT + " \r\nHere's Jane Sysop\r\nhello sysop\rhi caller\r\x1b" + FAREWELL + "a\r"
            in c.caller_text(), "the caller's side of the chat: %r" % c.caller_text())


def remote_shell(c):
    """F2 during a remote call: the caller waits and hears nothing; the screen comes back."""
    c.start(baud=2400, caller='caller\n  expect "%s"\n' % PROMPT)
    c.term.wait_for(PROMPT)
    before = c.term.settle()
    c.term.keys("F2")
    c.term.wait_for("Type  EXIT\u25c4\u255b  to return to Ringvett!")
    c.term.type("echo shell-$((6*7))")
    c.term.keys("Enter")
    c.term.wait_for("shell-42")
    c.term.type("exit")
    c.term.keys("Enter")
    c.term.wait_for(PROMPT)
    c.equal(c.term.settle(), before, "the door's screen after the shell")
    sysop_types(c, "a\r")
    c.equal(c.wait_end(), 5, "the errorlevel of the abort after the shell")
    text = c.caller_text()
    c.check(text.endswith(PROMPT + " a\r\r\n" + ABORTED),
            "the caller heard something of the shell: %r" % text)


CASES = {f.__name__: f for f in (frame, shell, keys_elsewhere, chat_local, small, killed, last_words_arguments,
                                 last_words_configuration, last_words_abort, remote_frame,
                                 remote_chat, remote_shell)}


if __name__ == "__main__":
    if shutil.which("tmux") is None:
        print("tmux is not installed")
        sys.exit(SKIP)
    harness.main(CASES, case_class=Case)
