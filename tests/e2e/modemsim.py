"""Drives ringvett-modemsim from a test or the demo: builds its script file, starts it on a
free port of 127.0.0.1, and reads back what reached the caller and what the modem was told.
"""
import os
import select
import subprocess


def quote(text):
    """A text as the script file writes it: in double quotes, with C-style escapes."""
    out = []
    for ch in text:
        code = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\n":
            out.append("\\n")
        elif code < 32 or code > 126:
            out.append("\\x%02x" % code)
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


class CallerScript:
    """One line of events on the caller's side; the steps run one after the other."""

    def __init__(self):
        self.lines = []

    def expect(self, text):
        self.lines.append("expect " + quote(text))
        return self

    def after(self, seconds):
        self.lines.append("after %g" % seconds)
        return self

    def at(self, seconds):
        self.lines.append("at %g" % seconds)
        return self

    def type(self, keys, gap=None):
        self.lines.append("type " + quote(keys) + ("" if gap is None else " %g" % gap))
        return self

    def hang_up(self):
        self.lines.append("hangup")
        return self

    def wait_carrier(self):
        self.lines.append("wait-carrier")
        return self

    def wait_callback(self):
        """The door hangs up, then calls back and the caller answers."""
        self.lines.append("wait-callback")
        return self


class Script:
    """The modem's answers to the door's dials, in order, and the caller's script(s)."""

    def __init__(self):
        self.dial_lines = []
        self.callers = [CallerScript()]

    @property
    def caller(self):
        return self.callers[0]

    def another_caller(self):
        self.callers.append(CallerScript())
        return self.callers[-1]

    def dial_connect(self, delay=1, text="CONNECT 2400"):
        self.dial_lines.append("dial connect %g %s" % (delay, quote(text)))

    def dial_busy(self, delay=1):
        self.dial_lines.append("dial busy %g" % delay)

    def dial_no_answer(self, delay=1):
        self.dial_lines.append("dial no-answer %g" % delay)

    def dial_voice(self, delay=1):
        self.dial_lines.append("dial voice %g" % delay)

    def dial_no_dial_tone(self, delay=1):
        self.dial_lines.append("dial no-dial-tone %g" % delay)

    def dial_silence(self):
        self.dial_lines.append("dial silence")

    def text(self):
        lines = ["# written by the whole-run tests"] + self.dial_lines
        for i, c in enumerate(self.callers):
            lines.append("caller")
            lines += ["  " + line for line in c.lines]
        return "\n".join(lines) + "\n"


def unescape(text):
    """The transcript's escapes (\\r \\n \\\\ \\xHH) back to the bytes, as latin-1 text."""
    out, i = [], 0
    while i < len(text):
        ch = text[i]
        if ch != "\\" or i + 1 >= len(text):
            out.append(ch)
            i += 1
            continue
        nxt = text[i + 1]
        if nxt == "x":
            out.append(chr(int(text[i + 2:i + 4], 16)))
            i += 4
        else:
            out.append({"r": "\r", "n": "\n", "t": "\t", "e": "\x1b"}.get(nxt, nxt))
            i += 2
    return "".join(out)


class Simulator:
    """One ringvett-modemsim process serving one connection of the door."""

    OWN_FILES = ("modemsim.script", "modemsim.transcript", "modemsim.stderr")

    def __init__(self, program, script, folder):
        self.program = program
        self.script = script
        self.folder = folder
        self.proc = None
        self.port = None
        self.stderr = None

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, timeout=10):
        """Starts the simulator on a free port of 127.0.0.1 and returns the port."""
        with open(self.path("modemsim.script"), "w") as f:
            f.write(self.script.text())
        self.stderr = open(self.path("modemsim.stderr"), "wb")
        self.proc = subprocess.Popen(
            [self.program, "--port", "0", "--once", "--transcript",
             self.path("modemsim.transcript"), self.path("modemsim.script")],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.stderr)
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        line = self.proc.stdout.readline().decode().strip() if ready else ""
        if not line.isdigit():
            self.stop()
            raise RuntimeError("ringvett-modemsim did not start: " + self.report())
        self.port = int(line)
        return self.port

    def stop(self, grace=3):
        """Waits a moment for the simulator to finish its connection (it writes the transcript
        when the door has closed it), then ends it."""
        if self.proc is None:
            return
        try:
            self.proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.stderr.close()
        self.proc = None

    def read(self, name):
        try:
            with open(self.path(name), "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def transcript(self, kind):
        """The transcript's lines of one kind, without the kind word."""
        prefix = kind + " "
        return [line[len(prefix):] for line in self.read("modemsim.transcript").split("\n")
                if line.startswith(prefix)]

    def caller_text(self):
        lines = self.transcript("caller")
        return unescape(lines[0]) if lines else ""

    def commands(self):
        """The command lines the modem took, without their CR."""
        return [unescape(line.split(" ", 1)[1]) for line in self.transcript("command")]

    def dials(self):
        """The dial strings, as the modem took them after ATD."""
        events = [e.split(" ", 1)[1] for e in self.transcript("event") if " " in e]
        return [e[len("DIAL "):] for e in events if e.startswith("DIAL ")]

    def report(self):
        return ("script:\n" + self.script.text() + "transcript:\n"
                + self.read("modemsim.transcript") + "stderr:\n" + self.read("modemsim.stderr"))
