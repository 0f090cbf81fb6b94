// The two ends of a run: ExitDoor and the fatal-error report.
#pragma once

namespace rv {
struct Door;

// Closes every file, clears the text window in direct mode, and unwinds to main with `code`.
[[noreturn]] void ExitDoor(Door& door, int code);
// Bell to the caller, the aborting message to both sides, then LogAbort.
void AbortRun(Door& door);
// The two log entries of a fatal error (AbortDetail, AbortReason).
void LogAbort(Door& door);
}  // namespace rv
