#!/usr/bin/env python3
"""Runs the real ringvett, with the real number plugin, on boards outside North America: a node
of London and one of Berlin, each configured as examples/gb-node and examples/de-node are (the
simulator's port, and no pauses to spare). Shows for both: a local caller validated with the
national number dialled and no "1-" question; a number of another area refused under NOLDCALL
(7, nothing dialled); a number on file in its national form typed in its + form (4, and
ringvett-db finding it in every form); a number abroad dialled as the region dials abroad where
long distance is allowed. Then a GB mobile verified by text message, as written there and in
its + form; and on a North American
board a number typed with the international prefix and verified by text, which a second
account's 217-555-0101 then finds (4). Checks the errorlevel, the log, the dials, the
database, the message's number.

usage: region.py RINGVETT MODEMSIM RINGVETT_DB CASE
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import sms  # noqa: E402  (a North American board with the text message)
import wholerun  # noqa: E402
from harness import CRLF, LOG_HEADER, entry  # noqa: E402

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
NAME = "John Smith"

BOARDS = {
    "gb": dict(example="gb-node", local="020 79460958", local_dial="02079460958",
               other="0161 4960000", other_dial="01614960000", other_area="0161",
               plus="+44 20 79460958", abroad="0044 2079460958", kept="02079460958"),
    "de": dict(example="de-node", local="030 12345678", local_dial="03012345678",
               other="089 12345678", other_dial="08912345678", other_area="089",
               plus="+49 30 12345678", abroad="0049 3012345678", kept="03012345678"),
}


class Case(harness.Case):
    def __init__(self, folder, ringvett, modemsim, db):
        super().__init__(folder, ringvett, modemsim)
        self.db = db

    def node(self, board, script, gsm=False, data_phone=None, **settings):
        """The example's node in the case's folder, its DEVICE the simulator playing `script`
        (and SMSDEVICE its GSM modem when `gsm`), with `settings` set in place."""
        example = os.path.join(EXAMPLES, BOARDS[board]["example"])
        for name in os.listdir(example):
            with open(os.path.join(example, name), "rb") as f:
                self.write(name, f.read())
        port = self.start_sim(script, gsm=gsm)
        if gsm:
            settings["SMSDEVICE"] = "rfc2217://127.0.0.1:%d" % self.sim.gsm_port
        lines = (self.text("rv.cfg") or "").split(CRLF)[:-1]
        lines = wholerun.configured(lines, DEVICE="rfc2217://127.0.0.1:%d" % port, WAITTIME="0",
                                    MAXATTEMPTS="1", MODEMTIMEOUT="10", USERTIMEOUT="20",
                                    **settings)
        self.write("rv.cfg", CRLF.join(lines) + CRLF)
        self.write("exitinfo.bbs", harness.exitinfo(
            baud=2400, name=NAME, password="SECRET", data_phone=data_phone or BOARDS[board]["local"],
            home_phone=BOARDS[board]["other"], security=10, record_number=7))

    def run(self):
        rc = self.run_door(timeout=60)
        return rc, self.sim_ended()

    def db_run(self, *args):
        """ringvett-db on the node's configuration; in the build tree it is given the plugin
        that lies below the door (installed, both find it in lib/ringvett/)."""
        env = dict(os.environ, RINGVETT_NUMBERS_PLUGIN=os.path.join(
            os.path.dirname(self.ringvett), "lib", "ringvett", "ringvett-numbers.so"))
        p = subprocess.run([self.db, "--config", "rv.cfg", *args], cwd=self.folder,
                           capture_output=True, timeout=60, env=env)
        return p.returncode, p.stdout.decode("latin-1")


def record(number, name=NAME, date="{DATE8}", user=7):
    return harness.phone_record(number, name, date, user)


def called_back(script):
    """After the choice: no question, Enter, the callback answered, the password."""
    script.dial_connect(1)
    return script.caller.expect("Press <ENTER>.").type("\r").wait_callback() \
        .expect("carefully: ").type("SECRET\r")


def typed(script, number):
    return script.caller.expect("<1,2,A,E>: ").type("E\r").expect("Number: ") \
        .type(number + "\r").expect("correct? ").type("Y\r")


def no_question(c, t):
    c.check("Will I need to dial a 1-" not in t.caller and "<Y/N>" not in t.caller,
            "the caller was asked about a 1-: %r" % t.caller[-400:])


def local0(c, board):
    # The data phone, in the board's own area: called back at its national number.
    b = BOARDS[board]
    script = harness.Script()
    script.caller.expect("<1,2,A,E>: ").type("1\r")
    called_back(script)
    c.node(board, script)
    rc, t = c.run()
    c.check(rc == 0, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.equal(t.dials(), ["T" + b["local_dial"]], "the dials")
    no_question(c, t)
    c.log_is(LOG_HEADER + entry("+", " - VALIDATED     - ", NAME + " at " + b["local_dial"]))
    c.file_is("phones.dat", record(b["kept"]))


def otherarea7(c, board):
    # The home phone, in another area of the country: long distance, refused (NOLDCALL).
    b = BOARDS[board]
    script = harness.Script()
    script.caller.expect("<1,2,A,E>: ").type("2\r")
    c.node(board, script)
    rc, t = c.run()
    c.check(rc == 7, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.equal(t.dials(), [], "the dials")
    no_question(c, t)
    c.log_is(LOG_HEADER + entry(" ", " - LONG DISTANCE - ", NAME + " at " + b["other_dial"]))
    ld = (c.text("ld.txt") or "?").split(CRLF)[0]
    c.check(ld in t.caller, "LDGOODBYE not shown: %r" % t.caller[-400:])
    c.shown("Area code %s is not in the AREACODE list - calling it as long distance."
            % b["other_area"])
    c.file_is("phones.dat", b"")


def plusdupe4(c, board):
    # Another account's record holds the national number; this caller types its + form.
    b = BOARDS[board]
    script = harness.Script()
    typed(script, b["plus"])
    c.node(board, script)
    db = record(b["kept"], "Ann Other", "01-02-26", 9)
    c.write("phones.dat", db)
    rc, t = c.run()
    c.check(rc == 4, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.equal(t.dials(), [], "the dials")
    c.log_is(LOG_HEADER + entry("#", " - PHONE DUPE    - ", NAME + " at " + b["plus"]))
    c.file_is("phones.dat", db)
    # The sysop's tool reads numbers by the same plan: every way of writing it finds the record.
    for number in (b["plus"], b["local"], b["abroad"]):
        rc, out = c.db_run("find", number)
        c.check(rc == 0 and out.startswith(b["kept"]) and "Ann Other" in out,
                "ringvett-db find %s: %d %r" % (number, rc, out))


def abroad0(c, board):
    # Long distance allowed: a North American number dialled as the board's region dials it.
    script = harness.Script()
    typed(script, "+1 212 555 0147")
    called_back(script)
    c.node(board, script, LONGDISTANCE="LDCALL")
    rc, t = c.run()
    c.check(rc == 0, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.equal(t.dials(), ["T0012125550147"], "the dials")
    no_question(c, t)
    c.log_is(LOG_HEADER + entry("+", " - VALIDATED     - ", NAME + " at 0012125550147"))
    c.shown("Number 12125550147 is in another country - calling it as long distance.")
    c.file_is("phones.dat", record("+12125550147"))


def gbtext0(c):
    # A GB mobile, verified by a code sent to its E.164 form: the data phone in its national
    # form, then (another account) typed in its + form, which the record keeps nationally.
    for number, pick in (("07400 123456", None), ("+44 7400 123456", "E")):
        sent = "A code has been sent to %s. Please enter it: " % number
        script = harness.Script()
        if pick is None:
            script.caller.expect("<1,2,A,E>: ").type("1\r")
        else:
            typed(script, number)
        script.caller.expect(sent).type_code(0.1)
        c.node("gb", script, gsm=True, data_phone="07400 123456", VERIFYBY="SMS")
        c.write("phones.dat", b"")
        rc, t = c.run()
        c.check(rc == 0, "%s: errorlevel %d (%s)" % (number, rc, c.stdout[-800:]))
        c.equal([n for _, n, _ in t.messages], ["+447400123456"], "the messages' numbers")
        c.log_is(LOG_HEADER + entry("+", " - VALIDATED     - ", NAME + " at +447400123456"))
        c.file_is("phones.dat", record("07400123456"))
        os.remove(c.path("rv.log"))


def usintlprefix4(c):
    # North America: account A types its number with the international prefix 011 and is
    # verified by text; the record keys as the number (its ten digits, not its first 12
    # characters), so account B's 217-555-0101 is the same line.
    script = harness.Script()
    typed(script, "01112175550101").expect("A code has been sent to 01112175550101. Please "
                                           "enter it: ").type_code(0.1)
    c.start_sim(script, gsm=True)
    sms.configuration(c, "rfc2217://127.0.0.1:%d" % c.sim.port, EDITPHONE="1")
    rc = c.run_door(timeout=60)
    t = c.sim_ended()
    c.check(rc == 0, "A: errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.equal([number for _, number, _ in t.messages], ["+12175550101"], "A's message")
    a = c.read("phones.dat") or b""
    c.check(a[:12] == b"2175550101  ", "A's record holds %r" % a[:12])

    script = harness.Script()
    script.caller.expect("<1,2,A,E>: ").type("1\r")
    c.start_sim(script, gsm=True)
    sms.configuration(c, "rfc2217://127.0.0.1:%d" % c.sim.port, EDITPHONE="1")
    c.write("exitinfo.bbs", wholerun.exitinfo(name="Ann Other"))
    rc = c.run_door(timeout=60)
    t = c.sim_ended()
    c.check(rc == 4, "B: errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.equal(t.messages, [], "B's messages")
    c.check("This Phone Number is already in use." in t.caller, "B was not told")
    c.file_is("phones.dat", a)
    # An older door's record of the same line, cut at 12 characters: one the key cannot read.
    c.write("phones.dat", a + record("011121755501", "Old Record", "01-02-26", 9))
    rc, out = c.db_run("check")
    c.check(rc == 1 and re.search(r"record 2 \(offset 60\): the key cannot read the number "
                                  r"\"011121755501\"", out) is not None,
            "ringvett-db check: %d %r" % (rc, out))


def for_both(case):
    """The case once for each board: gb<case> and de<case>."""
    def on(board):
        f = (lambda c: case(c, board))
        f.__name__ = board + case.__name__
        return f
    return [on("gb"), on("de")]


if __name__ == "__main__":
    harness.main(harness.cases(*for_both(local0), *for_both(otherarea7), *for_both(plusdupe4),
                               *for_both(abroad0), gbtext0, usintlprefix4),
                 case_class=Case, programs_named=("RINGVETT", "MODEMSIM", "RINGVETT_DB"),
                 needs=lambda name: "modem numbers db whole")
