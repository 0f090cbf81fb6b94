// The whole number dialogue against the simulated modem: the caller's two numbers in
// EXITINFO.BBS, the QUICKPHONE entries, EDITPHONE, the area codes and the long-distance rules
// come from the input, and so does every key the caller types at whichever prompt. Whatever
// the caller does, the modem is only ever sent its own commands, and the dial command holds
// nothing but DIALPREFIX, digits, blanks and MODEMSUFFIX. The run ends with an errorlevel of
// the table, and the board's files change only as that outcome changes them. The abuse
// protections (DIALLIMIT, CALLWINDOW, NUMBERREGION with a numbering database whose verdict
// comes from the input, LDBYAREACODE) may be set as well: a run they refuse dials nothing, no
// number is dialled outside the callback window, and the attempts file holds nothing but lines
// of its format, one for each run that dialled.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "door/door.h"
#include "files/dial_attempts.h"
#include "files/phone_db.h"
#include "fuzz_util.h"
#include "sim/bench.h"
#include "sim/virtual_clock.h"
#include "validate/abuse.h"

namespace {

using rv::fuzz::Check;
using rv::fuzz::Escaped;

constexpr char kPrefix[] = "ATDT";
const char* const kSuffixes[] = {"", ",,", "@", ";"};
const char* const kFixedCommands[] = {"ATZ", "AT&C1&D2", "ATH1", "ATH0"};
const char* const kPrompts[] = {
    "E>: ",        "Enter New Phone Number: ", "Is this correct? ", "<Y/N>", "Press <ENTER>.",
    "carefully: ", "Hit Any Key...",
};

// A configuration value from the input: on one line, and naming no other folder.
std::string OneLine(std::string s) {
  std::string out;
  for (char c : s) {
    if (c != '\r' && c != '\n' && c != '/') out.push_back(c);
  }
  return out;
}

bool StartsWithAt(const std::string& line) {
  const size_t i = line.find_first_not_of(' ');
  return i != std::string::npos && i + 1 < line.size() && (line[i] | 0x20) == 'a' &&
         (line[i + 1] | 0x20) == 't';
}

bool IsDialCommand(const std::string& line, const std::string& suffix) {
  if (line.rfind(kPrefix, 0) != 0 || line.size() < sizeof kPrefix - 1 + suffix.size()) {
    return false;
  }
  if (line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  for (size_t i = sizeof kPrefix - 1; i < line.size() - suffix.size(); ++i) {
    if (line[i] != ' ' && (line[i] < '0' || line[i] > '9')) return false;
  }
  return true;
}

// The numbering database's one verdict for every number, from the input.
class FixedNumbers : public rv::NumberClassifier {
 public:
  explicit FixedNumbers(rv::NumberClass verdict) : verdict_(verdict) {}
  bool KnowsRegion(const rv::Text& region) override { return region == "US"; }
  rv::NumberClass Classify(const rv::Text&, const rv::Text&) override { return verdict_; }

 private:
  rv::NumberClass verdict_;
};

// Every line of the attempts file as the format has it; the number of dialled lines.
int DialledLines(const std::string& file, const std::string& where) {
  int dialled = 0;
  size_t start = 0;
  while (start < file.size()) {
    const size_t end = file.find("\r\n", start);
    Check(end != std::string::npos, "the attempts file has a line without its end" + where);
    const auto line =
        rv::ParseAttemptLine(std::string_view(file).substr(start, end - start),
                             [](const rv::DateTime& t) { return rv::CivilSeconds(t); });
    Check(line.has_value(), "the attempts file has a line not of its format" + where);
    if (line->kind == rv::AttemptKind::kDialled) ++dialled;
    start = end + 2;
  }
  return dialled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int edit = in.ConsumeIntegralInRange<int>(0, 3);
  const std::string quick1 = OneLine(in.ConsumeRandomLengthString(16));
  const std::string quick2 = OneLine(in.ConsumeRandomLengthString(16));
  const std::string codes = OneLine(in.ConsumeRandomLengthString(32));
  const bool nostrip = in.ConsumeBool();
  const bool noldcall = in.ConsumeBool();
  const std::string suffix = kSuffixes[in.ConsumeIntegralInRange<int>(0, 3)];
  const std::string data_phone = in.ConsumeRandomLengthString(16);
  const std::string home_phone = in.ConsumeRandomLengthString(16);
  const int outcome = in.ConsumeIntegralInRange<int>(0, 3);
  // The abuse protections: which are set, and their values.
  const int abuse = in.ConsumeIntegralInRange<int>(0, 15);
  const int dial_limit = in.ConsumeIntegralInRange<int>(0, 3);
  const int window_start = in.ConsumeIntegralInRange<int>(0, 23) * 100;
  const int window_stop = in.ConsumeIntegralInRange<int>(0, 23) * 100;
  const int hour = in.ConsumeIntegralInRange<int>(0, 23);
  const auto verdict = static_cast<rv::NumberClass>(in.ConsumeIntegralInRange<int>(0, 4));
  const bool dial_limit_set = abuse & 1, window_set = abuse & 2, region_set = abuse & 4,
             by_area_code = abuse & 8;

  std::vector<std::string> config = {
      "SYSOPNAME Jane Sysop",
      "LOGPATH rv.log",
      "USERTIMEOUT 20",
      "MODEMTIMEOUT 30",
      "MAXATTEMPTS 2",
      std::string("DIALPREFIX ") + kPrefix,
      "MODEMRESET ATZ|",
      "MODEMINIT AT&C1&D2|",
      "SLOWMODEM OFF",
      "OFFHOOK ATH1",
      "ONHOOK ATH0",
      "WAITTIME 1",
      "YOURCITYST Springfield, IL",
      "USERDIR phone.db",
      "BADNUMBER bad.txt",
      "SECLEVEL 50",
      "HITANYKEY YES",
      "VALIDGOODBYE valid.txt",
      "INVALIDGOODBYE invalid.txt",
      "LDGOODBYE ld.txt",
      "MODEMSUFFIX " + suffix,
  };
  if (edit < 3) config.push_back("EDITPHONE " + std::to_string(edit));
  for (const std::string& q : {quick1, quick2}) {
    if (!q.empty()) config.push_back("QUICKPHONE " + q);
  }
  size_t start = 0;
  while (start < codes.size()) {
    size_t end = codes.find(' ', start);
    if (end == std::string::npos) end = codes.size();
    if (end > start) config.push_back("AREACODE " + codes.substr(start, end - start));
    start = end + 1;
  }
  if (nostrip) config.push_back("YOURCODELD NOSTRIP");
  if (noldcall) config.push_back("LONGDISTANCE NOLDCALL");
  if (dial_limit_set) config.push_back("DIALLIMIT " + std::to_string(dial_limit) + " 24");
  if (window_set) {
    config.push_back("CALLWINDOW " + std::to_string(window_start) + " " +
                     std::to_string(window_stop));
  }
  if (region_set) config.push_back("NUMBERREGION US");
  if (by_area_code) config.push_back("LDBYAREACODE YES");

  rv::sim::SimBench bench(rv::sim::kInMemory);
  std::string cfg;
  for (const std::string& line : config) cfg += line + "\r\n";
  bench.WriteFile("rv.cfg", cfg);
  bench.WriteFile("valid.txt", "Welcome.\r\n");
  bench.WriteFile("invalid.txt", "Sorry.\r\n");
  bench.WriteFile("ld.txt", "No long distance.\r\n");
  const std::string bad_before = "%%% Ringvett 1.15Q  -  Bad Number Control File %%%\r\n900\r\n";
  bench.WriteFile("bad.txt", bad_before);
  const std::string db_before(60, 'x');
  bench.WriteFile("phone.db", db_before);
  // One earlier dial of the caller's data phone, so that a limit of 1 refuses it.
  const std::string earlier = rv::DigitsOf(data_phone);
  const std::string attempts_before =
      rv::FormatAttemptLine(rv::CivilSeconds({1995, 6, 15, 0, 0, 0}), rv::AttemptKind::kDialled,
                            earlier.empty() ? "0" : earlier, "Earlier");
  bench.WriteFile("rvdials.txt", attempts_before);
  bench.clock.SetStart({1995, 6, 15, hour, 0, 0});
  bench.door.platform.LoadNumbers = [verdict](rv::Text&) {
    return std::make_unique<FixedNumbers>(verdict);
  };
  rv::sim::CallerRecord record;
  record.data_phone = data_phone;
  record.home_phone = home_phone;
  bench.WriteExitInfo(rv::sim::MakeExitInfo(record));
  const std::string exitinfo_before = bench.ReadFile("exitinfo.bbs");

  using rv::sim::DialOutcome;
  const DialOutcome outcomes[] = {DialOutcome::Connect(10), DialOutcome::Busy(),
                                  DialOutcome::NoDialTone(), DialOutcome::Voice()};
  bench.modem.AddDialOutcome(outcomes[outcome]);
  bench.modem.AddDialOutcome(DialOutcome::Connect(10));

  rv::sim::Script& caller = bench.modem.AddCaller();
  std::string steps;
  while (in.remaining_bytes() > 0) {
    const int prompt = in.ConsumeIntegralInRange<int>(0, 7);
    const std::string keys = in.ConsumeRandomLengthString(20);
    if (prompt == 7) {
      caller.WaitCallback();
      steps += " [callback]";
    } else {
      caller.Expect(kPrompts[prompt]);
      steps += std::string(" [") + kPrompts[prompt] + "]";
    }
    caller.Type(keys, 0.05);
    steps += " \"" + Escaped(keys) + "\"";
  }

  bench.clock.SetLimit(int64_t{6} * 3600 * 1000000);
  const rv::sim::Outcome out = bench.RunDoor();
  const int code = out.errorlevel.value_or(-1);
  std::string where = " (errorlevel " + std::to_string(code) + ", " + std::to_string(hour) +
                      ":00, number verdict " + std::to_string(static_cast<int>(verdict)) +
                      ") with rv.cfg \"" + Escaped(cfg) + "\", data phone \"" +
                      Escaped(data_phone) + "\", home phone \"" + Escaped(home_phone) +
                      "\", the caller:" + steps;

  rv::fuzz::Trace("run" + where);
  for (const rv::sim::ModemCommand& c : out.commands) {
    if (!StartsWithAt(c.line) && c.line.find("ATD") == std::string::npos) continue;
    bool known = IsDialCommand(c.line, suffix);
    for (const char* fixed : kFixedCommands) known = known || c.line == fixed;
    Check(known, "the modem was sent \"" + Escaped(c.line) + "\"" + where);
  }

  Check(code >= 0 && code <= 13, "errorlevel not in the table" + where);
  size_t dials = 0;
  for (const rv::sim::ModemCommand& c : out.commands) dials += c.line.rfind("ATD", 0) == 0;
  if (code == 1 || code == 4 || code == 5 || code == 7 || code == 11 || code == 12) {
    Check(dials == 0, "a refused run dialled" + where);
  }
  if (window_set && !rv::InsideCallWindow(hour * 100, window_start, window_stop)) {
    Check(dials == 0, "dialled outside the callback window" + where);
  }
  const std::string attempts = bench.ReadFile("rvdials.txt");
  Check(attempts.rfind(attempts_before, 0) == 0, "the attempts file lost a line" + where);
  const int dialled = DialledLines(attempts, where) - 1;
  Check(dialled == ((dial_limit_set && dial_limit > 0 && dials > 0) ? 1 : 0),
        "the attempts file does not hold one line for the dialled run" + where);
  if (code != 0) {
    Check(bench.ReadFile("exitinfo.bbs") == exitinfo_before, "EXITINFO.BBS changed" + where);
    Check(bench.ReadFile("phone.db") == db_before, "the database changed" + where);
  }
  if (code != 10) {
    Check(bench.ReadFile("bad.txt") == bad_before, "the bad-number file changed" + where);
  } else {
    Check(bench.ReadFile("bad.txt").rfind(bad_before, 0) == 0,
          "the lockout damaged the bad-number file" + where);
  }
  return 0;
}
