#!/usr/bin/env python3
"""Runs the real ringvett against ringvett-modemsim (the simulated modem and caller behind an
RFC 2217 server on 127.0.0.1), or on an inherited line, and checks what reached the caller,
the log, the line's DTR and carrier, and the errorlevel.

usage: hostport.py RINGVETT MODEMSIM CASE
"""
import fcntl
import os
import pty
import select
import signal
import socket
import subprocess
import sys
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

CALLER = "John Doe"
GREETING = "\r\nRingvett 1.15Q \r\n"


def exitinfo(baud=2400):
    """A 644-byte EXITINFO.BBS with the fields these runs need, zeros elsewhere."""
    return harness.exitinfo(baud=baud, password="SECRET", bare=harness.STRINGS,
                            **harness.JOHN_DOE)


class Case(harness.Case):
    def config(self, *lines):
        base = ["SYSOPNAME Jane Sysop", "LOGPATH rv.log", "QUICKPHONE 217-555-0101"]
        self.write("rv.cfg", "\r\n".join(base + list(lines)) + "\r\n")

    def run(self, stdin=subprocess.DEVNULL, timeout=60):
        """The door's run to its end, and then the simulator's (self.line: its transcript)."""
        rc = self.run_door(stdin=stdin, timeout=timeout)
        if self.sim is not None:
            self.line = self.sim_ended()
        return rc

    def entries(self, label):
        """The log's entries with this status label."""
        return [l for l in (self.text("rv.log") or "").split("\r\n") if " *RV*" + label in l]

    def one_entry(self, label, mark, names_caller):
        found = self.entries(label)
        self.check(len(found) == 1, "log entries %r: %r" % (label, self.text("rv.log")))
        if len(found) == 1:
            self.check(found[0].startswith(mark + " "), "mark of %r" % found[0])
            self.check((CALLER in found[0]) == names_caller, "caller named in %r" % found[0])

    def dtr_dropped_for_a_second(self):
        ev = self.line.events
        downs = [t for t, w in ev if w == "DTR 0"]
        ups = [t for t, w in ev if w == "DTR 1"]
        self.check(downs and ups and 0.9 <= ups[0] - downs[0] <= 1.5,
                   "DTR was not dropped for a second: %r" % ev)


def greeting8(c):
    # The greeting reaches the caller through the network port; an idle caller then ends the
    # run at the first prompt.
    port = c.start_sim('caller\n  expect "Ringvett 1.15Q \\r\\n"\n')
    c.config("DEVICE rfc2217://127.0.0.1:%d" % port, "USERTIMEOUT 1")
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    c.check(rc == 8, "errorlevel %d (%s)" % (rc, c.stdout[-500:]))
    c.check(c.line.caller.startswith(GREETING), "caller got %r" % c.line.caller)
    c.check("Select a Phone Number or Option: <1,A,E>: " in c.line.caller, "no menu")
    c.one_entry(" - INACTIVITY    - ", " ", True)
    c.dtr_dropped_for_a_second()
    c.check(c.line.events[0] == (0.0, "CARRIER 1"), "events %r" % c.line.events)


def lostcarrier9(c):
    # The caller is gone before the greeting's check: the greeting goes to a modem without a
    # call, and the run ends with one entry.
    port = c.start_sim("caller\n  at 0.3\n  hangup\n")
    c.config("DEVICE rfc2217://127.0.0.1:%d" % port, "USERTIMEOUT 30")
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    c.check(rc == 9, "errorlevel %d (%s)" % (rc, c.stdout[-500:]))
    c.shown("Carrier Lost... Aborting.")
    c.check(GREETING in c.line.modem, "the greeting was not sent: %r" % vars(c.line))
    c.check(c.line.caller == "", "the caller got %r" % c.line.caller)
    c.one_entry(" - LOST CARRIER  - ", "!", True)
    c.dtr_dropped_for_a_second()
    c.check(c.elapsed < 10, "took %.1f s" % c.elapsed)


def inherited9(c):
    # DEVICE fd:0: the board hands the door its line as standard input (here a pty). The
    # greeting goes out on it; the far end closing is a lost carrier.
    master, slave = pty.openpty()
    c.config("DEVICE fd:0", "USERTIMEOUT 30")
    c.write("exitinfo.bbs", exitinfo())
    c.start_door(stdin=slave)
    os.close(slave)
    got = b""
    deadline = time.monotonic() + 10
    while b"<1,A,E>: " not in got and time.monotonic() < deadline:
        if select.select([master], [], [], 0.2)[0]:
            try:
                got += os.read(master, 4096)
            except OSError:
                break
    os.close(master)
    rc = c.end_door(timeout=30)
    c.check(got.startswith(GREETING.encode()), "the line got %r" % got)
    c.check(rc == 9, "errorlevel %r (%s)" % (rc, c.stdout[-500:]))
    c.one_entry(" - LOST CARRIER  - ", "!", True)


def nodevice6(c):
    c.config("DEVICE /dev/rv-no-such-line")
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    c.check(rc == 6, "errorlevel %d" % rc)
    c.shown("/dev/rv-no-such-line: No such file or directory")
    c.one_entry(" - ERR : NO FOSSIL", " ", False)



def validated0(c):
    # The whole road over the network port: the choice, the hang-up (DTR), the modem reset and
    # dial, the callback's carrier, the password, the upgrade.
    port = c.start_sim("\n".join([
        'dial connect 2 "CONNECT 2400"',
        "caller",
        '  expect "<1,A,E>:"',
        '  type "1\\r"',
        '  expect "<Y/N>"',
        '  type "N\\r"',
        '  expect "Press <ENTER>."',
        '  type "\\r"',
        "  wait-callback",
        '  expect "password carefully: "',
        '  type "secret\\r"',
    ]) + "\n")
    c.config("DEVICE rfc2217://127.0.0.1:%d" % port, "USERTIMEOUT 20", "MODEMTIMEOUT 10",
             "MAXATTEMPTS 1", "WAITTIME 0", "USERDIR users.dat", "SECLEVEL 20",
             "DIALPREFIX ATDT", "MODEMINIT ATZ|", "VALIDGOODBYE goodbye.txt")
    c.write("goodbye.txt", "Welcome aboard!\r\n")
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    c.check(rc == 0, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    commands = [text for _, text in c.line.commands]
    c.check("ATZ" in commands and "ATDT2175550101" in commands, "commands %r" % commands)
    # "Click!" is the last text before the door hangs up: it must cross the line before DTR
    # drops, and the modem must never take it for a command.
    c.check("Click!" in c.line.caller and "Click!" not in c.line.modem,
            "Click! went to %r" % ("the modem" if "Click!" in c.line.modem else "nobody"))
    after_callback = c.line.caller.partition("Press <ENTER>.")[2]
    c.check("Please enter your password carefully: ******" in after_callback and
            "Welcome aboard!" in after_callback, "after the callback: %r" % after_callback)
    events = [w for _, w in c.line.events]
    c.check(events.count("CARRIER 1") == 2, "events %r" % events)
    c.one_entry(" - VALIDATED     - ", "+", True)
    c.check(harness.exitinfo_fields(c.read("exitinfo.bbs"))["security"] == 20,
            "security level not raised")


def scriptcheck2(c):
    # The simulator's script: errors name their line; a good script is shown as understood.
    c.write("bad.txt", "dial busy 3\ncaller\n  type \"1\\r\"\n  dial connect\n")
    p = subprocess.run([c.modemsim, "--check", c.path("bad.txt")], capture_output=True)
    c.check(p.returncode == 2, "bad script: status %d" % p.returncode)
    c.check(b"line 4: dial is a modem setting" in p.stderr, "bad script: %r" % p.stderr)
    c.write("good.txt", "lowercase\ndial voice 3\ncaller # the board's caller\n"
            "  expect \"\\x1b[\"\n  after 1.5\n  hangup\n")
    p = subprocess.run([c.modemsim, "--check", c.path("good.txt")], capture_output=True)
    c.check(p.returncode == 0, "good script: status %d %r" % (p.returncode, p.stderr))
    c.check(p.stdout.decode() == "caller on line at the start: yes\n"
            "modem: answers, lower-case results\nspeed 2400\n"
            "dial voice after 3 s: \"VOICE\"\ncaller 1\n  expect \"\\x1b[\"\n"
            "  after 1.5\n  hangup\n", "understood as %r" % p.stdout)


def tailsent0(c):
    # A connection that ends while the line still carries the door's text: the simulator, like
    # a serial server's UART, sends the rest out. The door counts a text as sent once its line
    # time has passed after the server had it, so a server that took it late must not cut it.
    port = c.start_sim("speed 300\ncaller\n")
    text = "".join("%d" % (i % 10) for i in range(60))  # two seconds at 300 bit/s
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(text.encode())
    s.close()
    got = c.sim_ended().caller
    c.check(got == text, "caller got %r" % got)


def refused6(c):
    # A serial server that will not give us its port (ser2net with another client on it):
    # it agrees to COM-PORT, says why, and closes. No port: errorlevel 6 with its words.
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)

    def refuse():
        conn, _ = server.accept()
        conn.sendall(b"\xff\xfd\x2c\xff\xfb\x03" + b"Port already in use\r\n")
        conn.close()

    t = threading.Thread(target=refuse, daemon=True)
    t.start()
    c.config("DEVICE rfc2217://127.0.0.1:%d" % server.getsockname()[1])
    c.write("exitinfo.bbs", exitinfo())
    rc = c.run()
    server.close()
    c.check(rc == 6, "errorlevel %d (%s)" % (rc, c.stdout[-500:]))
    c.shown("\r\nRingvett could not Initialize FOSSIL driver.\r\n")
    c.shown("Port already in use")
    c.one_entry(" - ERR : NO FOSSIL", " ", False)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_on_terminal(c, wait_for):
    """The door on a terminal of its own (the ncurses screen), started with SIGHUP ignored; the
    terminal goes away (its master closed) once the screen shows `wait_for`. Returns the
    errorlevel and the door's CPU time over the two seconds after the hang-up."""
    master, slave = pty.openpty()

    def child():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        signal.signal(signal.SIGHUP, signal.SIG_IGN)

    env = dict(os.environ, TERM="xterm")
    p = subprocess.Popen([c.ringvett], cwd=c.folder, stdin=slave, stdout=slave, stderr=slave,
                         env=env, preexec_fn=child)
    os.close(slave)
    seen = b""
    end = time.monotonic() + 30
    while wait_for not in seen and time.monotonic() < end:
        r, _, _ = select.select([master], [], [], 0.2)
        if r:
            try:
                seen += os.read(master, 65536)
            except OSError:
                break
    c.check(wait_for in seen, "the screen never showed %r" % wait_for)
    time.sleep(0.3)
    os.close(master)
    time.sleep(0.3)
    cpu0 = cpu_seconds(p.pid)
    time.sleep(2)
    cpu = cpu_seconds(p.pid) - cpu0
    try:
        rc = p.wait(timeout=60)
    except subprocess.TimeoutExpired:
        p.kill()
        rc = p.wait()
        c.check(False, "the door was still running a minute after the hang-up")
    if c.sim is not None:
        c.sim_ended()
    return rc, cpu


def termhangup8(c):
    # The sysop's terminal window closes while a caller is at the menu: the door reads the
    # keyboard no more and goes on with the call without spinning; the idle caller's prompt
    # then times out as usual.
    port = c.start_sim('caller\n  expect "<1,A,E>: "\n')
    c.config("DEVICE rfc2217://127.0.0.1:%d" % port, "USERTIMEOUT 5")
    c.write("exitinfo.bbs", exitinfo())
    rc, cpu = run_on_terminal(c, b"<1,A,E>")
    c.check(cpu < 0.5, "the door used %.2f s of CPU in the 2 s after the hang-up" % cpu)
    c.check(rc == 8, "errorlevel %d" % rc)
    c.one_entry(" - INACTIVITY    - ", " ", True)


def termhanguplocal9(c):
    # A local log-on whose terminal goes away: nobody is left to answer, the run ends as a
    # lost carrier would.
    c.config("DEVICE NONE")
    c.write("exitinfo.bbs", exitinfo(baud=0))
    rc, cpu = run_on_terminal(c, b"<1,A,E>")
    c.check(cpu < 0.5, "the door used %.2f s of CPU in the 2 s after the hang-up" % cpu)
    c.check(rc == 9, "errorlevel %d" % rc)
    c.one_entry(" - LOST CARRIER  - ", "!", True)


def nokeyboardlocal9(c):
    # A local log-on (speed 0, or an EXITINFO.BBS with no bytes at all) while the local screen
    # is no terminal (a pipe here; standard input is never taken for the keyboard): nobody can
    # answer, and the run ends at once as a lost carrier, saying why.
    for record in (exitinfo(baud=0), b""):
        c.config("DEVICE NONE")
        c.write("exitinfo.bbs", record)
        if os.path.exists(c.path("rv.log")):
            os.remove(c.path("rv.log"))
        rc = c.run(timeout=20)
        c.check(rc == 9, "errorlevel %d for a record of %d bytes" % (rc, len(record)))
        c.check(c.elapsed < 5, "the run took %.1f s" % c.elapsed)
        c.shown("No keyboard for the local log-on: the local screen is no terminal.")
        c.shown("Carrier Lost... Aborting.")
        c.one_entry(" - LOST CARRIER  - ", "!", bool(record))  # an empty record has no name


def status_kb(pid, field):
    """A figure of /proc/PID/status in kB (VmRSS, VmHWM)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def sanitized(pid):
    """Whether the process runs under AddressSanitizer, whose shadow memory counts as its own."""
    with open("/proc/%d/maps" % pid) as f:
        return "libasan" in f.read() or "asan" in os.path.basename(os.readlink(
            "/proc/%d/exe" % pid))


def flood9(c):
    # An RFC 2217 server that floods the door with DO requests and never reads what the door
    # says: the door's output toward it stays bounded (its memory with it), and a stop signal
    # still ends the run at once, the flood going on all the while.
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    stop = threading.Event()

    def flood():
        conn, _ = server.accept()
        conn.setblocking(False)
        chunk = b"\xff\xfd\x55" * 20000
        while not stop.is_set():
            try:
                conn.send(chunk)
            except BlockingIOError:
                time.sleep(0.001)
            except OSError:
                break
        conn.close()

    thread = threading.Thread(target=flood, daemon=True)
    thread.start()
    c.config("DEVICE rfc2217://127.0.0.1:%d" % server.getsockname()[1], "USERTIMEOUT 120")
    c.write("exitinfo.bbs", exitinfo())
    door = c.start_door()
    time.sleep(1.5)  # the port opened, the flood under way
    rss_before = status_kb(door.pid, "VmRSS")
    time.sleep(8)
    peak = status_kb(door.pid, "VmHWM")
    asan = sanitized(door.pid)
    print("flood: the door's resident memory %d kB after 1.5 s, peak %d kB after 9.5 s%s"
          % (rss_before, peak, " (AddressSanitizer build)" if asan else ""))
    c.check(peak - rss_before < 4 * 1024, "the flood grew the door from %d kB to %d kB"
            % (rss_before, peak))
    c.check(asan or peak < 8 * 1024, "the door's peak memory is %d kB" % peak)
    sent = time.monotonic()
    door.send_signal(signal.SIGTERM)
    try:
        rc = c.end_door(timeout=20)
    finally:
        stop.set()
        thread.join(timeout=5)
        server.close()
    c.check(rc == 9, "errorlevel %d" % rc)
    c.check(time.monotonic() - sent < 3, "the stop took %.1f s" % (time.monotonic() - sent))


if __name__ == "__main__":
    harness.main(harness.cases(greeting8, lostcarrier9, inherited9, nodevice6, validated0,
                               scriptcheck2, tailsent0, refused6, termhangup8,
                               termhanguplocal9, nokeyboardlocal9, flood9), case_class=Case)
