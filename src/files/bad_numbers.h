// The bad-number control file: text lines, each the beginning of a number the door must never
// call back. The sysop edits it; the door creates it with a header line and appends to it.
#pragma once

#include "door/number_key.h"
#include "util/text.h"

namespace rv {
class Files;
}

namespace rv {
// "%%% Ringvett 1.15Q  -  Bad Number Control File %%%": an entry like any other, which no
// number can begin with.
Text BadNumberHeader();

// A line bars `chosen` when the number begins with the whole line, as written (the header line
// matches only so). A line of digits, blanks and "-" "(" ")" "." with at least one digit bars it
// also when the number's digits or its key (NumberPlan::Key) begin with the line's digits or
// the line's key, so that punctuation, a leading 1 or a missing area code cannot slip past a
// bar: a line "900" bars 1-900-555-1234.
bool BadNumberLineMatches(const Text& line, const Text& chosen, const NumberPlan& plan);

enum class BadNumberCheck { kClear, kBarred, kCreated, kFailed };
// Reads the file line by line (a line ends at LF or CR LF) to the first line that bars
// `chosen`. A missing file is created holding only the header line, and nothing is barred.
// kFailed, with the reason in `error`, when the file can neither be read nor created.
BadNumberCheck CheckBadNumberFile(Files& files, const Text& name, const Text& chosen,
                                  const NumberPlan& plan, Text& error);

// The voice lockout's line: `number` and CR LF at the end of the file (created when missing,
// without a header). A last line that the sysop's editor left without its line end gets one
// first, so that the number stands on a line of its own and that line keeps barring what it
// barred. Under an exclusive lock, so that two nodes never both add that line end (an empty
// line would bar every number). False, with the reason in `error`, when it cannot be written.
bool AppendBadNumber(Files& files, const Text& name, const Text& number, Text& error);

}  // namespace rv
