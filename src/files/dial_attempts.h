// The dial-attempts file: one text line for each callback run that dialled a number, and one
// more when that callback validated the caller, shared by the nodes of a board so that a
// number cannot be rung again and again. It lies beside the phone-number database; a lock file
// of its own guards every write, which drops the stale lines and replaces the file whole.
//
// A line: "YYYY-MM-DDTHH:MM:SSZ K DIGITS NAME" and CR LF: the time of the run in UTC (ISO 8601,
// so that a change of daylight saving time moves no line), K "D" for a dialled run, "T" for a
// run that sent its code by text message (which counts as a dial) or "V" for a validated one,
// the chosen number's digits (with NUMBERREGION a "+" in front of one written with it), and the
// caller's name with every byte below 20h, 7Fh and "\" written as "\" and two hex digits. Lines of
// the earlier form "YYYY-MM-DD HH:MM:SS K DIGITS NAME" carry local time; they are still read, their
// time taken as local.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "door/number_key.h"
#include "util/clock.h"
#include "util/text.h"

namespace rv {
class Files;

inline constexpr char kDialAttemptsName[] = "rvdials.txt";
inline constexpr char kDialAttemptsLockName[] = "rvdials.lck";
// Lines younger than this stay even when the window is shorter, so a sysop can still see them.
inline constexpr int64_t kDialAttemptsKeepSeconds = int64_t{7} * 24 * 3600;
// A line further ahead of the present than this is taken for a clock once set wrong: it is
// neither counted nor kept, so it cannot bar its number for good. A clock set back by less
// still keeps its count.
inline constexpr int64_t kDialAttemptsAheadSeconds = 24 * 3600;
// The most of the file that is read, from its end: the newest lines, some 70000 of them. A
// longer file loses its oldest lines at the next write.
inline constexpr size_t kDialAttemptsMaxBytes = size_t{4} << 20;

enum class AttemptKind : char { kDialled = 'D', kTexted = 'T', kValidated = 'V' };

struct AttemptLine {
  int64_t when = 0;  // UTC seconds
  AttemptKind kind = AttemptKind::kDialled;
  Text digits;
  Text name;  // unescaped
};

// The UTC seconds of a local date and time (Clock::UtcOfLocal), for lines of the earlier form.
using LocalToUtc = std::function<int64_t(const DateTime&)>;

// The caller's name with no byte left that could end a line or be read as another field.
Text EscapeAttemptName(const Text& name);
// The line for one run at `utc` seconds, its CR LF included.
Text FormatAttemptLine(int64_t utc, AttemptKind kind, const Text& digits, const Text& name);
// A line without its line end; nullopt for anything that is not a line of either form.
std::optional<AttemptLine> ParseAttemptLine(std::string_view line, const LocalToUtc& local_to_utc);

// The dialled runs (text messages among them) of the number whose key (under `plan`) is `key`,
// since its last validation, whose time lies from `window_seconds` before `now` to
// kDialAttemptsAheadSeconds after it.
int CountAttempts(std::string_view file, const Text& key, const NumberPlan& plan, int64_t now,
                  int64_t window_seconds, const LocalToUtc& local_to_utc);
// The file without the lines of either form older than `cutoff` or too far ahead of `now`;
// every other line stays as it is, in order. `dropped` tells whether any line went.
Text DropStaleAttempts(std::string_view file, int64_t cutoff, int64_t now,
                       const LocalToUtc& local_to_utc, bool& dropped);

// The attempts file of a board and the lock file beside it.
struct AttemptsFile {
  Text Name, LockName;
};

// The newest lines of the file: all of it, or its last kDialAttemptsMaxBytes without the line
// they begin in the middle of; nothing for a missing file. False, with the reason in `error`,
// when it is there and cannot be read.
bool ReadAttempts(Files& files, const Text& name, Text& lines, Text& error);

// What a write under the lock found.
enum class AttemptWrite {
  kWritten,       // `line` is in the file
  kLimitReached,  // the number has `limit` dialled runs already: nothing written
  kFailed,        // the lock, the read or the write failed: `error` names the file and why
};
// Under the exclusive lock (waited for at most kLockWaitMs): with `limit` above 0, counts the
// number's dialled runs within `window_seconds` (CountAttempts) and refuses at `limit`; then
// drops the stale lines (older than `cutoff`, or too far ahead) and writes `line`, replacing
// the file whole when anything went, so that a crash leaves the old file or the new one.
AttemptWrite WriteAttempt(Files& files, const AttemptsFile& file, const Text& line, int64_t cutoff,
                          int64_t now, const LocalToUtc& local_to_utc, Text& error, int limit = 0,
                          const Text& key = {}, const NumberPlan& plan = {},
                          int64_t window_seconds = 0);

}  // namespace rv
