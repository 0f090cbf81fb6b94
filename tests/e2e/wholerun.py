#!/usr/bin/python3
"""Whole runs of the real ringvett, one scenario for each errorlevel the board can be given.

Each scenario builds a scratch folder (configuration, EXITINFO.BBS, goodbye files, and
whatever database or bad-number file the case needs), starts ringvett-modemsim on 127.0.0.1
with a scripted caller and modem, runs ringvett against it through DEVICE rfc2217://..., and
then checks, byte for byte: the errorlevel, the activity log (every line to the character, the
date and time of each entry within the run), EXITINFO.BBS, the phone-number database, the
bad-number file, the files left in the folder, everything that reached the caller, the dial
commands the modem took, and a few lines of the local screen.

usage: wholerun.py --list
       wholerun.py RINGVETT MODEMSIM SCENARIO [--keep]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import BAD_HEADER, LOG_HEADER, aborted, entry  # noqa: E402

CR = "\r"
CRLF = "\r\n"
BEL = "\a"
VERSION = "1.15Q "

# ---------------------------------------------------------------------------------------------
# The board's caller and the files the board hands over.

NAME = "John Doe"
CITY = "Springfield, IL"
PASSWORD = "Secret"  # stored as the board wrote it; typed in any case
DATA_PHONE = "217-555-0101"
HOME_PHONE = "217-555-0102"
RECORD_NUMBER = 7
FLAGS = (0x82, 0x00, 0xFF, 0x10)  # sets A to D as the board has them
SECURITY = 10
TIME_LIMIT = 30

# The door dials the number without punctuation and without the board's own area code.
DIAL_LOCAL = "5550101"
DIAL_LONG = "1" + DIAL_LOCAL

SYSNAME1 = "The Test Board"
SYSNAME2 = "Springfield's Finest"

GOODBYES = {
    "valid.txt": b"Welcome aboard, you are validated.\nEnjoy the board!\r\n",
    "invalid.txt": b"Sorry, that was not your password.\n",
    "ld.txt": b"Long distance callbacks are not allowed.\nPlease write to the sysop.\n",
}

# Bytes behind the 644-byte record: the door must neither read nor change them.
EXITINFO_TRAILER = b"<board's own bytes behind the record>"


def exitinfo(**changes):
    """EXITINFO.BBS: one 644-byte record, every byte the door does not use set to a pattern
    so that a changed byte shows. The name's area keeps the pattern behind the name: the
    database copies all 35 bytes."""
    fields = dict(baud=2400, name=NAME, city=CITY, password=PASSWORD, data_phone=DATA_PHONE,
                  home_phone=HOME_PHONE, flags=FLAGS, security=SECURITY, time_limit=TIME_LIMIT,
                  record_number=RECORD_NUMBER)
    fields.update(changes)
    return harness.exitinfo(harness.pattern(644), EXITINFO_TRAILER, bare=("name",), **fields)


def phone_record(number, record=None, date="{DATE8}"):
    """One 60-byte database record as the door writes it: the number's first 12 digits,
    blank-filled; the date ({DATE8}: the day of the run) as MM-DD-YY."""
    record = record or exitinfo()
    return harness.phone_record(harness.digits(number), record[241:277], date, RECORD_NUMBER)


# ---------------------------------------------------------------------------------------------
# What the caller sees, piece by piece, in the order of the dialogue.

GREETING = CRLF + "Ringvett " + VERSION + CRLF


def echo(keys, masked=False):
    """ReadLine echoes every key to the caller; masked, every key (Enter too) is a star."""
    return "*" * len(keys) if masked else keys


def menu(phones=(DATA_PHONE, HOME_PHONE), edit=False):
    count = {0: "", 1: " one phone number ", 2: " two phone numbers "}[len(phones)]
    prompt = {0: "", 1: "<1,A,E>:", 2: "<1,2,A,E>:"}[len(phones)]
    text = CRLF + "I have" + count + "for you:" + CRLF
    for i, phone in enumerate(phones):
        text += CRLF + "<%d> %s" % (i + 1, phone)
    text += CRLF + "<A> Abort Validation Procedure" + CRLF
    if edit:
        text += "<E> Edit Phone #" + CRLF
    return text + CRLF + "Select a Phone Number or Option: " + prompt + " "


def pick(keys, **kw):
    """The menu, the caller's answer, and the line end that follows every answer."""
    return menu(**kw) + echo(keys) + CRLF


def ld_question():
    return CRLF + CRLF + "Will I need to dial a 1- to call you from " + CITY + "? <Y/N>"


PREPARE = (CRLF + "Prepare for an incoming call to your system.  If your modem" + CRLF
           + "will not auto-answer then when you see the word RING on your screen" + CRLF
           + "type ATA and hit your <ENTER> key...." + CRLF + CRLF
           + "When you are ready to start, Press <ENTER>.")
CLICK = CRLF + CRLF + "Click!"

BEFORE_CALLBACK = (GREETING + CRLF + pick("1\r") + ld_question() + echo("n\r") + PREPARE
                   + echo("\r") + CLICK)

CALLBACK_GREETING = (CRLF * 3 + "Ringvett - Automatic Validation System" + CRLF * 2
                     + SYSNAME1 + CRLF + SYSNAME2 + CRLF + CRLF
                     + "Hello " + NAME + "..." + CRLF
                     + "You will have 3 chances ONLY!  Be careful with keystrokes." + CRLF)


def password_prompt(typed):
    return CRLF + "Please enter your password carefully: " + echo(typed, masked=True)


def shown_file(name):
    """A text file as ShowTextFile sends it: every line, whatever its line end, with CR LF."""
    lines = GOODBYES[name].decode("latin-1").replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return "".join(line + CRLF for line in lines)


CLOSING = SYSNAME1 + CRLF + SYSNAME2 + CRLF + CRLF + " Ringvett; " + VERSION + CRLF + CRLF
ABORTING = BEL + CRLF + "Ringvett is aborting... Please notify the Sysop." + CRLF

# ---------------------------------------------------------------------------------------------
# The activity log: harness.LOG_HEADER, entry and aborted, and who is named in an entry.

def caller(dial=None):
    return NAME + (" at " + dial if dial else "")


# ---------------------------------------------------------------------------------------------
# The configuration every remote scenario starts from; a scenario adds or drops lines.

def base_config():
    return [
        "% The Test Board, node 1: its modem is ringvett-modemsim on this machine",
        "SYSOPNAME Jane Sysop",
        "SYSNAME1 " + SYSNAME1,
        "SYSNAME2 " + SYSNAME2,
        "DEVICE rfc2217://127.0.0.1:{PORT}",
        "LOGPATH rv.log",
        "USERDIR phones.dat",
        "BADNUMBER badnums.txt",
        "VALIDGOODBYE valid.txt",
        "INVALIDGOODBYE invalid.txt",
        "LDGOODBYE ld.txt",
        "QUICKPHONE DATAPHONE",
        "QUICKPHONE HOMEPHONE",
        "AREACODE 217",
        "YOURCITYST " + CITY,
        "DIALPREFIX ATDT",
        "MAXATTEMPTS 2",
        "MODEMTIMEOUT 4",
        "USERTIMEOUT 30",
        "MODEMRESET NOATZ",
        "MODEMINIT AT&D2&C1|",
        "SLOWMODEM OFF",
        "OFFHOOK ATH1",
        "ONHOOK ATH0",
        "WAITTIME 0",
        "SECLEVEL 50",
        "TIMELIMIT 90",
        "AFLAG XN------",
        "DFLAG NNNNXXXX",
    ]


def configured(lines, **settings):
    """The configuration with each keyword's value set where it stands (or added at the end),
    so that no keyword is given twice."""
    lines = list(lines)
    for keyword, value in settings.items():
        line = keyword + " " + value
        at = [i for i, old in enumerate(lines) if old.split(" ", 1)[0].upper() == keyword]
        if at:
            lines[at[0]] = line
        else:
            lines.append(line)
    return lines


# The access a validated caller gets from base_config: level 50, 90 minutes, flag A1 set and
# A2 kept (so 0x03 from 0x82), D5 to D8 set and D1 to D4 kept (0xF0 from 0x10).
RAISED = dict(security=50, time_limit=90, flags=(0x03, FLAGS[1], FLAGS[2], 0xF0))

# ---------------------------------------------------------------------------------------------
# Scenarios. Each is a function that fills in a Scenario: files, configuration, the caller's
# script and the modem's answers, and what must come out.

SCENARIOS = {}


def scenario(needs_modem=True):
    def register(fn):
        SCENARIOS[fn.__name__] = (fn, needs_modem)
        return fn
    return register


class Scenario:
    def __init__(self, folder):
        self.folder = folder
        self.config = base_config()
        self.config_name = "rv.cfg"
        self.args = []
        self.files = dict(GOODBYES)
        self.files["exitinfo.bbs"] = exitinfo()
        self.sim = harness.Script()
        self.start_sim = True
        # Expectations.
        self.errorlevel = None
        self.log = None         # text with {D}/{T}, or None: no log file
        self.to_caller = ""
        self.dials = []         # dial strings the modem took (after ATD)
        self.commands = None    # every command line the modem took, when given
        self.after = {}         # file name -> bytes it must hold (None: must not exist)
        self.shown = []         # texts the local screen must show
        self.not_shown = []     # texts it must not show
        self.min_seconds = 0.0
        self.during = None      # run while the door runs: during(scenario, harness.Screen)

    def drop(self, keyword):
        self.config = [line for line in self.config
                       if line.split(" ", 1)[0].upper() != keyword.upper()]

    def set(self, keyword, value):
        self.drop(keyword)
        self.config.append(keyword + " " + value)

    def expect_files(self, **changes):
        """What the run leaves in files (names with _ for .); every other file the scenario
        wrote must come out byte for byte as it went in, and no other file may appear."""
        for name, data in changes.items():
            self.after[name.replace("_", ".")] = data


# The caller's answers on the way to the callback: number 1, no "1-", Enter. Each answer waits
# for its prompt and a moment more: ReadLine throws away what arrives before it starts.
def answer(sim, prompt, keys):
    sim.caller.expect(prompt).after(0.4).type(keys)


def to_callback(sim):
    answer(sim, "<1,2,A,E>: ", "1\r")
    answer(sim, "? <Y/N>", "n\r")
    answer(sim, "Press <ENTER>.", "\r")
    sim.caller.expect("Click!")


def callback_answered(sim, passwords):
    sim.caller.wait_callback()
    for typed in passwords:
        answer(sim, "Please enter your password carefully: ", typed)


@scenario()
def validated0(c):
    """The whole road: number 1, no long distance, Enter, a busy first callback, the second
    answered, one wrong password and then the right one in small letters."""
    to_callback(c.sim)
    c.sim.dial_busy(delay=1)
    c.sim.dial_connect(delay=1)
    callback_answered(c.sim, ["guess\r", "secret\r"])
    c.errorlevel = 0
    c.dials = ["T" + DIAL_LOCAL, "T" + DIAL_LOCAL]
    # The hang-up (off hook, on hook), the initialisation in one piece, the dial; after the
    # busy one the line is released again before the second dial.
    c.commands = ["ATH1", "ATH0", "AT&D2&C1", "ATDT" + DIAL_LOCAL, "ATH1", "ATH0",
                  "ATDT" + DIAL_LOCAL]
    c.to_caller = (BEFORE_CALLBACK + CALLBACK_GREETING + password_prompt("guess\r")
                   + password_prompt("secret\r") + shown_file("valid.txt") + CLOSING)
    c.log = LOG_HEADER + entry("+", " - VALIDATED     - ", caller(DIAL_LOCAL))
    c.expect_files(exitinfo_bbs=harness.with_fields(exitinfo(), **RAISED),
                   phones_dat=phone_record(DATA_PHONE), badnums_txt=BAD_HEADER)
    c.shown = ["Validation Successful - Displaying File...", "Updating EXITINFO.BBS...",
               "Thanks for using Ringvett."]


@scenario()
def edited0(c):
    """A number typed by the caller (EDITPHONE 2 stores it as the data phone: by its digits,
    since as typed it is longer than the field's 12 characters), long distance
    agreed, the first callback answered, the right password at once; an existing database
    gets the record at its end."""
    c.set("EDITPHONE", "2")
    c.set("MAXATTEMPTS", "1")
    c.drop("QUICKPHONE")
    c.config.append("QUICKPHONE HOMEPHONE")
    other = phone_record("312-555-0199", date="01-02-03")
    c.files["phones.dat"] = other
    typed = "(618) 555-0123"
    answer(c.sim, "<1,A,E>: ", "e\r")
    answer(c.sim, "Enter New Phone Number: ", typed + "\r")
    answer(c.sim, "Is this correct? ", "y\r")
    answer(c.sim, "? <Y/N>", "yes\r")
    answer(c.sim, "Press <ENTER>.", "\r")
    c.sim.caller.expect("Click!")
    c.sim.dial_connect(delay=1)
    callback_answered(c.sim, ["SECRET\r"])
    c.errorlevel = 0
    # Punctuation goes, the blank stays; 618 is not the board's code, so all of it is dialled.
    dial = "1618 5550123"
    c.dials = ["T" + dial]
    c.to_caller = (GREETING + CRLF + pick("e\r", phones=(HOME_PHONE,), edit=True)
                   + CRLF + "Enter New Phone Number: " + echo(typed + "\r")
                   + CRLF + "You entered " + typed.upper()
                   + CRLF + "Is this correct? " + echo("y\r")
                   + CRLF + "Your DATA Phone number will be changed permanently to "
                   + harness.digits(typed)
                   + ld_question() + echo("yes\r") + PREPARE + echo("\r") + CLICK
                   + CALLBACK_GREETING + password_prompt("SECRET\r") + shown_file("valid.txt")
                   + CLOSING)
    c.log = LOG_HEADER + entry("+", " - VALIDATED     - ", caller(dial))
    # Longer than the data phone's 12 characters: its digits, which key as it does.
    c.expect_files(exitinfo_bbs=harness.with_fields(exitinfo(), data_phone=harness.digits(typed),
                                                    **RAISED),
                   phones_dat=other + phone_record(typed), badnums_txt=BAD_HEADER)


@scenario(needs_modem=False)
def noconfig1(c):
    """The configuration named on the command line is missing: said locally, nothing logged."""
    c.start_sim = False
    c.args = ["node2.cfg"]
    c.errorlevel = 1
    c.shown = [CRLF + "Could not open node2.cfg - aborting run." + CRLF + "No such file or directory"
               + CRLF]
    c.after["rv.log"] = None


@scenario()
def noexitinfo1(c):
    """EXITINFO.BBS is missing at start-up: the port is open, so the caller hears the abort.
    (Without flag keywords: those read the record while the configuration is loaded.)"""
    del c.files["exitinfo.bbs"]
    c.drop("AFLAG")
    c.drop("DFLAG")
    c.errorlevel = 1
    c.to_caller = ABORTING
    c.log = LOG_HEADER + aborted("exitinfo.bbs")
    c.shown = ["Could not open exitinfo.bbs - aborting run."]
    c.expect_files(exitinfo_bbs=None)


@scenario()
def noexitinfoflag1(c):
    """A flag keyword reads EXITINFO.BBS while the configuration is loaded, before the port is
    open: the run ends there, logged, and nothing reaches the caller."""
    del c.files["exitinfo.bbs"]
    c.errorlevel = 1
    c.log = LOG_HEADER + aborted("exitinfo.bbs")
    c.shown = [CRLF + "Could not open exitinfo.bbs - aborting run." + CRLF]
    c.expect_files(exitinfo_bbs=None)


@scenario()
def novalidgoodbye1(c):
    """The right password, but the VALIDGOODBYE file is gone: no access, no record."""
    del c.files["valid.txt"]
    to_callback(c.sim)
    c.sim.dial_connect(delay=1)
    callback_answered(c.sim, ["secret\r"])
    c.errorlevel = 1
    c.dials = ["T" + DIAL_LOCAL]
    c.to_caller = (BEFORE_CALLBACK + CALLBACK_GREETING + password_prompt("secret\r")
                   + ABORTING)
    c.log = LOG_HEADER + aborted("valid.txt")
    c.expect_files(valid_txt=None, phones_dat=b"", badnums_txt=BAD_HEADER)
    c.shown = ["Could not open valid.txt - aborting run."]


@scenario()
def noinvalidgoodbye1(c):
    """Three wrong passwords, and the INVALIDGOODBYE file is gone: the abort entries take the
    place of the verdict's."""
    del c.files["invalid.txt"]
    to_callback(c.sim)
    c.sim.dial_connect(delay=1)
    callback_answered(c.sim, ["one\r", "two\r", "three\r"])
    c.errorlevel = 1
    c.dials = ["T" + DIAL_LOCAL]
    c.to_caller = (BEFORE_CALLBACK + CALLBACK_GREETING + password_prompt("one\r")
                   + password_prompt("two\r") + password_prompt("three\r") + ABORTING)
    c.log = LOG_HEADER + aborted("invalid.txt")
    c.expect_files(invalid_txt=None, phones_dat=b"", badnums_txt=BAD_HEADER)


@scenario()
def noldgoodbye1(c):
    """A refused long-distance callback whose LDGOODBYE file is gone: the refusal's entry is
    already written when the file is found missing."""
    del c.files["ld.txt"]
    c.set("LONGDISTANCE", "NOLDCALL")
    answer(c.sim, "<1,2,A,E>: ", "1\r")
    answer(c.sim, "? <Y/N>", "y\r")
    c.errorlevel = 1
    c.to_caller = GREETING + CRLF + pick("1\r") + ld_question() + echo("y\r") + ABORTING
    c.log = (LOG_HEADER + entry(" ", " - LONG DISTANCE - ", caller(DIAL_LONG))
             + aborted("ld.txt"))
    c.expect_files(ld_txt=None, phones_dat=b"", badnums_txt=BAD_HEADER)


@scenario()
def exitinfogone1(c):
    """EXITINFO.BBS disappears while the caller is called back: the raised access cannot be
    written, the run ends with 1 and the door does not make a new file. The verdict is written
    before the caller is told, the number's record first; it is cut back when the access cannot
    be raised."""
    to_callback(c.sim)
    c.sim.dial_connect(delay=1)
    callback_answered(c.sim, ["secret\r"])
    c.errorlevel = 1
    c.dials = ["T" + DIAL_LOCAL]
    c.to_caller = (BEFORE_CALLBACK + CALLBACK_GREETING + password_prompt("secret\r")
                   + ABORTING)
    c.log = LOG_HEADER + aborted("exitinfo.bbs")
    c.expect_files(exitinfo_bbs=None, phones_dat=b"", badnums_txt=BAD_HEADER)

    def remove_when_hung_up(case, screen):
        screen.wait_for("Initializing Modem using", timeout=60)
        os.remove(os.path.join(case.folder, "exitinfo.bbs"))
    c.during = remove_when_hung_up


@scenario()
def noconnect2(c):
    """Both callbacks fail, one busy and one never answered: NO CONNECT, nothing recorded."""
    to_callback(c.sim)
    c.sim.dial_busy(delay=1)
    c.sim.dial_no_answer(delay=1)
    c.errorlevel = 2
    c.dials = ["T" + DIAL_LOCAL, "T" + DIAL_LOCAL]
    c.to_caller = BEFORE_CALLBACK
    c.log = LOG_HEADER + entry(" ", " - NO CONNECT    - ", caller(DIAL_LOCAL))
    c.expect_files(phones_dat=b"", badnums_txt=BAD_HEADER)


@scenario()
def notvalidated2(c):
    """Three wrong passwords (one of them right but for a trailing blank)."""
    to_callback(c.sim)
    c.sim.dial_connect(delay=1)
    callback_answered(c.sim, ["secrets\r", "secret \r", "\r"])
    c.errorlevel = 2
    c.dials = ["T" + DIAL_LOCAL]
    c.to_caller = (BEFORE_CALLBACK + CALLBACK_GREETING + password_prompt("secrets\r")
                   + password_prompt("secret \r") + password_prompt("\r")
                   + shown_file("invalid.txt") + CLOSING)
    c.log = LOG_HEADER + entry(" ", " - NOT VALIDATED - ", caller(DIAL_LOCAL))
    c.expect_files(phones_dat=b"", badnums_txt=BAD_HEADER)
    c.shown = ["Validation Unsuccessful - Displaying File..."]


@scenario()
def nosysop3(c):
    """No SYSOPNAME: the run ends before the port is opened; the log says why."""
    c.drop("SYSOPNAME")
    c.errorlevel = 3
    c.log = LOG_HEADER + aborted("SysopName missing in rv.cfg")
    c.shown = ["Ringvett is aborting... Please notify the Sysop."]


@scenario()
def dupe4(c):
    """The number chosen is already in the database under another account."""
    earlier = phone_record(DATA_PHONE, date="11-30-25")
    c.files["phones.dat"] = phone_record("312-555-0199", date="01-02-03") + earlier
    answer(c.sim, "<1,2,A,E>: ", "1\r")
    c.errorlevel = 4
    c.to_caller = (GREETING + CRLF + pick("1\r")
                   + CRLF + "This Phone Number is already in use.  Please leave a note to" + CRLF
                   + "the Sysop informing him if there is a problem." + CRLF
                   + CRLF + "Returning you to the BBS..." + CRLF)
    c.log = LOG_HEADER + entry("#", " - PHONE DUPE    - ", caller(DATA_PHONE))


@scenario()
def abort5(c):
    """A first answer the menu does not take, then the abort in a small letter."""
    answer(c.sim, "<1,2,A,E>: ", "7\r")
    answer(c.sim, "<1,2,A,E>: ", "a\r")
    c.errorlevel = 5
    c.to_caller = (GREETING + CRLF + pick("7\r") + pick("a\r")
                   + CRLF + CRLF + "Returning you to the BBS..." + CRLF)
    c.log = LOG_HEADER + entry("*", " - USER ABORT    - ", caller())


@scenario(needs_modem=False)
def noport6(c):
    """The network serial port does not answer (nothing listens there)."""
    c.start_sim = False
    c.errorlevel = 6
    c.log = LOG_HEADER + aborted("NO FOSSIL")
    c.shown = [CRLF + "Ringvett could not Initialize FOSSIL driver." + CRLF,
               "Connection refused"]  # the system's reason


@scenario(needs_modem=False)
def noneremote6(c):
    """DEVICE NONE is for local log-ons; a caller on a modem line cannot be served by it."""
    c.start_sim = False
    c.set("DEVICE", "NONE")
    c.errorlevel = 6
    c.log = LOG_HEADER + aborted("NO FOSSIL")
    c.shown = [CRLF + "Ringvett could not Initialize FOSSIL driver." + CRLF]
    c.not_shown = [GREETING]  # the run ends before it greets anyone


@scenario()
def longdistance7(c):
    """A long-distance callback is needed and NOLDCALL refuses it: the LDGOODBYE file, and the
    caller stays on line."""
    c.set("LONGDISTANCE", "noldcall")
    answer(c.sim, "<1,2,A,E>: ", "2\r")
    answer(c.sim, "? <Y/N>", "maybe\r")
    answer(c.sim, "? <Y/N>", "Y\r")
    c.errorlevel = 7
    dial = "1" + "5550102"
    c.to_caller = (GREETING + CRLF + pick("2\r") + ld_question() + echo("maybe\r")
                   + ld_question() + echo("Y\r") + shown_file("ld.txt"))
    c.log = LOG_HEADER + entry(" ", " - LONG DISTANCE - ", caller(dial))
    c.expect_files(phones_dat=b"", badnums_txt=BAD_HEADER)
    c.shown = ["Long Distance Checking enabled - informing user..."]


@scenario()
def inactive8(c):
    """The caller never answers the menu."""
    c.set("USERTIMEOUT", "2.5")
    c.errorlevel = 8
    c.min_seconds = 2.5
    c.to_caller = GREETING + CRLF + menu()
    c.log = LOG_HEADER + entry(" ", " - INACTIVITY    - ", caller())


@scenario()
def hangupprompt9(c):
    """The caller hangs up at the long-distance question."""
    answer(c.sim, "<1,2,A,E>: ", "1\r")
    c.sim.caller.expect("? <Y/N>").after(0.5).hang_up()
    c.errorlevel = 9
    c.to_caller = GREETING + CRLF + pick("1\r") + ld_question()
    c.log = LOG_HEADER + entry("!", " - LOST CARRIER  - ", caller(DATA_PHONE))
    c.expect_files(phones_dat=b"", badnums_txt=BAD_HEADER)
    c.shown = ["Carrier Lost... Aborting."]


@scenario()
def hangupcallback9(c):
    """The callback is answered, and the caller hangs up at the password prompt."""
    to_callback(c.sim)
    c.sim.dial_connect(delay=1)
    c.sim.caller.wait_callback()
    c.sim.caller.expect("Please enter your password carefully: ").after(0.5).hang_up()
    c.errorlevel = 9
    c.dials = ["T" + DIAL_LOCAL]
    c.to_caller = BEFORE_CALLBACK + CALLBACK_GREETING + password_prompt("")
    c.log = LOG_HEADER + entry("!", " - LOST CARRIER  - ", caller(DIAL_LOCAL))
    c.expect_files(phones_dat=b"", badnums_txt=BAD_HEADER)


@scenario()
def voice10(c):
    """A voice answers the callback: the number goes into the bad-number file."""
    to_callback(c.sim)
    c.sim.dial_voice(delay=1)
    c.errorlevel = 10
    c.dials = ["T" + DIAL_LOCAL]
    c.to_caller = BEFORE_CALLBACK
    c.log = (LOG_HEADER + aborted("Voice Connection - " + DATA_PHONE,
                                  who=caller(DIAL_LOCAL)))
    c.expect_files(phones_dat=b"", badnums_txt=BAD_HEADER + (DATA_PHONE + CRLF).encode())
    c.shown = ["VOICE Connection... Aborting with Lockout."]


@scenario()
def badnumber11(c):
    """The number begins with a line of the bad-number file (a sysop's file, LF line ends)."""
    c.files["badnums.txt"] = b"900\n217-555-01\n312\n"
    answer(c.sim, "<1,2,A,E>: ", "2\r")
    c.errorlevel = 11
    c.to_caller = (GREETING + CRLF + pick("2\r")
                   + CRLF + "Your number has been flagged as a BAD number..." + CRLF + ABORTING)
    c.log = LOG_HEADER + aborted("Bad Number Detection", who=caller(HOME_PHONE))
    c.expect_files(phones_dat=b"")


@scenario(needs_modem=False)
def cmdline13(c):
    """Two words on the command line: said locally, a 3-second wait, nothing else."""
    c.start_sim = False
    c.args = ["rv.cfg", "extra"]
    c.errorlevel = 13
    c.min_seconds = 2.9
    c.shown = [CRLF + "Invalid # of Command Line Arguments... Aborting" + CRLF]


# ---------------------------------------------------------------------------------------------
# Running and checking.

def play(c, fn):
    """Runs a scenario in the case's folder and checks everything it expects."""
    want = Scenario(c.folder)
    fn(want)
    for fname, data in want.files.items():
        want.after.setdefault(fname, data)
        c.write(fname, data)
    port = c.start_sim(want.sim) if want.start_sim else harness.free_port()  # nothing there
    c.write(want.config_name, CRLF.join(want.config).replace("{PORT}", str(port)) + CRLF)
    c.start_door(*want.args)
    if want.during:
        try:
            want.during(want, c.screen)
        except Exception as e:  # the door's run is what is being tested: report, go on
            c.failures.append("while the door ran: %s" % e)
    rc = c.end_door(timeout=150)

    c.check(rc == want.errorlevel, "errorlevel %s, expected %s" % (rc, want.errorlevel))
    c.check(c.elapsed >= want.min_seconds, "took %.2f s, expected at least %.2f s"
            % (c.elapsed, want.min_seconds))
    for text in want.shown:
        c.check(text in c.stdout, "the local screen lacks %r" % text)
    for text in want.not_shown:
        c.check(text not in c.stdout, "the local screen shows %r" % text)
    c.log_is(want.log)
    for fname, data in want.after.items():
        c.file_is(fname, data)
    # The lock file beside the database, which its readers and writers take: empty, never
    # removed, there once the screening has looked at the database.
    locks = set()
    if "phones.dat" in want.after and os.path.exists(os.path.join(c.folder, "phones.dat.lck")):
        c.check(os.path.getsize(os.path.join(c.folder, "phones.dat.lck")) == 0,
                "the database's lock file holds bytes")
        locks.add("phones.dat.lck")
    c.folder_holds({n for n, d in want.after.items() if d is not None} | {want.config_name}
                   | ({"rv.log"} if want.log is not None else set()) | locks)
    if want.start_sim:
        c.sim.stop()
        t = c.sim.transcript()
        c.check(t.caller == want.to_caller, "to the caller: expected\n    %r\nfound\n    %r"
                % (want.to_caller, t.caller))
        c.check(t.dials() == want.dials, "dials %r, expected %r" % (t.dials(), want.dials))
        if want.commands is not None:
            c.check(t.command_lines() == want.commands, "modem commands %r, expected %r"
                    % (t.command_lines(), want.commands))


if __name__ == "__main__":
    harness.main({name: (lambda c, fn=fn: play(c, fn)) for name, (fn, _) in SCENARIOS.items()},
                 needs=lambda name: "modem whole" if SCENARIOS[name][1] else "whole")
