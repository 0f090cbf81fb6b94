// The two ends of a run: ExitDoor and the fatal-error report.
#pragma once

#include "util/text.h"

namespace rv {
struct Door;

// Closes every file, clears the text window in direct mode, and unwinds to main with `code`.
[[noreturn]] void ExitDoor(Door& door, int code);
// Bell to the caller, the aborting message to both sides, then LogAbort.
void AbortRun(Door& door, const Text& reason, const Text& detail = {});
// The two log entries of a fatal error: " - ABORTED       - " + detail, then " - ERR : " + reason;
// neither names the caller.
void LogAbort(Door& door, const Text& reason, const Text& detail = {});
// Ends the run when the board or the system has asked it to end (SIGTERM, SIGHUP): a line on
// the local screen, LogAbort with "Terminated by signal " and the signal's name, the port
// closed as it stands (no DTR drop: whoever ended the door decides about the line), and
// errorlevel 9, since the call cannot go on. Returns while no such request has come, and once
// the run's outcome has been logged (it is ending anyway).
void CheckStopSignal(Door& door);
}  // namespace rv
