"""What the process-level tests share: the case runner, EXITINFO.BBS and the phone-number
database's records, ringvett-modemsim's script, launch and transcript, the door's launch and
its local screen, and the comparisons of the files and the log a run leaves.

A test script holds its cases, each a function of one `Case`, and ends with
`harness.main(CASES)`; the script is then run as `script.py RINGVETT [MODEMSIM] CASE [--keep]`.
"""
import datetime
import os
import re
import resource
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

CRLF = "\r\n"

# ---------------------------------------------------------------------------------------------
# EXITINFO.BBS: the 644-byte record the board hands over (a caller's name, city, password and
# phones; the access the door raises; the speed).

EXITINFO_SIZE = 644
STRINGS = {"name": (241, 35), "city": (277, 25), "password": (303, 15), "data_phone": (319, 12),
           "home_phone": (332, 12)}
WORDS = {"baud": 0, "security": 373, "time_limit": 435, "record_number": 445}
FLAGS_AT = 361  # flag sets A to D, one byte each

# The caller most runs have.
JOHN_DOE = dict(name="John Doe", city="Springfield, IL", data_phone="217-555-0101",
                home_phone="217-555-0102")


def pattern(size):
    """Bytes that differ from their neighbours, so that a byte the door changes shows."""
    return bytes((i * 7 + 3) & 0xFF for i in range(size))


def string_field(text, width):
    """A Pascal string of `width` characters: its length, then the text blank-filled."""
    data = text.encode("latin-1")
    return bytes([len(data)]) + data.ljust(width, b" ")[:width]


def with_fields(record, bare=(), **fields):
    """A copy of `record` (and whatever follows it) with `fields` set: the STRINGS and WORDS
    by name, and `flags` (four bytes). A string named in `bare` is written without the blanks
    behind it, so that what the record held there stays."""
    rec = bytearray(record)
    for key, value in fields.items():
        if key in STRINGS:
            at, width = STRINGS[key]
            data = string_field(value, width)
            if key in bare:
                data = data[:1 + len(value)]
            rec[at:at + len(data)] = data
        elif key in WORDS:
            struct.pack_into("<H", rec, WORDS[key], value)
        elif key == "flags":
            rec[FLAGS_AT:FLAGS_AT + 4] = bytes(value)
        else:
            raise KeyError("EXITINFO.BBS has no field " + key)
    return bytes(rec)


def exitinfo(fill=None, trailer=b"", bare=(), **fields):
    """EXITINFO.BBS: the record with `fields` set (see with_fields) over zeros, or over `fill`
    (644 bytes, such as pattern(644)), and `trailer`, the board's own bytes behind it."""
    return with_fields(fill or bytes(EXITINFO_SIZE), bare, **fields) + trailer


def exitinfo_fields(record):
    """The fields of a record as with_fields takes them."""
    out = {key: struct.unpack_from("<H", record, at)[0] for key, at in WORDS.items()}
    for key, (at, width) in STRINGS.items():
        out[key] = record[at + 1:at + 1 + min(record[at], width)].decode("latin-1")
    out["flags"] = tuple(record[FLAGS_AT:FLAGS_AT + 4])
    return out


def digits(number):
    return "".join(ch for ch in number if ch.isdigit())


def phone_record(phone, name, date, user):
    """One 60-byte record of the phone-number database: the number as given (12 characters,
    blank-filled), the name (a text, or the 36 bytes of the record's name field as they are),
    the date MM-DD-YY, the user record number, two zero bytes."""
    name_field = string_field(name, 35) if isinstance(name, str) else name
    return (phone.encode("latin-1").ljust(12, b" ")[:12] + name_field + date.encode("latin-1")
            + struct.pack("<H", user) + b"\0\0")


BAD_HEADER = b"%%% Ringvett 1.15Q  -  Bad Number Control File %%%\r\n"

# ---------------------------------------------------------------------------------------------
# The activity log as templates: {D} and {T} stand for an entry's date (MM-DD) and time
# (HH:MM), {DATE8} for a date MM-DD-YY; a comparison takes each only from within the run.

LOG_HEADER = (CRLF + "     " + "%" * 48 + CRLF
              + "     %%% Ringvett 1.15Q  Log File % {D} % {T} %%%" + CRLF
              + "     " + "%" * 48 + CRLF + CRLF)


def entry(mark, status, who=""):
    """One log entry: its mark (+ ! # * or blank), its status (" - VALIDATED     - "), who."""
    return mark + " {D} {T} *RV*" + status + who + CRLF


def aborted(reason, who=""):
    """The two entries of an abort: ABORTED (naming the caller, once known) and its reason."""
    return entry("!", " - ABORTED       - ", who) + entry(" ", " - ERR : ", reason)


def stamps_within(start, end):
    """Every (MM-DD, HH:MM, MM-DD-YY) that a clock read between start and end can give."""
    dates, times, long_dates = set(), set(), set()
    t = start.replace(second=0, microsecond=0)
    while t <= end:
        dates.add(t.strftime("%m-%d"))
        times.add(t.strftime("%H:%M"))
        long_dates.add(t.strftime("%m-%d-%y"))
        t += datetime.timedelta(minutes=1)
    return dates, times, long_dates


def stamped_match(template, actual, start, end):
    """Whether `actual` is `template` with each {D}, {T} and {DATE8} filled in by a date or
    time of the run. Returns None when it matches, else a description of the difference."""
    dates, times, long_dates = stamps_within(start, end)
    regex = re.escape(template)
    for key, group in (("{D}", r"(?P<d%d>\d\d-\d\d)"), ("{T}", r"(?P<t%d>\d\d:\d\d)"),
                       ("{DATE8}", r"(?P<l%d>\d\d-\d\d-\d\d)")):
        n = 0
        esc = re.escape(key)
        while esc in regex:
            regex = regex.replace(esc, group % n, 1)
            n += 1
    m = re.fullmatch(regex, actual, re.S)
    if not m:
        return "expected\n    %r\nfound\n    %r" % (template, actual)
    for key, value in m.groupdict().items():
        allowed = {"d": dates, "t": times, "l": long_dates}[key[0]]
        if value not in allowed:
            return "stamp %r is not within the run (%s to %s) in %r" % (value, start, end, actual)
    return None


def changed_offsets(before, after):
    """The offsets where two byte strings differ, and where one goes on past the other."""
    common = min(len(before), len(after))
    return ([i for i in range(common) if before[i] != after[i]]
            + list(range(common, max(len(before), len(after)))))


# ---------------------------------------------------------------------------------------------
# ringvett-modemsim: its script file, one process per connection, and its transcript.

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

    def type_code(self, gap=None):
        """Waits for the text message from the GSM modem and types the code it holds."""
        self.lines.append("type-code" + ("" if gap is None else " %g" % gap))
        return self


class Script:
    """The modem's settings and answers to the door's dials, in order, and the caller's
    script(s)."""

    def __init__(self):
        self.dial_lines = []
        self.settings = []  # modem settings: "network", "gsm cms-error 38", ...
        self.callers = [CallerScript()]

    def network(self):
        """The caller is on a network connection (a telnet caller): no modem on the line."""
        self.settings.append("network")

    def gsm(self, fault, value=None):
        """A fault (or roaming, or a slow network) of the GSM modem."""
        self.settings.append("gsm " + fault + ("" if value is None else " %g" % value))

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
        lines = ["# written by the process-level tests"] + self.settings + self.dial_lines
        for c in self.callers:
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
            out.append({"r": "\r", "n": "\n"}.get(nxt, nxt))
            i += 2
    return "".join(out)


class Transcript:
    """What the simulator wrote after its connection: the caller's and the modem's text
    (latin-1), the command lines and the line's events, each with its second."""

    def __init__(self, text):
        self.caller = ""
        self.modem = ""
        self.commands = []  # (seconds, line without its CR)
        self.events = []  # (seconds, what: "DTR 0", "CARRIER 1", "DIAL T5550101", ...)
        self.gsm = ""  # every byte the GSM modem took
        self.gsm_commands = []  # (seconds, line without its CR)
        self.messages = []  # (seconds, number, text) of each text message sent
        for row in text.splitlines():
            kind, _, rest = row.partition(" ")
            if kind in ("caller", "modem", "gsm"):
                setattr(self, kind, unescape(rest))
            elif kind in ("command", "event", "gsm-command"):
                at, _, what = rest.partition(" ")
                if kind == "command":
                    self.commands.append((float(at), unescape(what)))
                elif kind == "gsm-command":
                    self.gsm_commands.append((float(at), unescape(what)))
                else:
                    self.events.append((float(at), what))
            elif kind == "message":
                at, number, text = rest.split(" ", 2)
                self.messages.append((float(at), unescape(number), unescape(text)))

    def command_lines(self):
        return [line for _, line in self.commands]

    def command_time(self, line):
        return next((t for t, l in self.commands if l == line), None)

    def whats(self):
        return [what for _, what in self.events]

    def dials(self):
        """The dial strings, as the modem took them after ATD."""
        return [w[len("DIAL "):] for w in self.whats() if w.startswith("DIAL ")]


class Simulator:
    """One ringvett-modemsim process serving one connection of the door (or one on each of
    several lines, one script each), with its files in the case's folder."""

    OWN_FILES = ("modemsim.script", "modemsim.transcript", "modemsim.stderr")

    def __init__(self, program, script, folder, gsm=False):
        self.program = program
        # A Script, or the script file's text; a list of them for a board of several lines.
        self.script = script
        self.folder = folder
        self.gsm = gsm  # a GSM modem on a port of its own as well
        self.proc = None
        self.port = None
        self.ports = []  # every line's, in the scripts' order
        self.gsm_port = None
        self.stderr = None

    def path(self, name):
        return os.path.join(self.folder, name)

    def scripts(self):
        return self.script if isinstance(self.script, list) else [self.script]

    def suffix(self, line):
        """The suffix of a line's files: none for a single line, ".1", ".2" ... for several."""
        return "" if len(self.scripts()) == 1 else ".%d" % line

    def script_text(self, line=1):
        script = self.scripts()[line - 1]
        return script if isinstance(script, str) else script.text()

    def start(self, timeout=10):
        """Starts the simulator on free ports of 127.0.0.1 and returns the (first) line's."""
        names = []
        for line in range(1, len(self.scripts()) + 1):
            names.append(self.path("modemsim.script" + self.suffix(line)))
            with open(names[-1], "w") as f:
                f.write(self.script_text(line))
        self.stderr = open(self.path("modemsim.stderr"), "wb")
        self.proc = subprocess.Popen(
            [self.program, "--port", "0", *(["--gsm-port", "0"] if self.gsm else []), "--once",
             "--transcript", self.path("modemsim.transcript"), *names],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.stderr)
        # The ports come on one flush, one a line: the lines', then the GSM modem's.
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        ports = []
        for _ in range(len(names) + (1 if self.gsm else 0)):
            line = self.proc.stdout.readline().decode().strip() if ready else ""
            if not line.isdigit():
                self.stop(grace=0)
                raise RuntimeError("ringvett-modemsim did not start: " + self.report())
            ports.append(int(line))
        self.ports = ports[:len(names)]
        self.port = ports[0]
        self.gsm_port = ports[-1] if self.gsm else None
        return self.port

    def connect(self, timeout=10):
        """A connection to the line's port, as a board's telnet server holds its caller's: the
        socket to hand the door (DEVICE fd:N) when the script's caller is on the network."""
        return socket.create_connection(("127.0.0.1", self.port), timeout=timeout)

    def stop(self, grace=3):
        """Waits up to `grace` seconds for the simulator to finish its connection (it writes
        the transcript when the door has closed it), then ends it. Returns whether it had
        ended by itself."""
        if self.proc is None:
            return True
        ended = True
        try:
            self.proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            ended = False
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.stderr.close()
        self.proc = None
        return ended

    def read(self, name):
        try:
            with open(self.path(name), "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def transcript(self, line=1):
        return Transcript(self.read("modemsim.transcript" + self.suffix(line)))

    def report(self):
        out = ""
        for line in range(1, len(self.scripts()) + 1):
            out += ("script%s:\n" % self.suffix(line) + self.script_text(line)
                    + "transcript%s:\n" % self.suffix(line)
                    + self.read("modemsim.transcript" + self.suffix(line)))
        return out + "stderr:\n" + self.read("modemsim.stderr")


def free_port():
    """A port of 127.0.0.1 where nothing listens."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# ---------------------------------------------------------------------------------------------
# The door.

def door_env():
    """The environment the door runs in: without the test's terminal or command shell."""
    return {k: v for k, v in os.environ.items() if k not in ("TERM", "COMSPEC")}


class Screen:
    """The door's standard output (its local screen when that is no terminal), read as it
    comes, so that a case can act at a point of the run."""

    def __init__(self, stream):
        self.stream = stream
        self.data = b""
        self.cond = threading.Condition()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            chunk = os.read(self.stream.fileno(), 4096)
            with self.cond:
                if not chunk:
                    self.cond.notify_all()
                    return
                self.data += chunk
                self.cond.notify_all()

    def wait_for(self, text, timeout=30):
        """Returns once the screen has shown `text`; fails when it does not in time."""
        want = text.encode("latin-1")
        with self.cond:
            if not self.cond.wait_for(lambda: want in self.data or not self.thread.is_alive(),
                                      timeout) or want not in self.data:
                raise AssertionError("the local screen never showed %r; it shows %r"
                                     % (text, self.data[-500:].decode("latin-1")))

    def text(self):
        with self.cond:
            return self.data.decode("latin-1")

    def finish(self):
        """The whole screen, once the door has closed its output."""
        self.thread.join(timeout=10)
        return self.text()


# ---------------------------------------------------------------------------------------------
# The case runner.

class Case:
    """One case: its scratch folder, the programs under test, the simulator and the door it
    started, and the failures found so far."""

    def __init__(self, folder, ringvett, modemsim=None):
        self.folder = folder
        self.ringvett = ringvett
        self.modemsim = modemsim
        self.failures = []
        self.sim = None
        self.door = None
        self.screen = None
        self.stdout = self.stderr = ""
        self.started = self.ended = None  # the clock around the door's runs

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        """Writes a file of the folder: bytes, or a text in latin-1."""
        with open(self.path(name), "wb") as f:
            f.write(data.encode("latin-1") if isinstance(data, str) else data)

    def read(self, name):
        """A file's bytes, or None when it is not there."""
        try:
            with open(self.path(name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def text(self, name):
        """A file's text (latin-1), or None when it is not there."""
        data = self.read(name)
        return None if data is None else data.decode("latin-1")

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)

    def equal(self, got, want, what):
        self.check(got == want, "%s: got %r, want %r" % (what, got, want))

    def start_sim(self, script, gsm=False):
        """ringvett-modemsim for one connection (a Script, or the script file's text), with a
        GSM modem on a port of its own when `gsm` (self.sim.gsm_port); returns its port."""
        if self.sim is not None:
            self.sim.stop(grace=0)
        self.sim = Simulator(self.modemsim, script, self.folder, gsm=gsm)
        return self.sim.start()

    def sim_ended(self, grace=10):
        """The simulator's transcript, once it has ended by itself after its connection."""
        self.check(self.sim.stop(grace), "ringvett-modemsim still running after its connection")
        return self.sim.transcript()

    def start_door(self, *args, stdin=subprocess.DEVNULL, ignore=(), line=None, core=False,
                   blocked=()):
        """Starts ringvett in the folder with `args`, its local screen read into self.screen
        (with the signals in `ignore` ignored, as nohup leaves SIGHUP, and those in `blocked`
        blocked in the mask it inherits). `line`: a socket handed to the door under its own
        descriptor (DEVICE fd:N, N its fileno()), as a board hands over a telnet caller; the
        door holds the only copy once it runs. `core`: started with the largest core limit this
        process may give, which a sanitizer's runtime then leaves as it is, and with the fatal
        signals left to the system rather than to its report."""
        def ignored():
            for sig in ignore:
                signal.signal(sig, signal.SIG_IGN)
            if core:
                hard = resource.getrlimit(resource.RLIMIT_CORE)[1]
                resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))
            if blocked:
                signal.pthread_sigmask(signal.SIG_BLOCK, blocked)

        self._stderr = tempfile.TemporaryFile()
        if self.started is None:
            self.started = datetime.datetime.now()
        self._t0 = time.monotonic()
        env = door_env()
        if core:
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                         "disable_coredump=0:handle_segv=0"]))
        self.door = subprocess.Popen([self.ringvett, *args], cwd=self.folder, stdin=stdin,
                                     stdout=subprocess.PIPE, stderr=self._stderr, env=env,
                                     pass_fds=(line.fileno(),) if line is not None else (),
                                     preexec_fn=ignored if ignore or core or blocked else None)
        if line is not None:
            line.close()
        self.screen = Screen(self.door.stdout)
        return self.door

    def end_door(self, timeout=60):
        """The door's exit status once it has ended by itself; self.stdout, self.stderr and
        self.elapsed then hold its screen, its error output and how long it ran."""
        try:
            code = self.door.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.door.kill()
            self.door.wait()
            raise AssertionError("the door did not end within %g s; its screen: %r"
                                 % (timeout, self.screen.text()[-500:]))
        finally:
            self.elapsed = time.monotonic() - self._t0
            self.ended = datetime.datetime.now()
            self.stdout = self.screen.finish()
            self._stderr.seek(0)
            self.stderr = self._stderr.read().decode("latin-1")
            self._stderr.close()
        return code

    def run_door(self, *args, stdin=subprocess.DEVNULL, timeout=60, line=None):
        """Runs ringvett to its end; returns its errorlevel."""
        self.start_door(*args, stdin=stdin, line=line)
        return self.end_door(timeout)

    def shown(self, text):
        """The door's local screen showed `text`."""
        self.check(text in self.stdout, "screen lacks %r; it shows %r (stderr %r)"
                   % (text, self.stdout[-2000:], self.stderr))

    def file_is(self, name, want):
        """A file holds `want` (bytes, with the stamps of LOG_HEADER; None: no such file)."""
        have = self.read(name)
        if want is None or have is None:
            self.check(want == have, "%s: expected %s, found %s" % (
                name, "no file" if want is None else "%d bytes" % len(want),
                "no file" if have is None else repr(have)))
            return
        diff = stamped_match(want.decode("latin-1"), have.decode("latin-1"), self.started,
                             self.ended or datetime.datetime.now())
        self.check(diff is None, "%s: %s" % (name, diff))

    def log_is(self, template, name="rv.log"):
        """The log holds exactly `template` (see LOG_HEADER; None: no log was written)."""
        self.file_is(name, None if template is None else template.encode("latin-1"))

    def folder_holds(self, names):
        """The folder holds these files and no other (the simulator's own aside)."""
        present = set(os.listdir(self.folder)) - set(Simulator.OWN_FILES)
        self.check(present == set(names), "files in the folder: %s, expected %s"
                   % (sorted(present), sorted(names)))

    def report(self):
        """What helps to see why a case failed."""
        out = ["local screen:\n" + self.stdout, "stderr:\n" + self.stderr]
        if self.sim is not None:
            out.append("simulator: " + self.sim.report())
        return out

    def close(self):
        """Ends what the case started and left running."""
        if self.door is not None and self.door.poll() is None:
            self.door.kill()
            self.door.wait()
        if self.sim is not None:
            self.sim.stop(grace=0)


def cases(*functions):
    """The table of cases by name."""
    return {f.__name__: f for f in functions}


def main(table, case_class=Case, uses_sim=True, needs=None, programs_named=None):
    """Runs one case of `table` (name -> function of a Case) in a scratch folder of its own:
    `script RINGVETT [MODEMSIM] CASE [--keep]` (MODEMSIM when `uses_sim`). The folder is kept
    when the case fails or with --keep. `script --list` prints the names, each followed by
    `needs(name)` when given: what the case needs of the build besides the door ("modem" for
    ringvett-modemsim, "numbers" for the number plugin, "db" for ringvett-db) and "whole" for
    a whole run; the build makes one test of each case from it. `programs_named` replaces RINGVETT [MODEMSIM] for a script that runs other
    programs too. Exits 0 when the case passed, 1 when it failed."""
    argv = sys.argv[1:]
    if argv == ["--list"]:
        for name in table:
            print(" ".join([name] + (needs(name).split() if needs else [])))
        sys.exit(0)
    keep = "--keep" in argv
    argv = [a for a in argv if a != "--keep"]
    programs, name = argv[:-1], argv[-1]
    named = programs_named or (("RINGVETT", "MODEMSIM") if uses_sim else ("RINGVETT",))
    if len(programs) != len(named) or name not in table:
        sys.exit("usage: %s %s CASE [--keep]    (CASE: %s)"
                 % (sys.argv[0], " ".join(named), " ".join(table)))
    script = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    folder = tempfile.mkdtemp(prefix="rv_%s_%s_" % (script, name))
    c = case_class(folder, *(os.path.abspath(p) for p in programs))
    try:
        table[name](c)
    except (AssertionError, RuntimeError, subprocess.TimeoutExpired) as e:
        c.failures.append(str(e))
    finally:
        c.close()
    if c.failures:
        for f in c.failures:
            print("FAIL:", f)
        for part in c.report():
            print(part)
        print("scratch folder kept:", folder)
        sys.exit(1)
    if keep:
        print("scratch folder kept:", folder)
    else:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok:", name)
    sys.exit(0)
