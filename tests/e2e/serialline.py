#!/usr/bin/env python3
"""Runs the real ringvett over DEVICE /dev/pts/N: a pty given modem lines by the preloaded
rv_modem_lines library, with this script playing the modem (Hayes commands, a hang-up when DTR
drops, carrier detect) and the caller on its other end. Checks the errorlevel, the log, the
line's DTR and carrier, and the line as the board had it after the run.

usage: serialline.py RINGVETT MODEM_LINES_LIBRARY CASE
"""
import ctypes
import mmap
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

import hostport

DTR, RTS, CD, CTS, DSR = 0x002, 0x004, 0x040, 0x020, 0x100


class Line:
    """The pty, its shared modem lines, and the modem and caller behind it."""

    def __init__(self, folder, library):
        self.library = library
        self.master, self.slave = pty.openpty()
        self.path = os.ttyname(self.slave)
        # The board's own settings, which must come back: 9600 bit/s, HUPCL set.
        attrs = termios.tcgetattr(self.slave)
        attrs[2] |= termios.HUPCL
        attrs[4] = attrs[5] = termios.B9600
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
        self.board = termios.tcgetattr(self.slave)
        self.state = os.path.join(folder, "modem-lines")
        with open(self.state, "wb") as f:
            f.write(struct.pack("<I", DTR | RTS | CD | DSR | CTS))
        fd = os.open(self.state, os.O_RDWR)
        self.map = mmap.mmap(fd, 4)
        os.close(fd)
        # The library's own way to change the lines, which also wakes a door waiting for them
        # (loaded locally: its ioctl stays out of this process's own calls).
        self.change = ctypes.CDLL(library).rv_modem_lines_change
        self.change.restype = ctypes.c_uint32
        self.change.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32]
        self.word = ctypes.addressof(ctypes.c_uint32.from_buffer(self.map))
        self.started = time.monotonic()
        self.events = []  # (seconds, "DTR 0" / "CARRIER 1" ...)
        self.received = b""
        self.command = b""
        self.online = True  # a call is up: bytes are the caller's, not commands
        self.script = []  # (text to wait for, keys to type) of the caller on line now
        self.callback = []
        self.matched = 0
        self.connect_at = None
        self.last_dtr = True
        self.at_menu = None  # called once when the menu prompt shows
        self.reading = True  # False: the line takes nothing (held by flow control, say)

    def env(self):
        return {"LD_PRELOAD": self.library, "RV_MODEM_LINES_TTY": self.path,
                "RV_MODEM_LINES_STATE": self.state}

    def lines(self):
        return struct.unpack("<I", self.map[:4])[0]

    def set_lines(self, bits, on):
        self.change(self.word, bits if on else 0, 0 if on else bits)
        if bits == CD:
            self.note("CARRIER %d" % on)

    def note(self, what):
        self.events.append((round(time.monotonic() - self.started, 2), what))

    def send(self, data):
        if self.master >= 0:
            os.write(self.master, data)

    def unplug(self):
        os.close(self.master)
        self.master = -1
        self.note("UNPLUGGED")

    def serve(self, door, timeout=60):
        """Plays the line until the door ends; returns its errorlevel and CPU seconds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            pid, status, usage = os.wait4(door.pid, os.WNOHANG)
            if pid == door.pid:
                door.returncode = os.waitstatus_to_exitcode(status)
                return door.returncode, usage.ru_utime + usage.ru_stime
            self.step()
        door.kill()
        door.wait()
        return None, None

    def step(self):
        dtr = bool(self.lines() & DTR)
        if dtr != self.last_dtr:
            self.last_dtr = dtr
            self.note("DTR %d" % dtr)
            if not dtr and self.online:  # AT&D2: the modem hangs up
                self.received += self.pending()  # sent before the drop: still the caller's
                self.online = False
                self.set_lines(CD, False)
        if self.connect_at is not None and time.monotonic() >= self.connect_at:
            self.connect_at = None
            self.set_lines(CD, True)
            self.online = True
            self.script, self.callback, self.matched = self.callback, [], len(self.received)
            self.send(b"\r\nCONNECT 2400\r\n")
        if self.master < 0 or not self.reading:
            time.sleep(0.01)
            return
        r, _, _ = select.select([self.master], [], [], 0.01)
        if not r:
            return
        try:
            data = os.read(self.master, 4096)
        except OSError:
            return
        if self.online:
            self.received += data
            self.answer()
        else:
            self.command += data
            while b"\r" in self.command:
                line, _, self.command = self.command.partition(b"\r")
                line = line.strip().upper()
                if line.startswith(b"ATD"):
                    self.note("DIAL " + line.decode())
                    self.connect_at = time.monotonic() + 1
                elif line.startswith(b"AT"):
                    self.send(b"\r\nOK\r\n")

    def pending(self):
        data = b""
        while self.master >= 0 and select.select([self.master], [], [], 0)[0]:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        return data

    def answer(self):
        if self.at_menu is not None and b"<1,A,E>: " in self.received:
            action, self.at_menu = self.at_menu, None
            action()
        while self.script:
            wait_for, keys = self.script[0]
            at = self.received.find(wait_for, self.matched)
            if at < 0:
                return
            self.matched = at + len(wait_for)
            self.script.pop(0)
            time.sleep(0.2)  # ReadLine throws away what comes before it
            self.send(keys)


def run(c, line, during=None, env=None):
    """The door on the line to its end; `during(door)`, when given, acts on it meanwhile
    (the line is served around it). `env`: more of the door's environment."""
    env = dict({k: v for k, v in os.environ.items() if k != "TERM"}, **(env or {}))
    env.update(line.env())
    # Under AddressSanitizer the library comes before its runtime: harmless here, as the
    # library only passes calls on.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                 "verify_asan_link_order=0"]))
    # The local screen goes to a file: a pipe that nobody reads until the end would hold up a
    # door that shows a long text.
    screen = tempfile.TemporaryFile()
    door = subprocess.Popen([c.ringvett], cwd=c.folder, stdin=subprocess.DEVNULL,
                            stdout=screen, stderr=subprocess.PIPE, env=env)
    if during is not None:
        during(door)
    rc, cpu = line.serve(door)
    screen.seek(0)
    c.stdout = screen.read().decode("utf-8", "replace")
    screen.close()
    c.stderr = (door.stderr.read() or b"").decode("utf-8", "replace")
    c.check(rc is not None, "the door did not end within a minute")
    return rc, cpu


def lock_file(line):
    return "/var/lock/LCK.." + os.path.basename(line.path)


def left_as_the_board_had_it(c, line):
    after = termios.tcgetattr(line.slave)
    want = list(line.board)
    want[2] &= ~termios.HUPCL  # the last close must never lower DTR under the caller
    c.check(after[:6] == want[:6], "line settings %r, board had %r" % (after[:6], line.board[:6]))
    c.check(not os.path.exists(lock_file(line)), "the lock file is still there")
    c.check(line.lines() & DTR, "DTR left low")


def validated0(c, library):
    # The whole callback over a serial device: the choice, the hang-up by DTR, the modem's
    # reset and dial, the callback's carrier, the password; the line as the board had it.
    line = Line(c.folder, library)
    line.script = [(b"<1,A,E>:", b"1\r"), (b"<Y/N>", b"N\r"), (b"Press <ENTER>.", b"\r")]
    line.callback = [(b"password carefully: ", b"secret\r")]
    locked = []
    line.at_menu = lambda: locked.append(os.path.exists(lock_file(line)))
    c.config("DEVICE " + line.path, "USERTIMEOUT 20", "MODEMTIMEOUT 10", "MAXATTEMPTS 1",
             "WAITTIME 0", "USERDIR users.dat", "SECLEVEL 20", "DIALPREFIX ATDT",
             "MODEMINIT ATZ|", "VALIDGOODBYE goodbye.txt")
    c.write("goodbye.txt", "Welcome aboard!\r\n")
    c.write("exitinfo.bbs", hostport.exitinfo())
    rc, _ = run(c, line)
    c.check(rc == 0, "errorlevel %d (%s)" % (rc or -1, c.stdout[-800:]))
    c.check(locked == [True], "the line was not locked while the door had it")
    events = [w for _, w in line.events]
    c.check("DIAL ATDT2175550101" in events, "events %r" % events)
    first_drop = events.index("DTR 0") if "DTR 0" in events else -1
    dial = events.index("DIAL ATDT2175550101") if "DIAL ATDT2175550101" in events else -1
    # The caller hears "Click!" before the first DTR drop hangs up; no drop after the callback.
    c.check(b"Click!" in line.received, "the caller never got Click!")
    c.check(0 <= first_drop < dial and "DTR 0" not in events[dial:],
            "DTR dropped outside the hang-up: %r" % events)
    c.check(b"Welcome aboard!" in line.received, "no goodbye after the callback")
    c.one_entry(" - VALIDATED     - ", "+", True)
    left_as_the_board_had_it(c, line)


def lostprompt9(c, library):
    # The caller hangs up at the menu: the carrier, read from the modem lines, ends the run.
    line = Line(c.folder, library)
    line.at_menu = lambda: (time.sleep(0.3), line.set_lines(CD, False))
    c.config("DEVICE " + line.path, "USERTIMEOUT 30")
    c.write("exitinfo.bbs", hostport.exitinfo())
    started = time.monotonic()
    rc, cpu = run(c, line)
    c.check(rc == 9, "errorlevel %d (%s)" % (rc or -1, c.stdout[-800:]))
    c.shown("Carrier Lost... Aborting.")
    c.one_entry(" - LOST CARRIER  - ", "!", True)
    c.check(time.monotonic() - started < 10, "the lost carrier was not seen at once")
    left_as_the_board_had_it(c, line)


def wakeups(pid):
    """The voluntary context switches of all the process's threads: each is a wait that ended."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            for row in f:
                if row.startswith("voluntary_ctxt_switches:"):
                    total += int(row.split()[1])
    return total


def silent_then_gone(c, library, env=None):
    """The caller stays silent at the menu for a second, then hangs up. The door's wake-ups in
    that second, and the seconds from the carrier's loss to the door's DTR drop (its ending)."""
    line = Line(c.folder, library)
    door = []
    woke = []

    def at_menu():
        time.sleep(0.3)  # the prompt's own output settles
        before = wakeups(door[0])
        time.sleep(1)
        woke.append(wakeups(door[0]) - before)
        line.set_lines(CD, False)

    line.at_menu = at_menu
    c.config("DEVICE " + line.path, "USERTIMEOUT 30")
    c.write("exitinfo.bbs", hostport.exitinfo())
    rc, _ = run(c, line, during=lambda d: door.append(d.pid), env=env)
    c.check(rc == 9, "errorlevel %d (%s)" % (rc or -1, c.stdout[-800:]))
    c.one_entry(" - LOST CARRIER  - ", "!", True)
    left_as_the_board_had_it(c, line)
    times = dict((w, t) for t, w in reversed(line.events))  # the first of each
    took = times.get("DTR 0", 99) - times.get("CARRIER 0", 0)
    print("%d wake-ups in a silent second; DTR dropped %.2f s after the carrier" %
          (woke[0] if woke else -1, took))
    return (woke[0] if woke else 99), took


def silentmenu9(c, library):
    # The kernel's wait for the carrier's change (served by the library as a UART's driver
    # would): the door sleeps while the caller is silent, not one wake-up, and still ends the
    # run at once when the carrier goes.
    woke, took = silent_then_gone(c, library)
    c.check(woke <= 2, "the door woke %d times in a silent second" % woke)
    c.check(took < 0.1, "the carrier's loss was seen after %.2f s" % took)


def nowait9(c, library):
    # A driver that refuses the wait (a pty, many USB adapters): the door asks for the carrier
    # itself, and its loss still ends the run within a tenth of a second or so.
    _, took = silent_then_gone(c, library, env={"RV_MODEM_LINES_NO_WAIT": "1"})
    c.check(took < 0.2, "the carrier's loss was seen after %.2f s" % took)


def unplugged9(c, library):
    # The USB adapter is pulled out mid-call (the pty's other end closed): a lost carrier at
    # once, without spinning on the dead line.
    line = Line(c.folder, library)
    line.at_menu = line.unplug
    c.config("DEVICE " + line.path, "USERTIMEOUT 30")
    c.write("exitinfo.bbs", hostport.exitinfo())
    started = time.monotonic()
    rc, cpu = run(c, line)
    c.check(rc == 9, "errorlevel %d (%s)" % (rc or -1, c.stdout[-800:]))
    c.one_entry(" - LOST CARRIER  - ", "!", True)
    c.check(time.monotonic() - started < 10, "took %.1f s" % (time.monotonic() - started))
    c.check(cpu is not None and cpu < 0.5, "the door used %r s of CPU" % cpu)
    c.check(not os.path.exists(lock_file(line)), "the lock file is still there")


def secondsignal7(c, library):
    # The caller asks for a long-distance callback that is not allowed, and while the door sends
    # the long goodbye the line stops taking anything (the caller's modem holds it by flow
    # control): the door would wait a minute for it. The board ends the door: the outcome has
    # its entry, so the first signal changes nothing; a second one 50 ms later hurries the
    # ending, which throws the rest away, gives the line back as the board had it (DTR as it
    # was) and removes the lock, all within seconds, with the outcome's errorlevel.
    line = Line(c.folder, library)
    line.script = [(b"<1,A,E>:", b"1\r"), (b"<Y/N>", b"Y\r")]
    c.config("DEVICE " + line.path, "USERTIMEOUT 60", "LONGDISTANCE NOLDCALL",
             "LDGOODBYE ld.txt")
    c.write("ld.txt", "".join("No long distance callbacks, line %d.\r\n" % i
                              for i in range(20000)))
    c.write("exitinfo.bbs", hostport.exitinfo())
    took = []

    def two_signals(door):
        end = time.monotonic() + 20
        while b"No long distance" not in line.received and time.monotonic() < end:
            line.step()
        line.reading = False
        end = time.monotonic() + 1.5  # the door's output stuck in the line
        while time.monotonic() < end:
            line.step()
        # os.kill, not send_signal: that reaps the door, and serve must see its end.
        os.kill(door.pid, signal.SIGTERM)
        time.sleep(0.05)
        os.kill(door.pid, signal.SIGTERM)
        took.append(time.monotonic())

    rc, _ = run(c, line, during=two_signals)
    took = time.monotonic() - took[0]
    print("second signal: the door ended %.2f s after it" % took)
    c.check(rc == 7, "errorlevel %s (%s)" % (rc, c.stdout[-800:]))
    c.check(took < 5, "the ending took %.1f s" % took)
    c.check("DTR 0" not in [w for _, w in line.events], "DTR dropped: %r" % line.events)
    c.one_entry(" - LONG DISTANCE - ", " ", True)
    left_as_the_board_had_it(c, line)


CASES = ("validated0", "lostprompt9", "silentmenu9", "nowait9", "unplugged9", "secondsignal7")


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return
    ringvett, library, name = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory(prefix="rv_serialline_") as folder:
        c = hostport.Case(folder, os.path.abspath(ringvett))
        globals()[name](c, os.path.abspath(library))
    if c.failures:
        for f in c.failures:
            print("FAIL:", f)
        sys.exit(1)
    print("ok:", name)


if __name__ == "__main__":
    main()
