#include "files/dial_attempts.h"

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

bool ReadAttempts(Files& files, const Text& name, Text& bytes, Text& error) {
  bytes.clear();
  error.clear();
  if (!files.FileExists(name)) {
    // Missing: no attempts yet. Present but unreadable: that must not pass for no attempts.
    error = files.ReadProblem(name);
    if (error == std::strerror(ENOENT)) error.clear();
    return error.empty();
  }
  return files.ReadFilePrefix(name, kDialAttemptsMaxBytes + 1, bytes, error);
}

}  // namespace

int64_t CivilSeconds(const DateTime& t) {
  // Days from the civil date (proleptic Gregorian), counted from 1970-01-01.
  const int64_t y = t.year - (t.month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (t.month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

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

Text FormatAttemptLine(const DateTime& when, AttemptKind kind, const Text& digits,
                       const Text& name) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", when.year % 10000,
                when.month % 100, when.day % 100, when.hour % 100, when.minute % 100,
                when.second % 100);
  return Text(stamp) + " " + static_cast<char>(kind) + " " + digits + " " +
         EscapeAttemptName(name) + "\r\n";
}

std::optional<AttemptLine> ParseAttemptLine(std::string_view line) {
  // "YYYY-MM-DD HH:MM:SS K D..." : 19 bytes of time, the kind at 20, the digits from 22.
  if (line.size() < 23) return std::nullopt;
  if (!HasSeparator(line, 4, '-') || !HasSeparator(line, 7, '-') || !HasSeparator(line, 10, ' ') ||
      !HasSeparator(line, 13, ':') || !HasSeparator(line, 16, ':') ||
      !HasSeparator(line, 19, ' ') || !HasSeparator(line, 21, ' ')) {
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
  out.when = CivilSeconds(t);
  if (line[20] != 'D' && line[20] != 'V') return std::nullopt;
  out.kind = static_cast<AttemptKind>(line[20]);
  size_t i = 22;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') out.digits += line[i++];
  if (out.digits.empty()) return std::nullopt;
  if (i == line.size()) return out;  // no name
  if (line[i] != ' ') return std::nullopt;
  for (++i; i < line.size(); ++i) {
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
  return out;
}

int CountAttempts(std::string_view file, const Text& digits, int64_t now, int64_t window_seconds) {
  int count = 0;
  ForEachLine(file, [&](std::string_view line, std::string_view) {
    const auto a = ParseAttemptLine(line);
    if (!a || a->digits != digits) return;
    if (a->kind == AttemptKind::kValidated) {
      count = 0;  // the file is in the order of the runs: what came before is settled
    } else if (a->when >= now - window_seconds) {
      ++count;
    }
  });
  return count;
}

Text DropOldAttempts(std::string_view file, int64_t cutoff, bool& dropped) {
  dropped = false;
  Text kept;
  kept.reserve(file.size());
  ForEachLine(file, [&](std::string_view line, std::string_view whole) {
    const auto a = ParseAttemptLine(line);
    if (a && a->when < cutoff) {
      dropped = true;
      return;
    }
    kept.append(whole);
  });
  return kept;
}

int CountDialAttempts(Files& files, const Text& name, const Text& digits, int64_t now,
                      int64_t window_seconds, Text& error) {
  Text bytes;
  if (!ReadAttempts(files, name, bytes, error)) return -1;
  return CountAttempts(bytes, digits, now, window_seconds);
}

bool RecordAttempt(Files& files, const Text& name, const Text& lock_name, const Text& line,
                   int64_t cutoff, Text& error) {
  const std::unique_ptr<FileLock> lock = files.AcquireLock(lock_name, error);
  if (!lock) return false;
  // Only now, holding the lock, is the file read: one that a node replaced while this one
  // waited is the new file, and nothing is appended to the old one.
  Text bytes;
  if (!ReadAttempts(files, name, bytes, error)) return false;
  if (bytes.size() <= kDialAttemptsMaxBytes) {
    bool dropped = false;
    Text kept = DropOldAttempts(bytes, cutoff, dropped);
    if (dropped) {
      if (!kept.empty() && kept.back() != '\n') kept += "\r\n";
      return files.ReplaceFile(name, kept + line, error);
    }
  }
  // A last line that an editor left without its line end must not swallow this one. Of a file
  // longer than the part read, the last byte is looked at where it is.
  uint8_t last = bytes.empty() ? '\n' : static_cast<uint8_t>(bytes.back());
  if (bytes.size() > kDialAttemptsMaxBytes) {
    const std::unique_ptr<RecordFile> file =
        files.OpenRecords(name, RecordFile::Mode::kCreate, error);
    const int64_t size = file ? file->Size() : -1;
    if (!file) return false;
    if (size <= 0 || !file->ReadAt(size - 1, &last, 1)) {
      error = "cannot read its last byte";
      return false;
    }
  }
  const Text start = last != '\n' ? "\r\n" : "";
  return files.AppendLine(name, start + line, {}, error);
}

}  // namespace rv
