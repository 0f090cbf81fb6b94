// The bad-number matching and the database search: any bad-number file, any database bytes
// and any chosen number. The answers must follow the rules as a sysop reads them (a line bars
// the numbers that begin with it as written, and a line written as a number also bars the
// numbers whose digits or key begin with its digits or key; a record names a number as the
// field stores it, by the key of both, or by the first 12 digits a record holds), a number the
// door records or locks out is found again however it is punctuated next time, and the append
// leaves every record before it alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/bad_numbers.h"
#include "files/phone_db.h"
#include "fuzz_util.h"
#include "sim/memory_files.h"

namespace {

using rv::Text;
using rv::fuzz::Check;
using rv::fuzz::Escaped;

// The files in memory: the routines under test do their reads and writes through the seam, and
// nothing else needs a folder.
rv::sim::MemoryFiles& Files() {
  static rv::sim::MemoryFiles files;
  return files;
}

std::string Slurp(const std::string& name) {
  return Files().contents()[name];
}

void Spit(const std::string& name, const std::string& bytes) {
  Files().contents()[name] = bytes;
}

std::string Digits(const std::string& s) {
  std::string d;
  for (char c : s) {
    if (c >= '0' && c <= '9') d.push_back(c);
  }
  return d;
}

bool WrittenAsNumber(const std::string& line) {
  if (Digits(line).empty()) return false;
  for (char c : line) {
    if (!(c >= '0' && c <= '9') && c != ' ' && c != '-' && c != '(' && c != ')' && c != '.') {
      return false;
    }
  }
  return true;
}

// The lines of the file as a text editor shows them: LF, CR LF or CR alone ends a line.
std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < file.size()) {
    const size_t end = file.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(file.substr(start));
      break;
    }
    lines.push_back(file.substr(start, end - start));
    start = end + (file.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

bool Bars(const std::string& line, const std::string& number, const rv::NumberPlan& plan) {
  if (number.compare(0, line.size(), line) == 0 && line.size() <= number.size()) return true;
  if (!WrittenAsNumber(line)) return false;
  for (const std::string& n : {Digits(number), plan.Key(number)}) {
    for (const std::string& bar : {Digits(line), plan.Key(line)}) {
      if (n.rfind(bar, 0) == 0) return true;
    }
  }
  return false;
}

// The same digits with other punctuation, as a caller may type the number next time.
std::string Repunctuated(const std::string& number, FuzzedDataProvider& in) {
  static const char kPunctuation[] = " -().";
  std::string out;
  for (char d : Digits(number)) {
    if (in.ConsumeBool()) out.push_back(kPunctuation[in.ConsumeIntegralInRange<int>(0, 4)]);
    out.push_back(d);
  }
  return out;
}

void CheckBadNumbers(const std::string& file, const std::string& chosen, const rv::NumberPlan& plan,
                     FuzzedDataProvider& in) {
  const std::string name = "badnum.txt";
  const std::string where = " for \"" + Escaped(chosen) + "\" in \"" + Escaped(file) + "\"";
  Spit(name, file);
  bool want = false;
  for (const std::string& line : Lines(file)) want = want || Bars(line, chosen, plan);
  Text error;
  const rv::BadNumberCheck got = rv::CheckBadNumberFile(Files(), name, chosen, plan, error);
  Check(got == (want ? rv::BadNumberCheck::kBarred : rv::BadNumberCheck::kClear),
        "bad-number check says " + std::to_string(static_cast<int>(got)) + error + where);
  Check(Slurp(name) == file, "the check changed the file" + where);

  // The voice lockout's line bars the number on the next call, however it is typed then.
  if (chosen.find_first_of("\r\n") != std::string::npos) return;
  Check(rv::AppendBadNumber(Files(), name, chosen, error),
        "the lockout could not append: " + error);
  Check(rv::CheckBadNumberFile(Files(), name, chosen, plan, error) == rv::BadNumberCheck::kBarred,
        "a locked-out number is not barred" + where);
  if (!Digits(chosen).empty() && WrittenAsNumber(chosen)) {
    const std::string again = Repunctuated(chosen, in);
    Check(rv::CheckBadNumberFile(Files(), name, again, plan, error) == rv::BadNumberCheck::kBarred,
          "a locked-out number typed as \"" + Escaped(again) + "\" is not barred" + where);
  }
}

void CheckDatabase(const std::string& bytes, const std::string& chosen, const rv::NumberPlan& plan,
                   FuzzedDataProvider& in) {
  const std::string name = "phone.db";
  const std::string where = " for \"" + Escaped(chosen) + "\" in a database of " +
                            std::to_string(bytes.size()) + " bytes";
  Spit(name, bytes);
  bool want = false;
  const std::string wanted_digits = Digits(chosen).substr(0, 12);
  for (size_t at = 0; at + rv::kPhoneRecordSize <= bytes.size(); at += rv::kPhoneRecordSize) {
    std::string field = bytes.substr(at, 12);
    std::string as_stored = chosen.substr(0, 12);
    as_stored.resize(12, ' ');
    const std::string stored = Digits(field);
    want = want || field == as_stored ||
           (!stored.empty() && plan.Key(stored) == plan.Key(chosen)) ||
           (stored.size() == 12 && Digits(chosen).compare(0, 12, stored) == 0);
  }
  Text error;
  const auto contains = [&](const std::string& number) {
    const rv::Lookup found = rv::LookUpNumber(Files(), name, number, plan, error);
    Check(found != rv::Lookup::kFailed, "the database could not be read: " + error);
    return found == rv::Lookup::kTaken;
  };
  Check(contains(chosen) == want, std::string("the search says ") + (want ? "no" : "yes") + where);

  uint8_t name_field[36] = {5, 'J', 'o', 'h', 'n', 'D'};
  const rv::PhoneRecord record = rv::MakePhoneLogRecord(name_field, 6, 15, 1995, 42, chosen);
  Check(rv::AppendRecord(Files(), name, record, error), "the append failed: " + error);
  const std::string after = Slurp(name);
  const size_t slot = (bytes.size() + rv::kPhoneRecordSize / 2) / rv::kPhoneRecordSize;
  Check(after.size() == std::max(bytes.size(), (slot + 1) * rv::kPhoneRecordSize),
        "the database has " + std::to_string(after.size()) + " bytes after the append" + where);
  const size_t kept = std::min(bytes.size(), slot * rv::kPhoneRecordSize);
  Check(after.compare(0, kept, bytes, 0, kept) == 0,
        "the append changed a record before it" + where);
  Check(after.compare(slot * rv::kPhoneRecordSize, rv::kPhoneRecordSize,
                      reinterpret_cast<const char*>(record.data()), record.size()) == 0,
        "the new record is not where it belongs" + where);
  // A validated number is found again, however it is punctuated next time.
  if (!wanted_digits.empty()) {
    Check(contains(chosen), "the recorded number is not found again" + where);
    const std::string again = Repunctuated(chosen, in);
    Check(contains(again),
          "the recorded number typed as \"" + Escaped(again) + "\" is not found again" + where);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string chosen = in.ConsumeRandomLengthString(24);
  const std::string file = in.ConsumeRandomLengthString(2048);
  const std::string database = in.ConsumeRandomLengthString(4096);
  // With or without the board's own area code, which makes a seven-digit number ten.
  const rv::NumberPlan plan(in.ConsumeBool() ? "217" : "");
  Files().contents().clear();
  CheckBadNumbers(file, chosen, plan, in);
  CheckDatabase(database, chosen, plan, in);
  return 0;
}
