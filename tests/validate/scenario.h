// Shared set-up of the phone menu and screening scenarios: a board's configuration, the
// caller's record, and readers for the log and the dial commands.
#pragma once

#include <string>
#include <vector>

#include "sim/bench.h"

namespace rv::scenario {

inline const std::vector<std::string> kBaseConfig = {
    "SYSOPNAME Jane Sysop",
    "LOGPATH rv.log",
    "USERTIMEOUT 120",
    "MODEMTIMEOUT 60",
    "MAXATTEMPTS 1",
    "DIALPREFIX ATDT",
    "OFFHOOK ATH1",
    "ONHOOK ATH0",
    "WAITTIME 1",
    "QUICKPHONE DATAPHONE",
    "QUICKPHONE HOMEPHONE",
    "AREACODE 217",
    "YOURCITYST Springfield, IL",
    "VALIDGOODBYE valid.txt",
    "INVALIDGOODBYE invalid.txt",
    "LDGOODBYE ld.txt",
};

// The configuration: the base lines without those whose keyword `extra` names again (so a
// test can drop or replace QUICKPHONE), then `extra`.
inline void WriteConfig(sim::SimBench& bench, const std::vector<std::string>& extra) {
  auto keyword = [](const std::string& line) { return line.substr(0, line.find(' ')); };
  std::string text;
  for (const std::string& line : kBaseConfig) {
    bool replaced = false;
    for (const std::string& e : extra) replaced |= keyword(e) == keyword(line);
    if (!replaced) text += line + "\r\n";
  }
  for (const std::string& e : extra) {
    if (e.find(' ') != std::string::npos) text += e + "\r\n";  // a bare keyword only removes
  }
  bench.WriteFile("rv.cfg", text);
  bench.WriteFile("valid.txt", "Welcome aboard.\r\n");
  bench.WriteFile("invalid.txt", "Sorry.\r\n");
  bench.WriteFile("ld.txt", "No long distance callbacks.\r\n");
}

using sim::Entries;

// The dial commands the modem took.
inline std::vector<std::string> DialCommands(const sim::Outcome& out) {
  std::vector<std::string> dials;
  for (const sim::ModemCommand& c : out.commands) {
    if (c.line.rfind("ATD", 0) == 0) dials.push_back(c.line);
  }
  return dials;
}

using sim::Count;

}  // namespace rv::scenario
