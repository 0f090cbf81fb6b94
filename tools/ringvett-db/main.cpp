// ringvett-db: the sysop's tool for the door's phone-number database. It reads the records
// with the door's own layout and duplicate matching (files/phone_db.h, with the number key of
// the configuration's AREACODE and NUMBERREGION) and finds the file as the door does (USERDIR
// of the configuration, read with the door's keyword table). It reads under the database's
// shared lock; only `release` writes, under the exclusive lock the door's append takes, and
// replaces the file whole.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/tool_output.h"
#include "door/number_key.h"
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
  release NUMBER  removes those records; the whole file is first copied to FILE.bak.N,
                  a new N each time (exit 2 when nothing matches; nothing is changed then)
  check           a size that is not a whole number of records, number fields with bytes
                  that cannot be printed, numbers the door's key cannot read, numbers
                  stored twice (exit 1 with findings)

Exit status 3 for a bad command line or a file that cannot be read or written.
Manual page: ringvett-db(1).
)";

using rv::tool::Escaped;
using rv::tool::HostFiles;
using rv::tool::Out;

int Fail(const Text& text) {
  return rv::tool::Fail("ringvett-db", text);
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

// Where the configuration says the database is (USERDIR, read as the door reads it), and the
// settings that make the number key (AREACODE, NUMBERREGION).
bool DatabaseFromConfig(const Text& config, Text& path, rv::Settings& settings, Text& error) {
  rv::Files& files = HostFiles();
  const Text found = rv::FindConfigFile(files, config);
  auto apply = [&settings](int, const Text& line) {
    Text keyword, value;
    if (!rv::SplitConfigLine(line, keyword, value)) return;
    const rv::ConfigKeyword* row = rv::FindKeyword(keyword);
    // A flag line needs the caller's record; it has nothing to do with the database.
    if (row != nullptr && row->conversion != rv::Conversion::kFlags) {
      (void)rv::ApplyToSettings(settings, *row, value);  // the door's check says what it ignores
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

int Find(const Contents& c, const Text& number, const rv::NumberPlan& plan) {
  bool found = false;
  const rv::NumberSearch search(number, plan);
  for (const PhoneRecord& r : c.records) {
    if (!search.Names(r)) continue;
    Out(Line(r));
    found = true;
  }
  if (!found) Out("no record matches " + Escaped(number) + "\n");
  return found ? 0 : 1;
}

int Check(const Text& path, const Contents& c, const rv::NumberPlan& plan) {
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
  // Candidates by the stored field and by its number's key; the door's matching decides.
  std::map<Text, size_t> by_field, by_key;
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
    const Text key = plan.Key(field);
    // A number no chosen number keys as: a field without digits, or one the region's plan
    // reads as no number (such as one an older door cut at 12 characters).
    if (!plan.KeyReadsNumber(field)) {
      finding(where + ": the key cannot read the number \"" + Escaped(TrimRight(field)) + "\"" +
              (key.empty() ? Text(": it holds no digits")
                           : " as a number of NUMBERREGION " + plan.Region + " (it reads " + key +
                                 "; a number cut short?)"));
    }
    size_t earlier = c.records.size();
    if (auto it = by_field.find(field); it != by_field.end()) earlier = it->second;
    if (auto it = by_key.find(key); !key.empty() && it != by_key.end()) {
      earlier = std::min(earlier, it->second);
    }
    if (earlier < c.records.size() && rv::RecordNamesNumber(r, field, plan)) {
      finding(where + ": the number \"" + Escaped(TrimRight(field)) +
              "\" is stored twice (also record " + std::to_string(earlier + 1) + ")");
    }
    by_field.emplace(field, n);
    if (!key.empty()) by_key.emplace(key, n);
  }
  if (findings == 0) {
    const size_t n = c.records.size();
    Out(path + ": " + std::to_string(n) + (n == 1 ? " record" : " records") + ", no findings\n");
  }
  return findings == 0 ? 0 : 1;
}

// The database's records as they stand now, read by name under a lock the caller holds.
bool ReadDatabase(const Text& path, rv::RecordFile::Mode mode, Contents& c, Text& error) {
  auto file = HostFiles().OpenRecords(path, mode, error);
  if (!file) {
    error = "cannot open the database " + path + " (" + error + ")";
    return false;
  }
  if (!ReadAll(*file, c, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// A backup name of its own: FILE.bak.1, FILE.bak.2 ..., the first that is free, created with
// the old records so that no release overwrites the backup of an earlier one.
bool WriteBackup(const Text& path, const Text& bytes, Text& backup, Text& error) {
  for (int n = 1; n < 100000; ++n) {
    backup = path + ".bak." + std::to_string(n);
    switch (HostFiles().CreateWithContent(backup, bytes, path, error)) {
      case rv::CreateOutcome::kCreated:
        return true;
      case rv::CreateOutcome::kFailed:
        return false;
      case rv::CreateOutcome::kExists:
        break;
    }
  }
  error = "no free backup name";
  return false;
}

int Release(const Text& path, const Text& number, const rv::NumberPlan& plan) {
  Text error;
  // Under the exclusive lock of the door's append: a door that appends now waits, then opens
  // the new file by name and appends to it, so nothing is lost.
  const auto lock = HostFiles().AcquireLock(rv::DatabaseLockName(path), rv::LockMode::kExclusive,
                                            rv::kLockWaitMs, error);
  if (!lock) return Fail(path + ": cannot lock it (" + error + ")");
  Contents c;
  if (!ReadDatabase(path, rv::RecordFile::Mode::kExisting, c, error)) return Fail(error);
  Text kept;
  std::vector<PhoneRecord> removed;
  const rv::NumberSearch search(number, plan);
  for (const PhoneRecord& r : c.records) {
    if (search.Names(r)) {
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
  Text backup;
  if (!WriteBackup(path, c.bytes, backup, error)) {
    return Fail(backup + ": cannot write the backup (" + error + "); nothing changed");
  }
  // A new file written beside it, flushed and renamed over it: killed at any instant, the
  // release leaves the old file or the new one.
  if (!HostFiles().ReplaceFile(path, kept, error)) {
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
  rv::Settings settings;
  if (path.empty() && !DatabaseFromConfig(config, path, settings, error)) return Fail(error);
  // Before the door's first validated caller there is no file: not a fault of the tool's.
  if (command == "list" && !HostFiles().PathExists(path)) {
    Out(path + ": no such file: the door creates the database with its first validated caller\n");
    return 2;
  }
  // The number key as the door makes it: AREACODE, and NUMBERREGION with the number plugin.
  std::unique_ptr<rv::NumberClassifier> numbers;
  if (settings.NumberRegion) {
    Text why;
    numbers = rv::LoadNumberPlugin(why);
    if (!numbers || !numbers->KnowsRegion(*settings.NumberRegion)) {
      return Fail("NUMBERREGION " + *settings.NumberRegion + ": the number library cannot read " +
                  "numbers as the door does (" + (why.empty() ? "unknown region" : why) + ")");
    }
  }
  const rv::NumberPlan plan = rv::PlanOf(settings, numbers.get());
  if (command == "release") return Release(path, number, plan);
  Contents c;
  {
    const auto lock = HostFiles().AcquireLock(rv::DatabaseLockName(path), rv::LockMode::kShared,
                                              rv::kLockWaitMs, error);
    if (!lock) return Fail(path + ": cannot lock it (" + error + ")");
    if (!ReadDatabase(path, rv::RecordFile::Mode::kReadOnly, c, error)) return Fail(error);
  }
  if (command == "list") return List(path, c, csv);
  if (command == "find") return Find(c, number, plan);
  return Check(path, c, plan);
}
