#!/usr/bin/python3
"""A caller who floods the number menu with a wrong answer, twenty a second, over a network
connection (a telnet caller's socket, DEVICE fd:N, from ringvett-modemsim): the real door refuses ten of them, one
question a second's pause, and ends the run as the caller's abort, in well under 40 s and on a
few per cent of a core at most. Prints the time to the end and the door's CPU time.

usage: flood.py RINGVETT MODEMSIM CASE
"""
import os
import resource
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import wholerun  # noqa: E402
from harness import LOG_HEADER, entry  # noqa: E402

CRLF = "\r\n"
ANSWERS_A_SECOND = 20
FLOOD_SECONDS = 40


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def menu5(c):
    script = harness.Script()
    script.network()  # a telnet caller: nothing paces the line
    script.caller.expect("<1,2,A,E>: ").type("9\r" * (ANSWERS_A_SECOND * FLOOD_SECONDS),
                                              1.0 / ANSWERS_A_SECOND / 2)
    c.start_sim(script)
    conn = c.sim.connect()
    lines = wholerun.configured(wholerun.base_config(), DEVICE="fd:%d" % conn.fileno())
    c.write("rv.cfg", "".join(line + CRLF for line in lines))
    for name, data in wholerun.GOODBYES.items():
        c.write(name, data)
    c.write("exitinfo.bbs", wholerun.exitinfo())
    # Only the door is reaped between the two readings (the simulator is, after them).
    before = cpu_of_children()
    rc = c.run_door(timeout=FLOOD_SECONDS, line=conn)
    cpu = cpu_of_children() - before
    t = c.sim_ended()
    share = cpu / c.elapsed if c.elapsed > 0 else 1.0
    print("flood of %d wrong answers a second: the door ended after %.2f s, CPU %.3f s "
          "(%.2f %% of a core), %d bytes to the caller"
          % (ANSWERS_A_SECOND, c.elapsed, cpu, 100 * share, len(t.caller)))
    c.check(rc == 5, "errorlevel %d (%s)" % (rc, c.stdout[-800:]))
    c.log_is(LOG_HEADER + entry("*", " - USER ABORT    - ", wholerun.NAME))
    menus = t.caller.count("Select a Phone Number or Option: ")
    c.equal(menus, 10, "menus sent")
    c.check(t.caller.endswith(CRLF + CRLF + "Returning you to the BBS..." + CRLF),
            "the caller got %r" % t.caller[-300:])
    # Nine pauses of a second, then the end well before the flood's.
    c.check(9 * 0.98 <= c.elapsed < FLOOD_SECONDS, "the door ran %.2f s" % c.elapsed)
    c.check(share < 0.05, "the door took %.2f %% of a core" % (100 * share))
    c.equal(t.dials(), [], "dials")


if __name__ == "__main__":
    harness.main(harness.cases(menu5), needs=lambda name: "modem whole")
