// The dial-attempts file: one text line for each callback run that dialled a number or text
// message sent, and one more when that run validated the caller, shared by the nodes of a board
// so that a number cannot be rung or texted again and again, nor an account texted through ever
// new numbers. It lies beside the phone-number database; a lock file of its own guards every
// write, which drops the stale lines and replaces the file whole.
//
// A line: "YYYY-MM-DDTHH:MM:SSZ K DIGITS #RECORD NAME" and CR LF: the time of the run in UTC
// (ISO 8601, so that a change of daylight saving time moves no line), K "D" for a dialled run,
// "T" for a text message with a code (which counts as a dial) or "V" for a validated run, the
// chosen number's digits (with NUMBERREGION a "+" in front of one written with it), "#" and the
// caller's user record number, and the caller's name with every byte below 20h, 7Fh and "\"
// written as "\" and two hex digits. Lines written before the record number was kept have none
// ("... K DIGITS NAME"); lines of the still earlier form "YYYY-MM-DD HH:MM:SS K DIGITS NAME"
// carry local time. Both are still read, their time taken as local for the latter.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "door/number_key.h"
#include "util/clock.h"
#include "util/text.h"

namespace rv {
class Files;

inline constexpr char kDialAttemptsName[] = "rvdials.txt";
inline constexpr char kDialAttemptsLockName[] = "rvdials.lck";
// Lines younger than this stay even when the window is shorter, so a sysop can still see them
// (as far as they fit in what the door reads).
inline constexpr int64_t kDialAttemptsKeepSeconds = int64_t{7} * 24 * 3600;
// A line further ahead of the present than this is taken for a clock once set wrong: it is
// neither counted nor kept, so it cannot bar its number for good. A clock set back by less
// still keeps its count.
inline constexpr int64_t kDialAttemptsAheadSeconds = 24 * 3600;
// The most of the file that is read, from its end: some 370000 lines. The file is read back
// until its lines are older than the longest window in force; when the lines within it are
// more than this, nothing is counted short: the dial or the text is refused instead.
inline constexpr size_t kDialAttemptsMaxBytes = size_t{16} << 20;

enum class AttemptKind : char { kDialled = 'D', kTexted = 'T', kValidated = 'V' };

struct AttemptLine {
  int64_t when = 0;  // UTC seconds
  AttemptKind kind = AttemptKind::kDialled;
  Text digits;
  std::optional<uint16_t> record;  // the caller's user record number; none on an older line
  Text name;                       // unescaped
};

// The UTC seconds of a local date and time (Clock::UtcOfLocal), for lines of the earlier form.
using LocalToUtc = std::function<int64_t(const DateTime&)>;

// The caller's name with no byte left that could end a line or be read as another field.
Text EscapeAttemptName(const Text& name);
// The line for one run at `utc` seconds, its CR LF included; without `record`, a line of the
// form written before the record number was kept.
Text FormatAttemptLine(int64_t utc, AttemptKind kind, const Text& digits, const Text& name,
                       std::optional<uint16_t> record = std::nullopt);
// A line without its line end; nullopt for anything that is not a line of any of the forms.
std::optional<AttemptLine> ParseAttemptLine(std::string_view line, const LocalToUtc& local_to_utc);

// One limit on the lines of the attempts file: what it counts, from how many it refuses, and
// its window. Only lines from `window_seconds` before now to kDialAttemptsAheadSeconds after it
// count.
struct AttemptLimit {
  enum class Of : uint8_t {
    kNumberDials,   // the number's dialled runs and texts since its last validation (DIALLIMIT)
    kNumberTexts,   // the texts sent to the number
    kAccountTexts,  // the texts sent for the account, whatever their numbers
    kBoardTexts,    // the texts of every node
  };
  Of of = Of::kNumberDials;
  int count = 0;  // refused at this many lines
  int64_t window_seconds = 0;
};

// Whom a run is for: the number (its key under `plan`) and the account (its user record
// number and name; a line without a record number is the account's by the name alone).
struct AttemptSubject {
  Text key;
  NumberPlan plan;
  uint16_t record = 0;
  Text name;
};

// The lines each of `limits` counts, in their order.
std::vector<int> CountAttempts(std::string_view file, std::span<const AttemptLimit> limits,
                               const AttemptSubject& who, int64_t now,
                               const LocalToUtc& local_to_utc);
// The dialled runs (text messages among them) of the number whose key (under `plan`) is `key`,
// since its last validation, whose time lies from `window_seconds` before `now` to
// kDialAttemptsAheadSeconds after it.
int CountAttempts(std::string_view file, const Text& key, const NumberPlan& plan, int64_t now,
                  int64_t window_seconds, const LocalToUtc& local_to_utc);
// The file without the lines of any form older than `cutoff` or too far ahead of `now`;
// every other line stays as it is, in order. `dropped` tells whether any line went.
Text DropStaleAttempts(std::string_view file, int64_t cutoff, int64_t now,
                       const LocalToUtc& local_to_utc, bool& dropped);

// The attempts file of a board and the lock file beside it.
struct AttemptsFile {
  Text Name, LockName;
};

// The times the attempts file is read and pruned by.
struct AttemptTimes {
  int64_t now = 0;  // UTC seconds
  // Every line from here on is read: the start of the longest window in force.
  int64_t count_from = 0;
  // A write drops the lines older than this (at most `count_from`); those younger stay as far
  // as they fit in kDialAttemptsMaxBytes.
  int64_t keep_from = 0;
  LocalToUtc local_to_utc;
};

// The file's lines from its end back to the first one older than `times.count_from` (or all of
// it), whole lines only; nothing for a missing file. False, with the reason in `error`, when it
// is there and cannot be read, or when the lines since `count_from` are more than
// kDialAttemptsMaxBytes.
bool ReadAttempts(Files& files, const Text& name, const AttemptTimes& times, Text& lines,
                  Text& error);

// What a write under the lock found.
enum class AttemptWrite {
  kWritten,       // `line` is in the file
  kLimitReached,  // one of the limits is reached: nothing written
  kFailed,        // the lock, the read or the write failed: `error` names the file and why
};
// Under the exclusive lock (waited for at most kLockWaitMs): counts the lines of each of
// `limits` (CountAttempts) and refuses at the first one reached, its index in `reached`; then
// drops the stale lines (older than `times.keep_from`, or too far ahead) and writes `line`,
// replacing the file whole when anything went, so that a crash leaves the old file or the new
// one. An appended line that only partly went in is cut back, still under the lock.
AttemptWrite WriteAttempt(Files& files, const AttemptsFile& file, const Text& line,
                          const AttemptTimes& times, Text& error,
                          std::span<const AttemptLimit> limits = {}, const AttemptSubject& who = {},
                          size_t* reached = nullptr);

}  // namespace rv
