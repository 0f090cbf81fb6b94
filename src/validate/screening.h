// Number screening: duplicates, barred numbers, long distance, and the number to dial. Each check
// is a step of the run: nothing, or the ending that refuses the number.
#pragma once

#include <optional>

#include "door/ending.h"
#include "util/text.h"

namespace rv {
struct Door;
struct Settings;

// Opens the phone-number database and refuses a number that verified another account (4).
[[nodiscard]] std::optional<Ending> CheckDuplicateNumber(Door& door);
// Refuses a number the bad-number file bars (11).
[[nodiscard]] std::optional<Ending> CheckBadNumber(Door& door);
// The caller's phone-log record, filled once the number has passed its checks.
void FillPhoneLogRecord(Door& door);
// The long-distance answer: the caller's to the "1-" question, or where the numbering plan
// decides it (a region outside North America, a number abroad written with "+") the number's
// own, with the reason on the local screen and no question.
void AskLongDistance(Door& door);
// DialNumber as the numbering plan dials the chosen number (NumberPlan::Dial).
void BuildDialNumber(Door& door);
// Refuses a long-distance callback when LONGDISTANCE is NOLDCALL or outside the LDSTART/LDSTOP
// window (7): the log entry, then LDGOODBYE.
[[nodiscard]] std::optional<Ending> CheckLongDistance(Door& door);

// The refusal of a number that verified another account: its three lines to the caller, the
// PHONE DUPE entry, errorlevel 4.
Ending DuplicateNumber();
// A database, bad-number or attempts file that cannot be used leaves the screening
// untrustworthy: the run ends as for a file that must be read (errorlevel 1), `what` (the file
// it met and the system's reason, "phones.dat.lck: Permission denied") on the local screen and
// in the log's ERR entry.
Ending FileUnusable(const Text& what);
// The barred number's refusal: the caller is told, AbortRun logs `reason` with the caller's
// name + " at " + ChosenNumber, errorlevel 11.
Ending BarredNumber(const Door& door, const Text& reason);

// The digit rules' dial of a number (no NUMBERREGION): punctuation removed (only digits and
// blanks are kept), the area code dropped as AREACODES and YOURCODELD say, and "1" in front for
// answer "Y".
Text ReworkDialNumber(const Text& number, char long_distance_answer, const Settings& settings);
// True when a time of day written hours * 100 + minutes lies strictly between LDSTOP and
// LDSTART, where long-distance callbacks are refused.
bool OutsideLongDistanceWindow(int time, int ld_start, int ld_stop);
}  // namespace rv
