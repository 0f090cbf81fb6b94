// The whole number dialogue against the simulated modem: the caller's two numbers in
// EXITINFO.BBS, the QUICKPHONE entries, EDITPHONE, the area codes and the long-distance rules
// come from the input, and so does every key the caller types at whichever prompt. Whatever
// the caller does, the modem is only ever sent its own commands, and the dial command holds
// nothing but DIALPREFIX, digits, blanks and MODEMSUFFIX. The run ends with an errorlevel of
// the table, and the board's files change only as that outcome changes them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/door.h"
#include "fuzz_util.h"
#include "sim/bench.h"
#include "sim/virtual_clock.h"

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

  rv::sim::SimBench bench;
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
  std::string where = " (errorlevel " + std::to_string(code) + ") with rv.cfg \"" + Escaped(cfg) +
                      "\", data phone \"" + Escaped(data_phone) + "\", home phone \"" +
                      Escaped(home_phone) + "\", the caller:" + steps;

  rv::fuzz::Trace("run" + where);
  for (const rv::sim::ModemCommand& c : out.commands) {
    if (!StartsWithAt(c.line) && c.line.find("ATD") == std::string::npos) continue;
    bool known = IsDialCommand(c.line, suffix);
    for (const char* fixed : kFixedCommands) known = known || c.line == fixed;
    Check(known, "the modem was sent \"" + Escaped(c.line) + "\"" + where);
  }

  Check((code >= 0 && code <= 11) || code == 13, "errorlevel not in the table" + where);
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
