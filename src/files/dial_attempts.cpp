#include "files/dial_attempts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "util/fileio.h"

namespace rv {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool EscapedByte(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '\\';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits at [at, at + n) as a number; -1 when one of them is not a digit.
int Field(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

bool HasSeparator(std::string_view s, size_t at, char c) {
  return s[at] == c;
}

// Calls `each` with every line of `file` (its line end, LF or CR LF, removed) and the bytes
// the line takes in the file, its line end included.
template <typename Each>
void ForEachLine(std::string_view file, Each each) {
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find('\n', start);
    const size_t next = end == std::string_view::npos ? file.size() : end + 1;
    if (end == std::string_view::npos) end = file.size();
    std::string_view line = file.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line, file.substr(start, next - start));
    start = next;
  }
}

}  // namespace

Text EscapeAttemptName(const Text& name) {
  Text out;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (EscapedByte(c)) {
      out += '\\';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

Text FormatAttemptLine(int64_t utc, AttemptKind kind, const Text& digits, const Text& name,
                       std::optional<uint16_t> record) {
  const int64_t days = (utc >= 0 ? utc : utc - 86399) / 86400;
  const int64_t seconds = utc - days * 86400;
  // The civil date of a day count (days from 1970-01-01), proleptic Gregorian.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ",
                static_cast<int>(year % 10000), static_cast<int>(month), static_cast<int>(day),
                static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  const Text account = record ? "#" + std::to_string(*record) + " " : Text();
  return Text(stamp) + " " + static_cast<char>(kind) + " " + digits + " " + account +
         EscapeAttemptName(name) + "\r\n";
}

std::optional<AttemptLine> ParseAttemptLine(std::string_view line, const LocalToUtc& local_to_utc) {
  // "YYYY-MM-DDTHH:MM:SSZ K D..." (UTC) or "YYYY-MM-DD HH:MM:SS K D..." (local): the time, then
  // the kind after one blank, then the digits after another.
  const bool utc = line.size() > 19 && line[10] == 'T' && line[19] == 'Z';
  const size_t kind_at = utc ? 21 : 20;
  if (line.size() < kind_at + 3) return std::nullopt;
  if (!HasSeparator(line, 4, '-') || !HasSeparator(line, 7, '-') ||
      !HasSeparator(line, 10, utc ? 'T' : ' ') || !HasSeparator(line, 13, ':') ||
      !HasSeparator(line, 16, ':') || !HasSeparator(line, kind_at - 1, ' ') ||
      !HasSeparator(line, kind_at + 1, ' ')) {
    return std::nullopt;
  }
  DateTime t;
  t.year = Field(line, 0, 4);
  t.month = Field(line, 5, 2);
  t.day = Field(line, 8, 2);
  t.hour = Field(line, 11, 2);
  t.minute = Field(line, 14, 2);
  t.second = Field(line, 17, 2);
  if (t.year < 0 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 ||
      t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60) {
    return std::nullopt;
  }
  AttemptLine out;
  const char kind = line[kind_at];
  if (kind != 'D' && kind != 'T' && kind != 'V') return std::nullopt;
  out.kind = static_cast<AttemptKind>(kind);
  size_t i = kind_at + 2;
  // A number written in international form keeps its "+" (NumberPlan::Written).
  if (i < line.size() && line[i] == '+') out.digits += line[i++];
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') out.digits += line[i++];
  if (out.digits.empty() || out.digits == "+") return std::nullopt;
  if (i != line.size()) {
    if (line[i] != ' ') return std::nullopt;
    ++i;
    // "#" and the record number, then the name; a line without them has the name alone.
    size_t end = i + 1;
    while (end < line.size() && end < i + 7 && line[end] >= '0' && line[end] <= '9') ++end;
    if (i < line.size() && line[i] == '#' && end > i + 1 && end <= i + 6 &&
        (end == line.size() || line[end] == ' ')) {
      const int record = Field(line, i + 1, end - i - 1);
      if (record <= 0xFFFF) {
        out.record = static_cast<uint16_t>(record);
        i = end == line.size() ? end : end + 1;
      }
    }
    for (; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      if (c == '\\') {
        if (i + 2 >= line.size()) return std::nullopt;
        const int hi = HexValue(line[i + 1]), lo = HexValue(line[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.name += static_cast<char>(hi * 16 + lo);
        i += 2;
      } else if (EscapedByte(c)) {
        return std::nullopt;
      } else {
        out.name += line[i];
      }
    }
  }
  // The local time of a line of the earlier form is asked of the clock only for a whole line.
  out.when = utc ? CivilSeconds(t) : local_to_utc(t);
  return out;
}

std::vector<int> CountAttempts(std::string_view file, std::span<const AttemptLimit> limits,
                               const AttemptSubject& who, int64_t now,
                               const LocalToUtc& local_to_utc) {
  std::vector<int> counts(limits.size(), 0);
  int64_t earliest = now;
  for (const AttemptLimit& l : limits) earliest = std::min(earliest, now - l.window_seconds);
  // The key is asked only for a line within a window whose digits may be the number's (the
  // plan's pre-test, NumberPlan::RunOf), and once for a run of lines of one number: a window of
  // 16 MiB is counted in a blink, not in seconds of the number library under the lock.
  const KeyRun run = who.plan.RunOf(who.key);
  Text last_digits, last_key;
  ForEachLine(file, [&](std::string_view line, std::string_view) {
    const auto a = ParseAttemptLine(line, local_to_utc);
    if (!a || a->when > now + kDialAttemptsAheadSeconds || a->when < earliest) return;
    std::optional<bool> number;
    const auto of_the_number = [&] {
      if (!number && !run.MayKeyAs(a->digits)) number = false;
      if (!number) {
        if (a->digits != last_digits || last_key.empty()) {
          last_digits = a->digits;
          last_key = who.plan.Key(a->digits);
        }
        number = last_key == who.key;
      }
      return *number;
    };
    const bool texted = a->kind == AttemptKind::kTexted;
    for (size_t i = 0; i < limits.size(); ++i) {
      if (a->when < now - limits[i].window_seconds) continue;
      switch (limits[i].of) {
        case AttemptLimit::Of::kNumberDials:
          if (!of_the_number()) break;
          // The file is in the order of the runs: what came before a validation is settled.
          counts[i] = a->kind == AttemptKind::kValidated ? 0 : counts[i] + 1;
          break;
        case AttemptLimit::Of::kNumberTexts:
          if (texted && of_the_number()) ++counts[i];
          break;
        case AttemptLimit::Of::kAccountTexts:
          if (texted && a->name == who.name && (!a->record || *a->record == who.record)) {
            ++counts[i];
          }
          break;
        case AttemptLimit::Of::kBoardTexts:
          if (texted) ++counts[i];
          break;
      }
    }
  });
  return counts;
}

int CountAttempts(std::string_view file, const Text& key, const NumberPlan& plan, int64_t now,
                  int64_t window_seconds, const LocalToUtc& local_to_utc) {
  const AttemptLimit limit{AttemptLimit::Of::kNumberDials, 0, window_seconds};
  AttemptSubject who;
  who.key = key;
  who.plan = plan;
  return CountAttempts(file, {&limit, 1}, who, now, local_to_utc)[0];
}

Text DropStaleAttempts(std::string_view file, int64_t cutoff, int64_t now,
                       const LocalToUtc& local_to_utc, bool& dropped) {
  dropped = false;
  Text kept;
  kept.reserve(file.size());
  ForEachLine(file, [&](std::string_view line, std::string_view whole) {
    const auto a = ParseAttemptLine(line, local_to_utc);
    if (a && (a->when < cutoff || a->when > now + kDialAttemptsAheadSeconds)) {
      dropped = true;
      return;
    }
    kept.append(whole);
  });
  return kept;
}

namespace {

// The first read from the file's end; each further one reads four times as much.
constexpr size_t kFirstRead = size_t{64} << 10;

// The time of the first line of an attempt in `lines`.
std::optional<int64_t> FirstTime(std::string_view lines, const LocalToUtc& local_to_utc) {
  std::optional<int64_t> first;
  size_t start = 0;
  while (!first && start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string_view::npos) end = lines.size();
    std::string_view line = lines.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (const auto a = ParseAttemptLine(line, local_to_utc)) first = a->when;
    start = end + 1;
  }
  return first;
}

// The file's lines back from its end to the first one older than `stop`, or all of it (`whole`
// then). When kDialAttemptsMaxBytes do not reach that far, it is enough that they reach a line
// older than `need`; when they do not, the lines since `need` are more than the door reads, and
// a count of them would come out short: an error.
bool ReadBack(Files& files, const Text& name, int64_t stop, int64_t need, const AttemptTimes& times,
              Text& lines, bool& whole, Text& error) {
  lines.clear();
  error.clear();
  whole = true;
  if (!files.FileExists(name)) {
    // Missing: no attempts yet. Present but unreadable: that must not pass for no attempts.
    error = files.ReadProblem(name);
    if (error == std::strerror(ENOENT)) error.clear();
    return error.empty();
  }
  for (size_t size = kFirstRead;; size = std::min(size * 4, kDialAttemptsMaxBytes)) {
    // Each read is of the file as it stands, whole in itself: a file replaced in between is
    // read anew.
    if (!files.ReadFileTail(name, size, lines, whole, error)) return false;
    if (whole) return true;
    // The tail begins in the middle of a line: that one is left out.
    const size_t end = lines.find('\n');
    lines.erase(0, end == Text::npos ? lines.size() : end + 1);
    const std::optional<int64_t> first = FirstTime(lines, times.local_to_utc);
    if (first && *first < stop) return true;
    if (size < kDialAttemptsMaxBytes) continue;
    if (first && *first < need) return true;
    error = "more than " + std::to_string(kDialAttemptsMaxBytes >> 20) +
            " MiB of lines within the last " + std::to_string((times.now - need + 3599) / 3600) +
            " hours, more than the door reads";
    lines.clear();
    return false;
  }
}

}  // namespace

bool ReadAttempts(Files& files, const Text& name, const AttemptTimes& times, Text& lines,
                  Text& error) {
  bool whole = true;
  return ReadBack(files, name, times.count_from, times.count_from, times, lines, whole, error);
}

AttemptWrite WriteAttempt(Files& files, const AttemptsFile& file, const Text& line,
                          const AttemptTimes& times, Text& error,
                          std::span<const AttemptLimit> limits, const AttemptSubject& who,
                          size_t* reached) {
  const auto failed = [&error](const Text& name) {
    error = name + ": " + error;
    return AttemptWrite::kFailed;
  };
  const std::unique_ptr<FileLock> lock =
      files.AcquireLock(file.LockName, LockMode::kExclusive, kLockWaitMs, error);
  if (!lock) return failed(file.LockName);
  // Only now, holding the lock, is the file read: one that a node replaced while this one
  // waited is the new file, and nothing is written into the old one. It is read back as far as
  // the lines a write keeps.
  Text lines;
  bool whole = true;
  const int64_t cutoff = std::min(times.keep_from, times.count_from);
  if (!ReadBack(files, file.Name, cutoff, times.count_from, times, lines, whole, error)) {
    return failed(file.Name);
  }
  if (!limits.empty()) {
    const std::vector<int> counts =
        CountAttempts(lines, limits, who, times.now, times.local_to_utc);
    for (size_t i = 0; i < limits.size(); ++i) {
      if (limits[i].count <= 0 || counts[i] < limits[i].count) continue;
      if (reached != nullptr) *reached = i;
      return AttemptWrite::kLimitReached;
    }
  }
  bool dropped = false;
  Text kept = DropStaleAttempts(lines, cutoff, times.now, times.local_to_utc, dropped);
  if (whole && !dropped) {
    // Nothing goes: the line is appended. A last line that an editor left without its line
    // end must not swallow it.
    const Text start = !lines.empty() && lines.back() != '\n' ? "\r\n" : "";
    if (files.AppendLine(file.Name, start + line, {}, error)) return AttemptWrite::kWritten;
    // Part of the line may have gone in (a disk nearly full): still under the lock, the file
    // is cut back to what it was, so that no node reads half a line.
    Text ignored;
    if (const auto records = files.OpenRecords(file.Name, RecordFile::Mode::kExisting, ignored);
        records && records->Size() > static_cast<int64_t>(lines.size())) {
      records->Truncate(static_cast<int64_t>(lines.size()), ignored);
    }
    return failed(file.Name);
  }
  // Stale lines go, and so do the lines before those read (older than the window, kept only as
  // far as they fit), so the file cannot grow without end: the whole file is replaced.
  if (!kept.empty() && kept.back() != '\n') kept += "\r\n";
  return files.ReplaceFile(file.Name, kept + line, error) ? AttemptWrite::kWritten
                                                          : failed(file.Name);
}

}  // namespace rv
