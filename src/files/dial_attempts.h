// The dial-attempts file: one text line for each callback run that dialled a number, and one
// more when that callback validated the caller, shared by the nodes of a board so that a
// number cannot be rung again and again. It lies beside the phone-number database; a lock file
// of its own guards the appends and the dropping of old lines.
//
// A line: "YYYY-MM-DD HH:MM:SS K DIGITS NAME" and CR LF, the local time of the run, K "D" for
// a dialled run or "V" for a validated one, the chosen number's digits, and the caller's name
// with every byte below 20h, 7Fh and "\" written as "\" and two hex digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "util/clock.h"
#include "util/text.h"

namespace rv {
class Files;

inline constexpr char kDialAttemptsName[] = "rvdials.txt";
inline constexpr char kDialAttemptsLockName[] = "rvdials.lck";
// Lines younger than this stay even when the window is shorter, so a sysop can still see them.
inline constexpr int64_t kDialAttemptsKeepSeconds = int64_t{7} * 24 * 3600;
// Never read more of the file than this; a longer file is counted as far as it was read and
// never rewritten, so nothing behind that point can be lost.
inline constexpr size_t kDialAttemptsMaxBytes = size_t{1} << 20;  // some 20000 lines

enum class AttemptKind : char { kDialled = 'D', kValidated = 'V' };

struct AttemptLine {
  int64_t when = 0;  // CivilSeconds of the line's time
  AttemptKind kind = AttemptKind::kDialled;
  Text digits;
  Text name;  // unescaped
};

// Seconds from 1970-01-01 00:00:00 to a date and time, the time taken as it reads (local time
// is what the door has; an hour's jump at a change of daylight saving time is accepted).
int64_t CivilSeconds(const DateTime& t);

// The caller's name with no byte left that could end a line or be read as another field.
Text EscapeAttemptName(const Text& name);
// The line for one run, its CR LF included.
Text FormatAttemptLine(const DateTime& when, AttemptKind kind, const Text& digits,
                       const Text& name);
// A line without its line end; nullopt for anything that is not a line of this format.
std::optional<AttemptLine> ParseAttemptLine(std::string_view line);

// The dialled runs of `digits` since its last validation whose time is `window_seconds` or less
// before `now` (or after it: a clock set back must not clear the count).
int CountAttempts(std::string_view file, const Text& digits, int64_t now, int64_t window_seconds);
// The file without the lines of this format older than `cutoff`; every other line stays as it
// is, in order. `dropped` tells whether any line went.
Text DropOldAttempts(std::string_view file, int64_t cutoff, bool& dropped);

// The count of CountAttempts over the file `name` (none when it is missing); -1, with the
// reason in `error`, when it cannot be read.
int CountDialAttempts(Files& files, const Text& name, const Text& digits, int64_t now,
                      int64_t window_seconds, Text& error);
// Appends `line` under the lock file `lock_name`, dropping first the lines older than `cutoff`
// (by rewriting the file, under the same lock). False, with the reason in `error`, when the
// line could not be written.
bool RecordAttempt(Files& files, const Text& name, const Text& lock_name, const Text& line,
                   int64_t cutoff, Text& error);

}  // namespace rv
