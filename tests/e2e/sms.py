#!/usr/bin/env python3
"""Runs the real ringvett verifying by a code sent as a text message: ringvett-modemsim plays
the board's line and, on a port of its own, the GSM modem (SMSDEVICE rfc2217://...), which
hands the message to the scripted caller, who types the code back. Checks, byte for byte where
the door decides: the errorlevel, the log, EXITINFO.BBS, the database record, the attempts
file, what reached the caller, the GSM modem's commands and message, and that the caller's
line carried no modem command. And the GSM modem's faults (an error line that repeats the
message, a line longer than the port's queue, a connection dropped), SMSDEVICE naming no
serial line or the caller's own line, and a crash at the code's prompt: the code kept in. And
the nodes of a board taking turns at one GSM modem (one simulator serving a line for each node
and the GSM modem, which takes one connection at a time): four at once, a port another program
holds, a node killed in its turn.

usage: sms.py RINGVETT MODEMSIM CASE
"""
import os
import re
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import wholerun  # noqa: E402
from harness import LOG_HEADER, aborted, entry  # noqa: E402

CRLF = "\r\n"
SENT = "A code has been sent to 217-555-0101. Please enter it: "
OFFER = "If no code comes, type R and Enter for a new one."
NUMBER = "+12175550101"
COMMANDS = ["AT", "ATE0", "AT+CMEE=1", "AT+CPIN?", "AT+CREG?", "AT+CMGF=1", 'AT+CSCS="GSM"',
            'AT+CMGS="%s"' % NUMBER]
ATTEMPT = (r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ %%s 2175550101 #%d John Doe\r\n"
           % wholerun.RECORD_NUMBER)


def configuration(c, line, verify="SMS", **settings):
    """wholerun's board with the text message: NUMBERREGION, the GSM modem of the case's
    simulator (unless `settings` names another), DIALLIMIT for the attempts file; `line` is the
    DEVICE value."""
    values = dict(DEVICE=line, VERIFYBY=verify, NUMBERREGION="US", DIALLIMIT="3 24")
    if c.sim.gsm_port is not None:
        values["SMSDEVICE"] = "rfc2217://127.0.0.1:%d" % c.sim.gsm_port
    values.update(settings)
    lines = wholerun.configured(wholerun.base_config(), **values)
    c.write("rv.cfg", "".join(l + CRLF for l in lines))
    for name, data in wholerun.GOODBYES.items():
        c.write(name, data)
    c.write("exitinfo.bbs", wholerun.exitinfo())


def picks_and_types_the_code(script):
    script.caller.expect("<1,2,A,E>: ").type("1\r").expect(SENT).type_code(0.1)
    return script


def validated_files(c, log):
    c.log_is(LOG_HEADER + log)
    c.file_is("exitinfo.bbs", harness.with_fields(wholerun.exitinfo(), **wholerun.RAISED))
    c.file_is("phones.dat", wholerun.phone_record("2175550101"))
    attempts = c.text("rvdials.txt") or ""
    c.check(re.fullmatch(ATTEMPT % "T" + ATTEMPT % "V", attempts) is not None,
            "the attempts file holds %r" % attempts)


def the_message(c, t):
    c.equal([line for _, line in t.gsm_commands], COMMANDS, "the GSM modem's commands")
    c.equal(len(t.messages), 1, "messages sent")
    if t.messages:
        _, number, text = t.messages[0]
        c.equal(number, NUMBER, "the message's number")
        c.check(re.fullmatch(wholerun.SYSNAME1 + r": your code is \d{6}", text) is not None,
                "the message %r" % text)
        # Everything the modem took: the commands, the text, Ctrl-Z; nothing else.
        c.equal(t.gsm, "".join(l + "\r" for l in COMMANDS) + text + "\x1a", "the GSM bytes")
        code = re.search(r"\d{6}", text).group(0)
        for name in os.listdir(c.folder):
            if name not in harness.Simulator.OWN_FILES:
                c.check(code.encode() not in (c.read(name) or b""), "the code is in " + name)
        c.check(code not in c.stdout, "the code is on the local screen")
        c.check(code not in t.caller, "the code was sent to the caller")


def validated0(c):
    # A caller on a modem line, VERIFYBY SMS: the code instead of the callback.
    c.start_sim(picks_and_types_the_code(harness.Script()), gsm=True)
    configuration(c, "rfc2217://127.0.0.1:%d" % c.sim.port)
    rc = c.run_door(timeout=60)
    t = c.sim_ended()
    c.check(rc == 0, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    validated_files(c, entry("+", " - VALIDATED     - ", "John Doe at " + NUMBER))
    the_message(c, t)
    c.check(SENT + "*" * 7 in t.caller, "the caller's prompt and echo: %r" % t.caller[-300:])
    c.check(wholerun.shown_file("valid.txt") in t.caller, "VALIDGOODBYE not shown")
    for text in ("<Y/N>", "Prepare for an incoming call", "password"):
        c.check(text not in t.caller, "the caller got %r" % text)
    # Nothing went to the board's modem, and the line was never dropped.
    c.equal(t.command_lines(), [], "the line's modem commands")
    c.check("DTR 0" not in t.whats(), "DTR dropped: %r" % t.events)


def telnet0(c):
    # A caller on a network connection with VERIFYBY CHOICE: not asked, the code at once; the
    # board hands the door the connection as an open descriptor.
    script = picks_and_types_the_code(harness.Script())
    script.network()
    c.start_sim(script, gsm=True)
    line = c.sim.connect()
    configuration(c, "fd:%d" % line.fileno(), verify="CHOICE")
    rc = c.run_door(timeout=60, line=line)
    t = c.sim_ended()
    c.check(rc == 0, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    validated_files(c, entry("+", " - VALIDATED     - ", "John Doe at " + NUMBER))
    the_message(c, t)
    c.check("Verify by" not in t.caller, "CHOICE asked a caller with no modem on the line")
    c.check(t.caller.startswith(wholerun.GREETING), "the caller got %r" % t.caller[:200])


def telnetcallback2(c):
    # VERIFYBY CALLBACK on a network connection: the caller refused as not validated before
    # anything of the callback (no long-distance question), no modem command on the line, no
    # message; the node is no worse for it.
    script = harness.Script()
    script.network()
    script.caller.expect("<1,2,A,E>: ").type("1\r")
    c.start_sim(script, gsm=True)
    line = c.sim.connect()
    configuration(c, "fd:%d" % line.fileno(), verify="CALLBACK")
    rc = c.run_door(timeout=60, line=line)
    t = c.sim_ended()
    c.check(rc == 2, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.log_is(LOG_HEADER + entry(" ", " - NETWORK LINE  - ", "John Doe at 217-555-0101"))
    c.check(t.caller.endswith("1\r" + CRLF + CRLF + "You are connected over the network: this "
                              "board cannot call you back." + CRLF
                              + wholerun.shown_file("invalid.txt")),
            "the caller got %r" % t.caller[-300:])
    c.shown("is a network connection with no modem on it: no callback can be made.")
    for text in ("<Y/N>", "Prepare for an incoming call", "ATZ", "AT&D2", "ATH", "aborting"):
        c.check(text not in t.caller, "%r went down the line" % text)
    c.equal(t.gsm_commands, [], "the GSM modem's commands")
    c.equal(c.text("rvdials.txt"), None, "the attempts file")


def cmserror2(c):
    # The network refuses the message: NOT SENT and the modem's answer, nothing raised.
    script = picks_and_types_the_code(harness.Script())
    script.gsm("cms-error", 38)
    c.start_sim(script, gsm=True)
    configuration(c, "rfc2217://127.0.0.1:%d" % c.sim.port)
    rc = c.run_door(timeout=60)
    t = c.sim_ended()
    c.check(rc == 2, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.log_is(LOG_HEADER + entry(" ", " - NOT SENT      - ", "John Doe at " + NUMBER)
             + entry(" ", " - ERR : ", "+CMS ERROR: 38"))
    c.file_is("exitinfo.bbs", wholerun.exitinfo())
    c.file_is("phones.dat", b"")
    attempts = c.text("rvdials.txt") or ""
    c.check(re.fullmatch(ATTEMPT % "T", attempts) is not None, "the attempts file: %r" % attempts)
    c.equal([line for _, line in t.gsm_commands], COMMANDS, "the GSM modem's commands")
    c.equal(t.messages, [], "messages sent")
    c.check(t.caller.endswith(CRLF + "The text message could not be sent. Please try again "
                              "later." + CRLF),
            "the caller got %r" % t.caller[-300:])
    c.shown("Text message not sent: +CMS ERROR: 38")


def code_nowhere(c, t, code):
    """The code is in no file of the node's, not on the local screen, not sent to the caller."""
    for name in os.listdir(c.folder):
        if name not in harness.Simulator.OWN_FILES and os.path.isfile(c.path(name)):
            c.check(code.encode() not in (c.read(name) or b""), "the code is in " + name)
    c.check(code not in c.stdout, "the code is on the local screen")
    c.check(code not in t.caller, "the code was sent to the caller")


def not_sent(c, t, answer):
    """A run that ended NOT SENT with the modem's `answer`, nothing raised."""
    c.log_is(LOG_HEADER + entry(" ", " - NOT SENT      - ", "John Doe at " + NUMBER)
             + entry(" ", " - ERR : ", answer))
    c.file_is("exitinfo.bbs", wholerun.exitinfo())
    c.check(t.caller.endswith(CRLF + "The text message could not be sent. Please try again "
                              "later." + CRLF),
            "the caller got %r" % t.caller[-300:])
    c.shown("Text message not sent: " + answer)


def repeatedtext2(c):
    # The modem's error line repeats the message: NOT SENT with that line, the code masked.
    script = picks_and_types_the_code(harness.Script())
    script.gsm("cms-error", 500)
    script.gsm("repeats-text")
    c.start_sim(script, gsm=True)
    configuration(c, "rfc2217://127.0.0.1:%d" % c.sim.port)
    rc = c.run_door(timeout=60)
    t = c.sim_ended()
    c.check(rc == 2, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    not_sent(c, t, "+CMS ERROR: 500 " + wholerun.SYSNAME1 + ": your code is ******")
    code = re.search(r"your code is (\d{6})\x1a", t.gsm)
    c.check(code is not None, "the GSM modem took %r" % t.gsm)
    if code:
        code_nowhere(c, t, code.group(1))


def segvatcode(c):
    # SIGSEGV while the door waits for the code, started with as large a core limit as may be:
    # it ends by that signal as before, and no core file holds the code. Meanwhile the process
    # had no core limit, and (for a user other than root) its memory was closed.
    c.start_sim(picks_and_types_the_code(harness.Script()), gsm=True)
    configuration(c, "rfc2217://127.0.0.1:%d" % c.sim.port)
    door = c.start_door(core=True)
    c.screen.wait_for(SENT)
    with open("/proc/%d/limits" % door.pid) as f:
        core = [l.split()[4] for l in f if l.startswith("Max core file size")]
    c.equal(core, ["0"], "the door's core limit")
    if os.geteuid() != 0:
        try:
            open("/proc/%d/mem" % door.pid, "rb").close()
            c.check(False, "the door's memory could be opened by its own user")
        except PermissionError:
            pass
    os.kill(door.pid, signal.SIGSEGV)
    rc = c.end_door(timeout=30)
    c.sim_ended()
    c.check(rc == -signal.SIGSEGV, "ended with %d, not by SIGSEGV" % rc)
    cores = [n for n in os.listdir(c.folder) if n.startswith("core")]
    c.equal(cores, [], "core files in the node's folder")


def longline0(c):
    # A line longer than the port's queue arrives with the message's answer in one piece: every
    # byte is read, the line cut, the answer after it still seen, at once.
    script = picks_and_types_the_code(harness.Script())
    script.gsm("long-line", 60000)
    c.start_sim(script, gsm=True)
    configuration(c, "rfc2217://127.0.0.1:%d" % c.sim.port)
    rc = c.run_door(timeout=90)
    t = c.sim_ended()
    c.check(rc == 0, "errorlevel %d after %.1f s (%s)" % (rc, c.elapsed, c.stdout[-800:]))
    c.check(c.elapsed < 20, "the run took %.1f s" % c.elapsed)
    validated_files(c, entry("+", " - VALIDATED     - ", "John Doe at " + NUMBER))
    c.equal(len(t.messages), 1, "messages sent")


def dropped2(c):
    # The GSM modem's connection closes right after Ctrl-Z: NOT SENT at once, saying so.
    script = picks_and_types_the_code(harness.Script())
    script.gsm("drops")
    c.start_sim(script, gsm=True)
    configuration(c, "rfc2217://127.0.0.1:%d" % c.sim.port)
    rc = c.run_door(timeout=90)
    t = c.sim_ended()
    c.check(rc == 2, "errorlevel %d after %.1f s (%s)" % (rc, c.elapsed, c.stdout[-800:]))
    c.check(c.elapsed < 20, "the run took %.1f s" % c.elapsed)
    gone = "The GSM modem's line has gone: 127.0.0.1:%d: " % c.sim.gsm_port
    log = c.text("rv.log") or ""
    c.check(" - ERR : " + gone in log, "the log: %r" % log[-300:])
    c.check(gone in c.stdout, "the screen lacks %r" % gone)
    c.equal(t.messages, [], "messages sent")


def notaline2(c):
    # SMSDEVICE naming a regular file or a FIFO: NOT SENT with what it is, nothing written.
    c.write("modem", "")
    os.mkfifo(c.path("fifo"))
    reader = os.open(c.path("fifo"), os.O_RDONLY | os.O_NONBLOCK)
    try:
        for name, what in (("modem", "a regular file"), ("fifo", "a pipe")):
            c.start_sim(picks_and_types_the_code(harness.Script()))
            configuration(c, "rfc2217://127.0.0.1:%d" % c.sim.port, SMSDEVICE=c.path(name))
            rc = c.run_door(timeout=60)
            c.sim_ended()
            answer = "SMSDEVICE could not be opened: %s is %s, not a serial line" % (
                c.path(name), what)
            c.check(rc == 2, "%s: errorlevel %d (%s)" % (name, rc, c.stdout[-800:]))
            c.check(" - ERR : " + answer + "\r\n" in (c.text("rv.log") or ""),
                    "%s: the log %r" % (name, (c.text("rv.log") or "")[-300:]))
        c.equal(c.read("modem"), b"", "what the regular file holds")
        c.equal(os.read(reader, 64), b"", "what went into the FIFO")
    finally:
        os.close(reader)


def callersline9(c):
    # SMSDEVICE written otherwise than DEVICE names the caller's own line: it is known as that
    # line, turned off with a warning, and the door calls back instead; no modem command goes
    # down the caller's line as a text message.
    script = harness.Script()
    script.caller.expect("<1,2,A,E>: ").type("1\r").expect("? <Y/N>").after(0.5).hang_up()
    c.start_sim(script)
    configuration(c, "rfc2217://127.0.0.1:%d" % c.sim.port,
                  SMSDEVICE="rfc2217://localhost:%d" % c.sim.port)
    rc = c.run_door(timeout=60)
    t = c.sim_ended()
    c.check(rc == 9, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.shown("SMSDEVICE ignored: it names the caller's line (DEVICE), not a GSM modem.")
    c.check("Sending a text message" not in t.caller, "a text message was begun")
    c.equal(t.command_lines(), [], "the line's modem commands")


def resend0(c):
    # The caller asks for a new code with R and types the one the second message holds: the
    # prompt as before, two messages, each counted, the first code void.
    script = harness.Script()
    script.caller.expect("<1,2,A,E>: ").type("1\r").expect(OFFER + CRLF + SENT).type("r\r") \
        .expect(SENT).type_code(0.1)
    c.start_sim(script, gsm=True)
    configuration(c, "rfc2217://127.0.0.1:%d" % c.sim.port)
    rc = c.run_door(timeout=60)
    t = c.sim_ended()
    c.check(rc == 0, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.log_is(LOG_HEADER + entry("+", " - VALIDATED     - ", "John Doe at " + NUMBER))
    attempts = c.text("rvdials.txt") or ""
    c.check(re.fullmatch(ATTEMPT % "T" + ATTEMPT % "T" + ATTEMPT % "V", attempts) is not None,
            "the attempts file holds %r" % attempts)
    c.equal(len(t.messages), 2, "messages sent")
    c.equal(t.caller.count(OFFER), 1, "offers of a new code")
    c.equal(t.caller.count(SENT), 2, "prompts")
    c.check("Wrong code" not in t.caller, "the new code was refused: %r" % t.caller[-300:])


WAITING = CRLF + "Waiting for the text-message modem..."


def node(c, folder, line, name, phone, record, **settings):
    """A node of a board whose nodes share one GSM modem (the case's simulator's) and one
    USERDIR (the case's folder's shared/): its folder, configuration, goodbye files and
    EXITINFO.BBS for `name` at `phone`, on the simulator's line `line` (from 1)."""
    os.makedirs(folder, exist_ok=True)
    values = dict(DEVICE="rfc2217://127.0.0.1:%d" % c.sim.ports[line - 1], VERIFYBY="SMS",
                  NUMBERREGION="US", SMSDEVICE="rfc2217://127.0.0.1:%d" % c.sim.gsm_port,
                  USERDIR=os.path.join(c.path("shared"), "phones.dat"))
    values.update(settings)
    lines = wholerun.configured(wholerun.base_config(), **values)
    c.write(os.path.join(folder, "rv.cfg"), "".join(l + CRLF for l in lines))
    for file, data in wholerun.GOODBYES.items():
        c.write(os.path.join(folder, file), data)
    c.write(os.path.join(folder, "exitinfo.bbs"),
            wholerun.exitinfo(name=name, data_phone=phone, record_number=record))


def start_board(c, phones, network_seconds):
    """The case's simulator as a board of a line for each of `phones`, whose caller picks the
    data phone and types the code its phone gets, and the one GSM modem, whose network answers
    each message after `network_seconds`."""
    scripts = []
    for phone in phones:
        script = harness.Script()
        script.settings.append("phone +1" + phone.replace("-", ""))
        script.caller.expect("<1,2,A,E>: ").type("1\r") \
            .expect("A code has been sent to %s. Please enter it: " % phone).type_code(0.05)
        scripts.append(script)
    scripts[0].gsm("slow", network_seconds)  # the first script's settings are the modem's
    c.start_sim(scripts, gsm=True)


def start_node(c, folder):
    return subprocess.Popen(
        [c.ringvett], cwd=folder, stdin=subprocess.DEVNULL,
        stdout=open(os.path.join(folder, "screen.txt"), "wb"),
        stderr=subprocess.STDOUT, env=harness.door_env())


def node_log(folder):
    try:
        with open(os.path.join(folder, "rv.log"), "rb") as f:
            return f.read().decode("latin-1")
    except FileNotFoundError:
        return ""


def fournodes0(c):
    # Four nodes verify by text at once, each its own caller and number, through one GSM modem
    # that takes one connection at a time (another is told "Port already in use", as ser2net
    # tells it): the nodes take turns, four texts go, all four callers are validated, and a
    # node that waited said so to its caller once.
    os.makedirs(c.path("shared"))
    phones = ["217-555-01%d" % (11 + i) for i in range(4)]
    start_board(c, phones, network_seconds=0.5)
    folders = [c.path("node%d" % (i + 1)) for i in range(4)]
    for i, folder in enumerate(folders):
        node(c, folder, i + 1, "Caller %d" % (i + 1), phones[i], 11 + i)
    t0 = time.monotonic()
    doors = [start_node(c, folder) for folder in folders]
    codes = []
    for door in doors:
        try:
            codes.append(door.wait(timeout=60))
        except subprocess.TimeoutExpired:
            door.kill()
            codes.append(door.wait())
    took = time.monotonic() - t0
    c.check(c.sim.stop(10), "ringvett-modemsim still running after its connections")
    lines = [c.sim.transcript(i + 1) for i in range(4)]
    waited = [t.caller.count(WAITING) for t in lines]
    print("four nodes at once: errorlevels %r in %.1f s; callers told to wait: %r"
          % (codes, took, waited))
    c.equal(codes, [0, 0, 0, 0], "the errorlevels")
    for i, folder in enumerate(folders):
        c.check(" - VALIDATED     - Caller %d at +1%s" % (i + 1, phones[i].replace("-", ""))
                in node_log(folder), "node %d's log: %r" % (i + 1, node_log(folder)[-300:]))
    messages = max((t.messages for t in lines), key=len)
    c.equal(sorted(number for _, number, _ in messages),
            ["+1" + p.replace("-", "") for p in phones], "the messages' numbers")
    # At once, some had to wait: each that did was told so once, before its code was sent.
    c.check(all(w <= 1 for w in waited) and sum(waited) >= 1, "told to wait: %r" % waited)
    db = c.read(os.path.join("shared", "phones.dat")) or b""
    c.equal(len(db), 4 * 60, "the database's size")


def gsmbusy0(c):
    # Another program has the GSM modem's network port for two seconds: the door's connection
    # is refused as in use ("Port already in use"), the caller is told to wait, once, and the
    # port is tried again until it is free; the text goes, the caller is validated.
    script = picks_and_types_the_code(harness.Script())
    script.gsm("slow", 0.3)
    c.start_sim(script, gsm=True)
    other = socket.create_connection(("127.0.0.1", c.sim.gsm_port))
    configuration(c, "rfc2217://127.0.0.1:%d" % c.sim.port)
    door = c.start_door()
    c.screen.wait_for("Sending a text message")
    time.sleep(2)
    other.close()
    rc = c.end_door(timeout=60)
    t = c.sim_ended()
    c.check(rc == 0, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.equal(t.caller.count(WAITING), 1, "the notices to wait")
    c.check(WAITING + CRLF + OFFER in t.caller, "the caller got %r" % t.caller[-400:])
    validated_files(c, entry("+", " - VALIDATED     - ", "John Doe at " + NUMBER))
    c.equal(len(t.messages), 1, "messages sent")
    print("the port was free again after 2 s; the run took %.1f s" % c.elapsed)


def killedturn0(c):
    # A node killed while it holds the GSM modem gives its turn up with its life: the node that
    # waited for it sends at once, and its caller is validated.
    os.makedirs(c.path("shared"))
    phones = ["217-555-0121", "217-555-0122"]
    start_board(c, phones, network_seconds=3)
    folders = [c.path("node1"), c.path("node2")]
    for i, folder in enumerate(folders):
        node(c, folder, i + 1, "Caller %d" % (i + 1), phones[i], 21 + i)
    first = start_node(c, folders[0])
    end = time.monotonic() + 20
    while "Sending a text message" not in node_screen(folders[0]) and time.monotonic() < end:
        time.sleep(0.05)
    second = start_node(c, folders[1])
    # The second node is waiting for its turn once its caller has been told so.
    while time.monotonic() < end and WAITING not in node_screen(folders[1]):
        time.sleep(0.05)
    c.check(WAITING in node_screen(folders[1]), "the second node never waited")
    first.kill()
    killed = time.monotonic()
    first.wait()
    rc = second.wait(timeout=60)
    took = time.monotonic() - killed
    c.check(c.sim.stop(10), "ringvett-modemsim still running after its connections")
    print("the second node, its turn after the first was killed: errorlevel %d, %.1f s later"
          % (rc, took))
    c.equal(rc, 0, "the second node's errorlevel")
    c.check(" - VALIDATED     - Caller 2 at +12175550122" in node_log(folders[1]),
            "the second node's log: %r" % node_log(folders[1])[-300:])
    # Its message took the network's three seconds, and no wait for the killed node's lock.
    c.check(took < 8, "the second node ended %.1f s after the first was killed" % took)


def node_screen(folder):
    with open(os.path.join(folder, "screen.txt"), "rb") as f:
        return f.read().decode("latin-1")


def simscript(c):
    # The simulator's own words for the GSM modem, the network line and the code's step.
    c.write("good.txt", "network\nphone +12175550101\ngsm cms-error 500\ngsm roaming\ngsm slow\n"
            "gsm repeats-text\ngsm long-line 5000\ncaller\n  type-code 0.3\n")
    p = harness.subprocess.run([c.modemsim, "--check", c.path("good.txt")], capture_output=True)
    c.equal((p.returncode, p.stdout.decode()),
            (0, "caller on line at the start: yes\nmodem: answers\n"
                "line: a network connection, no modem\n"
                "the caller's phone: +12175550101\n"
                "gsm: +CMS ERROR: 500, the error repeats the text, a line of 5000 bytes before "
                "the answer, roaming, the network answers after 20 s\n"
                "speed 2400\ncaller 1\n  type-code gap 0.3\n"), "how good.txt was read")
    for script, error in (("gsm no-sims\n", "line 1: unknown gsm fault \"no-sims\""),
                          ("gsm pin 3\n", "line 1: gsm no-sim | pin"),
                          ("caller\n  gsm pin\n", "line 2: gsm is a modem setting"),
                          ("phone 2175550101\n", "line 1: phone needs the caller's number in "
                           "E.164 form"),
                          ("type-code\n", "line 1: type-code belongs to a caller script")):
        c.write("bad.txt", script)
        p = harness.subprocess.run([c.modemsim, "--check", c.path("bad.txt")],
                                   capture_output=True)
        c.check(p.returncode == 2 and error in p.stderr.decode(),
                "%r: status %d, %r" % (script, p.returncode, p.stderr))


if __name__ == "__main__":
    harness.main(harness.cases(validated0, telnet0, telnetcallback2, cmserror2, resend0,
                               repeatedtext2, segvatcode, longline0, dropped2, notaline2,
                               callersline9, fournodes0, gsmbusy0, killedturn0,
                               simscript),
                 needs=lambda name: "modem" if name == "simscript" else "modem numbers whole")
