// ringvett-db: the sysop's tool for the door's phone-number database. It reads the records
// with the door's own layout and duplicate matching (files/phone_db.h) and finds the file as
// the door does (USERDIR of the configuration, read with the door's keyword table). Only
// `release` ever writes, under the lock the door's append takes.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/config.h"
#include "files/log.h"
#include "files/phone_db.h"
#include "host/host.h"
#include "util/fileio.h"

namespace {

using rv::PhoneRecord;
using rv::Text;

constexpr char kUsage[] =
    R"(Usage: ringvett-db [--config FILE | --file PATH] [--csv] COMMAND [NUMBER]
       ringvett-db --help | --version

The sysop's tool for Ringvett's phone-number database (USERDIR in rv.cfg(5)).

Options (before the command):
  --config FILE   read USERDIR from this configuration (default: rv.cfg here)
  --file PATH     the database itself; no configuration is read
  --csv           list prints CSV with a header row

Commands:
  list            one record a line: number as stored, name, date, user record number
                  (an empty database says so; exit 2 when the file does not exist)
  find NUMBER     the records the door's duplicate check matches for NUMBER
                  (exit 0 when found, 1 when not)
  release NUMBER  removes those records; the whole file is first copied to FILE.bak
                  (exit 2 when nothing matches; nothing is changed then)
  check           a size that is not a whole number of records, number fields with bytes
                  that cannot be printed, numbers stored twice (exit 1 with findings)

Exit status 3 for a bad command line or a file that cannot be read or written.
Manual page: ringvett-db(1).
)";

constexpr int kTrouble = 3;

rv::Files& HostFiles() {
  static const std::unique_ptr<rv::Files> files = rv::MakeHostFiles();
  return *files;
}

void Out(const Text& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}
int Fail(const Text& text) {
  std::fflush(stdout);
  std::fputs(("ringvett-db: " + text + "\n").c_str(), stderr);
  return kTrouble;
}

// A field for a person to read: printable ASCII as it is, any other byte (and the backslash
// that would make the escape ambiguous) as \xNN. The names come from the board's EXITINFO.BBS.
Text Escaped(const Text& field) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Text out;
  for (const char ch : field) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && ch != '\\') {
      out += ch;
    } else {
      out += Text("\\x") + kHex[c >> 4] + kHex[c & 15];
    }
  }
  return out;
}

Text Csv(const Text& field) {
  const Text text = Escaped(field);
  if (text.find_first_of(",\"") == Text::npos &&
      (text.empty() || (text.front() != ' ' && text.back() != ' '))) {
    return text;
  }
  Text quoted = "\"";
  for (const char ch : text) quoted += ch == '"' ? Text("\"\"") : Text(1, ch);
  return quoted + "\"";
}

Text Bytes(const PhoneRecord& r, size_t at, size_t n) {
  return Text(reinterpret_cast<const char*>(&r[at]), n);
}
Text TrimRight(Text t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

struct Fields {
  Text number, name, date, user;
};
Fields FieldsOf(const PhoneRecord& r) {
  return {TrimRight(Bytes(r, rv::kRecPhone, rv::kRecPhoneWidth)), rv::RecordName(r),
          Bytes(r, rv::kRecDate, 8),
          std::to_string(r[rv::kRecUserNumber] | (r[rv::kRecUserNumber + 1] << 8))};
}

Text Line(const PhoneRecord& r) {
  const Fields f = FieldsOf(r);
  Text number = Escaped(f.number), name = Escaped(f.name);
  number.resize(std::max<size_t>(number.size(), 12), ' ');
  name.resize(std::max<size_t>(name.size(), 35), ' ');
  return number + "  " + name + "  " + Escaped(f.date) + "  " + f.user + "\n";
}

// The file as records: every whole one, and the length of what follows them.
struct Contents {
  Text bytes;
  std::vector<PhoneRecord> records;
  size_t tail = 0;
};

bool ReadAll(rv::RecordFile& file, Contents& c, Text& error) {
  const int64_t size = file.Size();
  if (size < 0) {
    error = "cannot tell the file's length";
    return false;
  }
  c.bytes.assign(static_cast<size_t>(size), '\0');
  if (size > 0 && !file.ReadAt(0, reinterpret_cast<uint8_t*>(c.bytes.data()), c.bytes.size())) {
    error = "cannot read it";
    return false;
  }
  const size_t whole = c.bytes.size() / rv::kPhoneRecordSize;
  c.tail = c.bytes.size() % rv::kPhoneRecordSize;
  c.records.resize(whole);
  for (size_t n = 0; n < whole; ++n) {
    std::copy_n(c.bytes.begin() + static_cast<long>(n * rv::kPhoneRecordSize), rv::kPhoneRecordSize,
                c.records[n].begin());
  }
  return true;
}

// Where the configuration says the database is: USERDIR, read as the door reads it.
bool DatabaseFromConfig(const Text& config, Text& path, Text& error) {
  rv::Files& files = HostFiles();
  const Text found = rv::FindConfigFile(files, config);
  rv::Settings settings;
  auto apply = [&settings](int, const Text& line) {
    Text keyword, value;
    if (!rv::SplitConfigLine(line, keyword, value)) return;
    const rv::ConfigKeyword* row = rv::FindKeyword(keyword);
    // A flag line needs the caller's record; it has nothing to do with the database.
    if (row != nullptr && row->conversion != rv::Conversion::kFlags) {
      rv::ApplyToSettings(settings, *row, value);
    }
  };
  if (found.empty() || !rv::ReadConfigLines(files, found, apply)) {
    error = "cannot read the configuration " + config + " (" + files.ReadProblem(config) + ")";
    return false;
  }
  if (!settings.UserDirGiven) {
    error = found + " names no USERDIR: the door keeps no phone-number database";
    return false;
  }
  path = files.ResolveFileName(settings.UserDir);
  return true;
}

int List(const Text& path, const Contents& c, bool csv) {
  if (csv) Out("number,name,date,user\n");
  // CSV stays a table without rows; a person is told in words.
  if (c.records.empty() && !csv) {
    Out(path + ": no records: the database is empty" +
        (c.tail != 0 ? " but for " + std::to_string(c.tail) + " bytes of no whole record" : "") +
        "\n");
  }
  for (const PhoneRecord& r : c.records) {
    if (!csv) {
      Out(Line(r));
      continue;
    }
    const Fields f = FieldsOf(r);
    Out(Csv(f.number) + "," + Csv(f.name) + "," + Csv(f.date) + "," + f.user + "\n");
  }
  return 0;
}

int Find(const Contents& c, const Text& number) {
  bool found = false;
  for (const PhoneRecord& r : c.records) {
    if (!rv::RecordNamesNumber(r, number)) continue;
    Out(Line(r));
    found = true;
  }
  if (!found) Out("no record matches " + Escaped(number) + "\n");
  return found ? 0 : 1;
}

int Check(const Text& path, const Contents& c) {
  int findings = 0;
  auto finding = [&](const Text& text) {
    Out(path + ": " + text + "\n");
    ++findings;
  };
  if (c.tail != 0) {
    finding("the file ends in " + std::to_string(c.tail) + " bytes at offset " +
            std::to_string(c.bytes.size() - c.tail) + " that are not a whole record of " +
            std::to_string(rv::kPhoneRecordSize));
  }
  // Candidates by the stored field and by its digits; the door's matching decides.
  std::map<Text, size_t> by_field, by_digits;
  for (size_t n = 0; n < c.records.size(); ++n) {
    const PhoneRecord& r = c.records[n];
    const Text field = Bytes(r, rv::kRecPhone, rv::kRecPhoneWidth);
    const Text where = "record " + std::to_string(n + 1) + " (offset " +
                       std::to_string(n * rv::kPhoneRecordSize) + ")";
    if (std::any_of(field.begin(), field.end(), [](char ch) {
          const auto b = static_cast<unsigned char>(ch);
          return b < 0x20 || b >= 0x7F;
        })) {
      finding(where + ": the number field holds bytes that cannot be printed: \"" + Escaped(field) +
              "\"");
    }
    const Text digits = rv::DigitsOf(field);
    size_t earlier = c.records.size();
    if (auto it = by_field.find(field); it != by_field.end()) earlier = it->second;
    if (auto it = by_digits.find(digits); !digits.empty() && it != by_digits.end()) {
      earlier = std::min(earlier, it->second);
    }
    if (earlier < c.records.size() && rv::RecordNamesNumber(r, field)) {
      finding(where + ": the number \"" + Escaped(TrimRight(field)) +
              "\" is stored twice (also record " + std::to_string(earlier + 1) + ")");
    }
    by_field.emplace(field, n);
    if (!digits.empty()) by_digits.emplace(digits, n);
  }
  if (findings == 0) {
    Out(path + ": " + std::to_string(c.records.size()) + " records, no findings\n");
  }
  return findings == 0 ? 0 : 1;
}

int Release(const Text& path, rv::RecordFile& file, const Text& number) {
  Text error;
  // Under the lock of the door's append: a door that appends now waits, then appends after the
  // rewritten records, so nothing is lost and no gap is left.
  if (!file.LockExclusive(error)) return Fail(path + ": cannot lock it (" + error + ")");
  struct Unlock {
    rv::RecordFile& f;
    ~Unlock() { f.Unlock(); }
  } unlock{file};
  Contents c;
  if (!ReadAll(file, c, error)) return Fail(path + ": " + error);
  Text kept;
  std::vector<PhoneRecord> removed;
  for (const PhoneRecord& r : c.records) {
    if (rv::RecordNamesNumber(r, number)) {
      removed.push_back(r);
    } else {
      kept.append(reinterpret_cast<const char*>(r.data()), r.size());
    }
  }
  if (removed.empty()) {
    Out("no record matches " + Escaped(number) + "; nothing changed\n");
    return 2;
  }
  // What is not a whole record stays behind the records, as it was.
  kept += c.bytes.substr(c.bytes.size() - c.tail);
  const Text backup = path + ".bak";
  if (!HostFiles().ReplaceFile(backup, c.bytes, error)) {
    return Fail(backup + ": cannot write the backup (" + error + "); nothing changed");
  }
  // The file is rewritten in place, never replaced: a door keeps it open from its screening
  // to its append.
  if (!file.WriteAt(0, reinterpret_cast<const uint8_t*>(kept.data()), kept.size(), error) ||
      !file.Truncate(static_cast<int64_t>(kept.size()), error)) {
    return Fail(path + ": cannot rewrite it (" + error + "); the backup is " + backup);
  }
  for (const PhoneRecord& r : removed) Out("removed: " + Line(r));
  Out("backup: " + backup + "\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Text> args(argv + 1, argv + argc);
  Text config = "rv.cfg", path;
  bool csv = false, config_given = false;
  size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    const Text& a = args[i];
    if (a == "--help") {
      Out(kUsage);
      return 0;
    } else if (a == "--version") {
      Out(rv::VersionLine("ringvett-db", RINGVETT_BUILD_VERSION));
      return 0;
    } else if (a == "--csv") {
      csv = true;
    } else if ((a == "--config" || a == "--file") && i + 1 < args.size()) {
      (a == "--config" ? config : path) = args[++i];
      if (a == "--config") config_given = true;
    } else {
      return Fail("unknown option " + a + " (see --help)");
    }
  }
  if (config_given && !path.empty()) return Fail("--config and --file exclude each other");
  if (i >= args.size()) return Fail("no command (see --help)");
  const Text command = args[i++];
  const bool takes_number = command == "find" || command == "release";
  if (command != "list" && command != "check" && !takes_number) {
    return Fail("unknown command " + command + " (see --help)");
  }
  if (args.size() - i != (takes_number ? 1u : 0u)) {
    return Fail(command + (takes_number ? " takes one NUMBER" : " takes no argument"));
  }
  const Text number = takes_number ? args[i] : Text();

  Text error;
  if (path.empty() && !DatabaseFromConfig(config, path, error)) return Fail(error);
  // Before the door's first validated caller there is no file: not a fault of the tool's.
  if (command == "list" && !HostFiles().PathExists(path)) {
    Out(path + ": no such file: the door creates the database with its first validated caller\n");
    return 2;
  }
  const auto mode =
      command == "release" ? rv::RecordFile::Mode::kExisting : rv::RecordFile::Mode::kReadOnly;
  auto file = HostFiles().OpenRecords(path, mode, error);
  if (!file) return Fail("cannot open the database " + path + " (" + error + ")");
  if (command == "release") return Release(path, *file, number);
  Contents c;
  if (!ReadAll(*file, c, error)) return Fail(path + ": " + error);
  if (command == "list") return List(path, c, csv);
  if (command == "find") return Find(c, number);
  return Check(path, c);
}
