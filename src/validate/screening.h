// Number screening: duplicates, barred numbers, long distance, and the number to dial.
#pragma once

#include "util/text.h"

namespace rv {
struct Door;
struct Settings;

[[noreturn]] void ScreenNumber(Door& door);  // goes on into CallBackAndVerify or ends the run
void CheckDuplicateNumber(Door& door);
void CheckBadNumber(Door& door);
void AskLongDistance(Door& door);
void BuildDialNumber(Door& door);
void ApplyLongDistanceWindow(Door& door);

// A database, bad-number or attempts file that cannot be used leaves the screening
// untrustworthy: the run ends as for a file that must be read (errorlevel 1).
[[noreturn]] void FileUnusable(Door& door, const Text& name, const Text& why);
// The barred number's refusal: the caller is told, AbortRun logs `reason` with the caller's
// name + " at " + ChosenNumber, errorlevel 11.
[[noreturn]] void RefuseAsBadNumber(Door& door, const Text& reason);

// BuildDialNumber's rework of a number: punctuation removed (only digits and blanks are kept),
// the area code dropped as AREACODES and YOURCODELD say, and "1" in front for answer "Y".
Text ReworkDialNumber(const Text& number, char long_distance_answer, const Settings& settings);
// True when a time of day written hours * 100 + minutes lies strictly between LDSTOP and
// LDSTART, where long-distance callbacks are refused.
bool OutsideLongDistanceWindow(int time, int ld_start, int ld_stop);
}  // namespace rv
