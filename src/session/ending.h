// The one place where a run ends: every ending, raised deep down or returned by a step of the
// run, is carried out here, in one order of steps.
#pragma once

#include <exception>

#include "door/ending.h"

namespace rv {
struct Door;

// The fatal error of an exception that is no ending (a random source that fails, no memory
// left, a fault of the door's own): errorlevel 1, the aborting report, ABORTED naming the
// caller and the number once they are known, and ERR "Internal Error - " with its words.
Ending InternalError(const Door& door, const std::exception_ptr& fault);

// Carries `ending` out and returns its errorlevel for the board. The steps, each where the
// ending has it: the local text, the notice, the lines to the caller, the aborting report; the
// port closed (the callback's verdicts only); the log entries; the goodbye file; the DTR drop;
// the port closed; a second's pause (verdicts); then every file closed and, in direct mode, the
// text window cleared (ExitDoor), or for a validated caller the screen cleared and thanked. An
// ending raised while one is carried out (the line lost while the aborting report is sent, a
// goodbye file missing) takes its place from its own first step, as it would have anywhere;
// so does the fatal error of any other exception, once (a second one ends the carrying out
// with errorlevel 1). Nothing is raised.
int EndRun(Door& door, Ending ending);
}  // namespace rv
