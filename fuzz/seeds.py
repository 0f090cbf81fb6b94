#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets whose inputs are read through libFuzzer's
FuzzedDataProvider (modem_fuzz, readline_fuzz, dialogue_fuzz, attempts_fuzz, sms_fuzz), so that the seeds say in words
what they hold. The provider takes strings from the front of the data and numbers from the
back; Seed mirrors the calls a target makes, in the order it makes them.

usage: seeds.py FUZZ_FOLDER   (writes FUZZ_FOLDER/corpus/<target>/<name>)
"""
import os
import sys


class Seed:
    def __init__(self):
        self.front = bytearray()
        self.back = []  # bytes in the order the target consumes them

    def integer(self, value, lo, hi):
        """ConsumeIntegralInRange(lo, hi) giving `value`."""
        span = hi - lo
        n = 0
        while n < 8 and (span >> (8 * n)) > 0:
            n += 1
        v = value - lo
        assert 0 <= v <= span
        self.back += list(v.to_bytes(n, "big")) if n else []
        return self

    def boolean(self, value):
        self.back.append(1 if value else 0)
        return self

    def string(self, text):
        """ConsumeRandomLengthString giving `text` (ended by a backslash and another byte)."""
        data = text.encode("latin-1") if isinstance(text, str) else text
        self.front += data.replace(b"\\", b"\\\\") + b"\\;"
        return self

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def write(folder, target, name, seed):
    path = os.path.join(folder, "corpus", target)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(seed.bytes())


def modem(folder):
    # BadNumberGiven, MODEMTIMEOUT in tenths, AttemptCount, NO DIAL TONEs in a row; then
    # steps of (delay in us, carrier, bytes).
    def run(name, bad, timeout, steps, attempts=0, in_a_row=0):
        s = Seed().boolean(bad).integer(timeout, 0, 1200).integer(attempts, 0, 5)
        s.integer(in_a_row, 0, 5)
        for delay, carrier, text in steps:
            s.integer(delay, 0, 20_000_000).boolean(carrier).string(text)
        write(folder, "modem_fuzz", name, s)

    run("connect", True, 450, [(0, False, "ATDT5550101\r"), (15_000_000, True, "\r\nCONNECT 2400\r\n")])
    run("busy", True, 450, [(3_000_000, False, "\r\nBUSY\r\n")], attempts=1)
    run("no_dial_tone", False, 300, [(2_000_000, False, "\r\nNO DIAL TONE\r\n")], attempts=1)
    run("voice_lower", True, 450, [(8_000_000, False, "\r\nvoice\r\n")], attempts=1)
    run("voice_split", True, 450, [(1_000_000, False, "\r\nVOI"), (0, False, "CE\r\n")])
    run("no_carrier_then_carrier", False, 600,
        [(5_000_000, False, "\r\nNO CARRIER\r\n"), (9_000_000, True, "")])
    run("noise", True, 50, [(0, False, "\xff\x00\x1b[2J" * 40), (1, False, "BUSY" * 70)],
        in_a_row=5)


def readline(folder):
    # Mode (remote, mask, direct), USERTIMEOUT (0 to 60 s); then steps of (delay in ms, kind, keys) where
    # kind 0 is the caller typing, 1 the sysop's keyboard, 2 the caller hanging up.
    def run(name, remote, mask, direct, timeout, steps):
        s = Seed().boolean(remote).boolean(mask).boolean(direct).integer(timeout, 0, 60)
        for delay, kind, keys in steps:
            s.integer(delay, 0, 30_000).integer(kind, 0, 2).string(keys)
        write(folder, "readline_fuzz", name, s)

    run("lines", True, False, False, 60, [(100, 0, "hello\r"), (100, 0, "1\r"), (50, 0, "y\r")])
    run("sixteen", True, False, True, 60, [(100, 0, "0123456789abcdefXYZ\r")])
    run("backspaces", True, True, True, 60, [(100, 0, "\b\bab\b\bc\r")])
    run("local_first", True, False, False, 60, [(100, 1, "e"), (0, 0, "a\r")])
    run("hang_up", True, False, False, 60, [(100, 0, "55"), (500, 2, "")])
    run("local_logon", False, False, True, 0, [(100, 1, "\x00;abc\r"), (100, 1, "\x00H" * 10 + "\r")])
    run("controls", True, False, True, 5, [(10, 0, "\x00\x1b\x7f\t\x07\x0a\xff\r")])


def dialogue(folder):
    # Settings (EDITPHONE, the QUICKPHONE entries, area codes, YOURCODELD, LONGDISTANCE, the
    # suffix), the caller's two numbers in EXITINFO.BBS, the dial outcome; then steps of
    # (prompt to wait for, keys).
    def run(name, steps, edit=2, quick=("DATAPHONE", "HOMEPHONE"), data="217-555-0101",
            home="(312) 555-0102", codes=("217", "312"), nostrip=False, noldcall=False,
            suffix=0, outcome=0, abuse=0, limit=1, window=(0, 0), hour=12, verdict=4):
        s = Seed().integer(edit, 0, 3).string(quick[0]).string(quick[1])
        s.string(" ".join(codes)).boolean(nostrip).boolean(noldcall).integer(suffix, 0, 3)
        s.string(data).string(home).integer(outcome, 0, 3)
        # abuse: 1 DIALLIMIT, 2 CALLWINDOW, 4 NUMBERREGION, 8 LDBYAREACODE; window in hours;
        # verdict 0 impossible, 1 premium rate, 2 shared cost, 3 not valid, 4 other
        s.integer(abuse, 0, 15).integer(limit, 0, 3).integer(window[0], 0, 23)
        s.integer(window[1], 0, 23).integer(hour, 0, 23).integer(verdict, 0, 4)
        for prompt, keys in steps:
            s.integer(prompt, 0, 7).string(keys)
        write(folder, "dialogue_fuzz", name, s)

    # prompts: 0 menu, 1 new number, 2 correct?, 3 <Y/N>, 4 ready, 5 password, 6 any key,
    # 7 the callback (the caller hangs up, then answers)
    run("pick_and_validate", [(0, "1\r"), (3, "N\r"), (4, "\r"), (7, ""), (5, "SECRET\r"),
                              (6, "\r")])
    run("edit_injection", [(0, "e\r"), (1, "555;ATH\r"), (2, "Y\r"), (1, "(1900)5551234\r"),
                           (2, "y\r"), (1, "212-555-0147\r"), (2, "Y\r"), (3, "Y\r"), (4, "\r"),
                           (7, ""), (5, "WRONG\r")], suffix=2)
    run("quick_literal", [(0, "2\r"), (3, "y\r")],
        quick=("ATDT911", "555 0199"), noldcall=True)
    run("dotted", [(0, "1\r"), (3, "n\r"), (4, "\r"), (7, "")], data="217.555.0101",
        home="!555", nostrip=True, outcome=1)
    run("abuse_all_pass", [(0, "2\r"), (3, "N\r"), (4, "\r"), (7, ""), (5, "SECRET\r"),
                           (6, "\r")],
        abuse=15, limit=1, window=(22, 6), hour=23, verdict=3)
    run("abuse_dial_limit", [(0, "1\r"), (3, "N\r")], abuse=1, limit=1)
    run("abuse_window", [(0, "2\r"), (3, "N\r"), (4, "\r")], abuse=2, window=(8, 21), hour=3)
    run("abuse_premium", [(0, "2\r"), (3, "N\r")], abuse=4, verdict=1)


def attempts(folder):
    # The caller's name, the number counted, the window and the cutoff's age in seconds; the
    # rest is the attempts file.
    def run(name, person, digits, file, window=86400, age=7 * 86400):
        s = Seed().string(person).string(digits)
        s.integer(window, 0, 30 * 86400).integer(age, 0, 30 * 86400)
        s.front += file
        write(folder, "attempts_fuzz", name, s)

    run("counted", "John Doe", "2175550101",
        b"2026-12-21 11:00:00 D 2175550101 John Doe\r\n2026-12-20 13:00:00 D 2175550101 x\r\n"
        b"2026-12-01 00:00:00 D 2175550101 old\r\n")
    run("validated", "Eve\r\n\\41", "2175550101",
        b"2026-12-21 09:00:00 D 2175550101 a\r\n2026-12-21 10:00:00 V 2175550101 a\\0D\\0A\r\n"
        b"2026-12-21 11:00:00 D 2175550101 a\r\n")
    run("shapes", "", "5550147",
        b"% note\r\n2026-13-01 00:00:00 D 5550147\n2026-12-21 11:00:00 D 5550147 \\4g\r\n"
        b"2026-12-21 11:00:00 D 5550147 unended")


def sms(folder):
    # Steps of (delay in ms, reply): the reply to each line the door ends, in turn.
    def run(name, replies):
        s = Seed()
        for delay, text in replies:
            s.integer(delay, 0, 70_000).string(text)
        write(folder, "sms_fuzz", name, s)

    ok = "\r\nOK\r\n"
    checks = [(10, "AT\r" + ok), (10, "ATE0\r" + ok), (10, ok), (10, "\r\n+CPIN: READY\r\n" + ok),
              (10, "\r\n+CREG: 0,1\r\n" + ok), (10, ok), (10, ok)]
    run("sent", checks + [(10, "\r\n> "), (3000, "\r\n+CMGS: 12\r\n" + ok)])
    run("network_error", checks + [(10, "\r\n> "), (20000, "\r\n+CMS ERROR: 38\r\n")])
    run("no_prompt", checks + [(6000, "\r\n> ")])
    run("pin", checks[:3] + [(10, "\r\n+CPIN: SIM PIN\r\n" + ok)])
    run("unasked", [(0, "\r\nRING\r\n^RSSI:9\r" + ok), (1, "OK\n"), (2, "\n+CMEE\r\nOK\r"),
                    (3, "+CPIN:READY\rOK\r"), (4, "+CREG: 1\r\n+CREG: 2,5,\"A\",\"B\"\r\nOK\r\n")]
        + checks[5:] + [(0, "> "), (60000, "+CMGS: 1\r\nOK\r\n")])
    run("long_lines", [(0, "x" * 290 + "\r\n"), (0, "+CME ERROR: " + "9" * 280)])


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    modem(folder)
    readline(folder)
    dialogue(folder)
    attempts(folder)
    sms(folder)
