// The fault scenarios' board (header only: the tests folder builds only *_test.cpp): a whole
// configuration, EXITINFO.BBS with a pattern in every byte the door does not use, a database of two
// records, a bad-number file with its header and one bar, and the goodbye files, all on the
// scenario bench. The board's files are taken as they stand before the run, so a scenario can tell
// which of them the run changed.
#pragma once

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "sim/bench.h"

namespace rv::faults {

// The caller's number as the menu offers it (QUICKPHONE DATAPHONE) and as the door dials it.
inline constexpr char kNumber[] = "217-555-0101";
inline constexpr char kDialed[] = "5550101";
inline constexpr char kPassword[] = "SECRET";

// The board's own files, the ones a run must leave alone unless its outcome changes them.
inline const std::vector<std::string> kBoardFiles = {"exitinfo.bbs", "phone.db", "bad.txt"};

inline const std::vector<std::string> kBaseConfig = {
    "SYSOPNAME Jane Sysop",
    "LOGPATH rv.log",
    "USERTIMEOUT 60",
    "MODEMTIMEOUT 45",
    "MAXATTEMPTS 2",
    "DIALPREFIX ATDT",
    "MODEMINIT ATZ|",
    "SLOWMODEM OFF",
    "OFFHOOK ATH1",
    "ONHOOK ATH0",
    "WAITTIME 5",
    "QUICKPHONE DATAPHONE",
    "AREACODE 217",
    "YOURCITYST Springfield, IL",
    "USERDIR phone.db",
    "BADNUMBER bad.txt",
    "SECLEVEL 50",
    "AFLAG XXXXXXXX",
    "HITANYKEY YES",
    "SYSNAME1 The Test Board",
    "VALIDGOODBYE valid.txt",
    "INVALIDGOODBYE invalid.txt",
    "LDGOODBYE ld.txt",
};

inline std::string PhoneRecordBytes(const std::string& number, const std::string& name) {
  std::string r = number.substr(0, 12);
  r.resize(12, ' ');
  r += static_cast<char>(name.size());
  std::string area = name;
  area.resize(35, ' ');
  r += area + "01-02-95" + std::string("\x07\0\0\0", 4);
  return r;
}

class Board {
 public:
  // `extra` replaces the base line of the same keyword (a keyword alone drops it) or adds one.
  explicit Board(const std::vector<std::string>& extra = {}, uint16_t baud = 2400) {
    auto keyword = [](const std::string& line) { return line.substr(0, line.find(' ')); };
    std::string config;
    for (const std::string& line : kBaseConfig) {
      bool replaced = false;
      for (const std::string& e : extra) replaced |= keyword(e) == keyword(line);
      if (!replaced) config += line + "\r\n";
    }
    for (const std::string& e : extra) {
      if (e.find(' ') != std::string::npos) config += e + "\r\n";
    }
    bench.WriteFile("rv.cfg", config);
    bench.WriteFile("valid.txt", "Welcome aboard.\r\n");
    bench.WriteFile("invalid.txt", "Sorry.\r\n");
    bench.WriteFile("ld.txt", "No long distance callbacks.\r\n");
    ExitInfo info = sim::MakeExitInfo({.baud = baud, .password = kPassword, .data_phone = kNumber});
    // Every byte the door does not interpret holds a pattern, so a lost or moved one shows.
    for (auto [from, to] :
         {std::pair{2, 240}, {345, 360}, {365, 372}, {375, 434}, {437, 444}, {447, 643}}) {
      for (int i = from; i <= to; ++i) info.Bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    bench.WriteExitInfo(info);
    bench.WriteFile("exitinfo.bbs", bench.ReadFile("exitinfo.bbs") + "<the board's own bytes>");
    bench.WriteFile("phone.db", PhoneRecordBytes("3125550199", "Ann Other") +
                                    PhoneRecordBytes("(212) 555-01", "Old Record"));
    bench.WriteFile("bad.txt", "%%% Ringvett 1.15Q  -  Bad Number Control File %%%\r\n900\r\n");
    for (const std::string& name : kBoardFiles) before_[name] = bench.ReadFile(name);
  }

  sim::SimBench bench;

  // The caller's side up to the callback: picks the number, answers N, presses Enter.
  sim::Script& CallerToCallback() {
    return bench.modem.AddCaller()
        .Expect("<1,A,E>: ")
        .Type("1\r")
        .Expect("<Y/N>")
        .Type("N\r")
        .Expect("Press <ENTER>.")
        .Type("\r");
  }
  // ... then answers the callback and types `password` at each of the three prompts, and
  // Enter at "Hit Any Key...".
  sim::Script& CallerThroughCallback(const std::string& password = kPassword) {
    sim::Script& s = CallerToCallback().WaitCallback();
    for (int i = 0; i < (password == kPassword ? 1 : 3); ++i) {
      s.Expect("carefully: ").Type(password + "\r");
    }
    return s.Expect("Hit Any Key...").Type("\r");
  }

  // Puts one of the board's files in place before the run (and takes it as "before").
  void SetFile(const std::string& name, const std::string& bytes) {
    bench.WriteFile(name, bytes);
    if (before_.count(name) != 0) before_[name] = bytes;
  }

  sim::Outcome Run() { return bench.RunDoor(); }

  // The log's entries, the header block left out, each "MM-DD HH:MM" stamp as "<stamp>".
  std::vector<std::string> Entries() const {
    static const std::regex stamp("^(.) \\d\\d-\\d\\d \\d\\d:\\d\\d \\*RV\\*");
    std::vector<std::string> entries;
    const std::string log = bench.ReadFile("rv.log");
    size_t start = 0;
    while (start < log.size()) {
      size_t end = log.find("\r\n", start);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(start, end - start);
      if (line.find(" *RV*") != std::string::npos) {
        entries.push_back(std::regex_replace(line, stamp, "$1 <stamp> *RV*"));
      }
      start = end + 2;
    }
    return entries;
  }
  // A file's bytes now and before the run.
  std::string Now(const std::string& name) const { return bench.ReadFile(name); }
  const std::string& Before(const std::string& name) const { return before_.at(name); }
  // The board's files that differ from before the run.
  std::vector<std::string> Changed() const {
    std::vector<std::string> changed;
    for (const std::string& name : kBoardFiles) {
      if (bench.ReadFile(name) != before_.at(name)) changed.push_back(name);
    }
    return changed;
  }
  // What a validated run leaves: EXITINFO.BBS raised (SECLEVEL 50, AFLAG XXXXXXXX) and not
  // changed anywhere else, and one record for the number behind the database's old ones.
  // Empty when so, else what differs.
  std::string ValidatedChanges() const {
    std::string want = before_.at("exitinfo.bbs");
    want[361] = '\xFF';
    want[373] = 50;
    want[374] = 0;
    if (Now("exitinfo.bbs") != want) return "EXITINFO.BBS is not raised as configured";
    const std::string db = Now("phone.db");
    const std::string& old = before_.at("phone.db");
    if (db.size() != old.size() + 60 || db.compare(0, old.size(), old) != 0) {
      return "the database is not its old records and one more";
    }
    if (db.compare(old.size(), 13, "2175550101  \x08") != 0) return "the new record is wrong";
    return {};
  }
  // The port calls after the first `skip`, as "SetDtr 0", "Deinitialise" ...
  std::vector<std::string> PortCallsAfter(size_t skip) const {
    std::vector<std::string> calls;
    for (size_t i = skip; i < bench.port.calls().size(); ++i) {
      calls.push_back(bench.port.calls()[i].what);
    }
    return calls;
  }

 private:
  std::map<std::string, std::string> before_;
};

using sim::Count;

// The two entries of a fatal end.
inline std::vector<std::string> AbortEntries(const std::string& reason,
                                             const std::string& detail = "") {
  return {"! <stamp> *RV* - ABORTED       - " + detail, "  <stamp> *RV* - ERR : " + reason};
}
// One entry that names the caller, and the number when one has been chosen: as chosen until
// the screening has made it the number dialled.
inline std::string CallerEntry(char mark, const std::string& status,
                               const std::string& number = kDialed) {
  return std::string(1, mark) + " <stamp> *RV*" + status + "John Doe" +
         (number.empty() ? "" : " at " + number);
}

}  // namespace rv::faults
