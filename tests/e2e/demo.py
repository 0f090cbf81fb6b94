#!/usr/bin/python3
"""The README's demo: one whole callback of the real door against the bundled simulator.

ringvett-modemsim plays the board's modem and a caller who picks a number, says no "1-" is
needed, presses Enter, answers the callback and types the right password. ringvett runs in
this terminal (the framed local screen when there is one) in a scratch folder made for it.
Afterwards the demo prints the errorlevel, the new log lines, the EXITINFO.BBS fields that
changed and the database record.

With --sms the caller arrives over telnet instead: the board (this script) hands the door the
network connection as descriptor 3, VERIFYBY CHOICE sends such a caller a code by text message
through the GSM modem that ringvett-modemsim plays on a port of its own, and the caller types
the code from the message. The summary adds the attempts file, what the caller received, and
the GSM modem's commands and message. A FAULT of the GSM modem (cms-error, no-sim, pin,
not-registered, no-answer, slow) shows how a message that is not sent ends; roaming, one the
modem sends all the same.

usage: demo.py RINGVETT MODEMSIM [--sms [FAULT]] [--test]
  --test: remove the scratch folder at the end, and exit 0 only when the caller was validated,
          the access raised and the number recorded (the test suite runs the demo this way)
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import wholerun  # noqa: E402  (the caller's record and the board's files)

# The GSM modem's faults of ringvett-modemsim's script that the demo plays.
FAULTS = ("cms-error", "no-sim", "pin", "not-registered", "roaming", "slow", "no-answer")

# The scripted caller takes its time, so that the dialogue can be followed on the screen.
THINK = 1.5
KEY_GAP = 0.25


def caller_script():
    script = harness.Script()
    c = script.caller
    c.expect("<1,2,A,E>: ").after(THINK).type("1\r", KEY_GAP)
    c.expect("? <Y/N>").after(THINK).type("n\r", KEY_GAP)
    c.expect("Press <ENTER>.").after(THINK).type("\r", KEY_GAP)
    script.dial_connect(delay=3)
    c.wait_callback()
    c.expect("Please enter your password carefully: ").after(THINK).type("secret\r", KEY_GAP)
    return script


def sms_script(fault):
    """The telnet caller: picks the first number, reads the text message on the phone, types
    the code."""
    script = harness.Script()
    script.network()
    if fault:
        script.gsm(fault)
    c = script.caller
    c.expect("<1,2,A,E>: ").after(THINK).type("1\r", KEY_GAP)
    c.expect("Please enter it: ").after(THINK).type_code(KEY_GAP)
    return script


def configuration(port, direct, gsm_port=None, line=None):
    settings = dict(USERTIMEOUT="120", MODEMTIMEOUT="30")
    if gsm_port is not None:
        # The line is the telnet connection the board hands over; the GSM modem is the
        # simulator's second port.
        settings.update(DEVICE="fd:%d" % line, VERIFYBY="CHOICE", NUMBERREGION="US",
                        SMSDEVICE="rfc2217://127.0.0.1:%d" % gsm_port, DIALLIMIT="3 24")
    if direct:
        settings.update(DISPLAY="DIRECT", FOREGROUND="15", BACKGROUND="1", WINDOWFOREGROUND="14",
                        WINDOWBACKGROUND="1", WINDOWFRAME="2")
    lines = wholerun.configured(wholerun.base_config(), **settings)
    return "".join(line.replace("{PORT}", str(port)) + "\r\n" for line in lines)


def errorlevel_meaning(code):
    """What the errorlevel tells the board, from the table the manual page is made of."""
    table = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "doc",
                         "errorlevels.txt")
    with open(table, encoding="utf-8") as f:
        for line in f:
            number, _, meaning = line.rstrip("\n").partition(" ")
            if number == str(code):
                return meaning
    return None


def shown_fields(record):
    """The fields the door may change, as the demo shows them."""
    f = harness.exitinfo_fields(record)
    out = [("SecurityLevel", str(f["security"])), ("UserTimeLimit", str(f["time_limit"]))]
    out += [("UserFlags " + "ABCD"[i], "".join("X" if b >> k & 1 else "-" for k in range(8)))
            for i, b in enumerate(f["flags"])]
    return out + [("DataPhone", repr(f["data_phone"]))]


def printable(text):
    """A transcript's text as lines: control bytes but CR LF shown as ^X."""
    out = []
    for line in text.split("\r\n"):
        out.append("".join(ch if " " <= ch < "\x7f" else "^" + chr(ord(ch) ^ 0x40)
                           if ord(ch) < 32 else "\\x%02x" % ord(ch) for ch in line))
    return out


def show_sms_summary(folder, transcript):
    print()
    print("Attempts file (rvdials.txt):")
    path = os.path.join(folder, "rvdials.txt")
    for line in (open(path, "rb").read().decode("cp437").splitlines()
                 if os.path.exists(path) else ["(none)"]):
        print("  | " + line)
    print()
    print("What the telnet caller received:")
    for line in printable(transcript.caller):
        print("  | " + line)
    print()
    print("The GSM modem's commands and the message it sent:")
    for at, line in transcript.gsm_commands:
        print("  %7.3f s  %s" % (at, line))
    for at, number, text in transcript.messages:
        print("  %7.3f s  message to %s: %r" % (at, number, text))
    if not transcript.messages:
        print("  (no message sent)")


def main():
    ringvett, simulator = (os.path.abspath(p) for p in sys.argv[1:3])
    args = sys.argv[3:]
    sms = "--sms" in args
    fault = None
    if sms and args.index("--sms") + 1 < len(args):
        fault = args[args.index("--sms") + 1]
        fault = None if fault.startswith("--") else fault
    if fault is not None and fault not in FAULTS:
        sys.stderr.write("usage: demo.py RINGVETT MODEMSIM [--sms [FAULT]] [--test]\n"
                         "  FAULT of the GSM modem: %s\n" % " ".join(FAULTS))
        sys.exit(2)
    folder = tempfile.mkdtemp(prefix="ringvett-demo-")
    direct = sys.stdout.isatty() and os.environ.get("TERM", "dumb") != "dumb"
    record = wholerun.exitinfo()
    files = dict(wholerun.GOODBYES)
    files["exitinfo.bbs"] = record
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    sim = harness.Simulator(simulator, sms_script(fault) if sms else caller_script(), folder,
                            gsm=sms)
    port = sim.start()
    # The board's part for a telnet caller: the connection, handed to the door as it is.
    line = sim.connect() if sms else None
    with open(os.path.join(folder, "rv.cfg"), "w", newline="") as f:
        f.write(configuration(port, direct, sim.gsm_port, line and line.fileno()))

    print("Scratch folder: %s" % folder)
    if sms:
        print("ringvett-modemsim plays a telnet caller on 127.0.0.1:%d, whose connection the"
              % port)
        print("door gets as DEVICE fd:%d, and a GSM modem on SMSDEVICE rfc2217://127.0.0.1:%d."
              % (line.fileno(), sim.gsm_port))
    else:
        print("ringvett-modemsim listens on 127.0.0.1:%d; the door calls it through" % port)
        print("DEVICE rfc2217://127.0.0.1:%d." % port)
    print("The caller's script is modemsim.script there.")
    if direct:
        print("The door's local screen follows; F1 chats with the caller, F2 opens a shell.")
        time.sleep(3)
    try:
        if sms:
            door = subprocess.Popen([ringvett], cwd=folder, pass_fds=(line.fileno(),))
            line.close()  # the door holds the only copy: its end is the caller's hang-up
            errorlevel = door.wait()
        else:
            errorlevel = subprocess.run([ringvett], cwd=folder).returncode
    finally:
        sim.stop()

    print()
    meaning = errorlevel_meaning(errorlevel)
    print("Errorlevel %d: %s" % (errorlevel, meaning or "not an errorlevel of the door"))
    print()
    print("New lines in the activity log (rv.log):")
    log_path = os.path.join(folder, "rv.log")
    if os.path.exists(log_path):
        for line in open(log_path, "rb").read().decode("cp437").splitlines():
            print("  | " + line)
    else:
        print("  (none)")
    print()
    print("EXITINFO.BBS fields that changed:")
    with open(os.path.join(folder, "exitinfo.bbs"), "rb") as f:
        after = f.read()
    changed = False
    for (name, old), (_, new) in zip(shown_fields(record), shown_fields(after)):
        if old != new:
            changed = True
            print("  %-14s %-16s -> %s" % (name, old, new))
    if not changed:
        print("  (none)")
    print()
    print("Phone-number database (phones.dat):")
    db_path = os.path.join(folder, "phones.dat")
    data = open(db_path, "rb").read() if os.path.exists(db_path) else b""
    if not data:
        print("  (no record)")
    for i in range(0, len(data) - 59, 60):
        rec = data[i:i + 60]
        name = rec[13:13 + min(rec[12], 35)].decode("cp437")
        print("  phone %r, name %r, date %s, user record %d"
              % (rec[0:12].decode("cp437"), name, rec[48:56].decode("cp437"),
                 struct.unpack_from("<H", rec, 56)[0]))
    transcript = sim.transcript()
    if sms:
        show_sms_summary(folder, transcript)
    print()
    if "--test" not in sys.argv:
        print("What the caller received, the modem's commands and the line's changes are in")
        print(os.path.join(folder, "modemsim.transcript"))
        return errorlevel
    shutil.rmtree(folder, ignore_errors=True)
    validated = (errorlevel == 0 and meaning and harness.exitinfo_fields(after)["security"] == 50
                 and len(data) == 60 and data[:12] == b"2175550101  ")
    if sms:
        validated = validated and len(transcript.messages) == 1
    print("demo " + ("validated the caller" if validated else "FAILED"))
    return 0 if validated else 1


if __name__ == "__main__":
    sys.exit(main())
