// The access a validated caller gains, from the configuration lines to the bytes of
// EXITINFO.BBS.
#include "validate/upgrade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "door/door.h"
#include "driver/config.h"
#include "files/exitinfo.h"
#include "sim/bench.h"

namespace rv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The board's record: flags A to D, level 10, limit 60, every other byte a pattern.
std::string BoardRecord() {
  ExitInfo info = sim::MakeExitInfo({});
  // Neighbouring bytes get different values, so a write at a wrong offset or of a wrong width
  // shows up as a change. The flags, level and limit must be set after this loop, which would
  // otherwise overwrite them.
  for (size_t i = ExitInfo::kHomePhone + 13; i < ExitInfo::kSize; ++i) {
    info.Bytes[i] = static_cast<uint8_t>(i * 5 + 1);
  }
  const uint8_t flags[4] = {0x86, 0xF0, 0x0F, 0x55};
  for (int set = 0; set < 4; ++set) info.Bytes[ExitInfo::kUserFlags + set] = flags[set];
  info.SetWord(ExitInfo::kSecurityLevel, 10);
  info.SetWord(ExitInfo::kUserTimeLimit, 60);
  return std::string(reinterpret_cast<const char*>(info.Bytes.data()), info.Bytes.size());
}

struct Upgrade {
  sim::Outcome out;
  std::string before, after;
  // The bytes that changed, with their new values.
  std::map<size_t, uint8_t> Changed() const {
    std::map<size_t, uint8_t> changed;
    for (size_t i = 0; i < before.size(); ++i) {
      // If the file came back shorter, each lost byte counts as changed, with value 0, instead of
      // being read past the end.
      if (i >= after.size() || before[i] != after[i]) {
        changed[i] = i < after.size() ? static_cast<uint8_t>(after[i]) : 0;
      }
    }
    return changed;
  }
};

Upgrade RunUpgrade(const std::vector<std::string>& lines) {
  sim::SimBench bench;
  Upgrade u;
  u.before = BoardRecord();
  bench.WriteFile("exitinfo.bbs", u.before);
  bench.modem.options().caller_on_line = true;
  std::string config = "SYSOPNAME Jane\r\nLOGPATH rv.log\r\n";
  for (const std::string& line : lines) config += line + "\r\n";
  bench.WriteFile("rv.cfg", config);
  // Just these four steps of the door, in this order: the settings and the caller's record must
  // both be in memory before the upgrade is worked out, and it reaches the file only with the last
  // step.
  u.out = bench.Run([](Door& d) {
    LoadConfiguration(d);
    ReadExitInfo(d);
    UpgradeAccess(d);
    SaveUpgrade(d);
  });
  // No exit code means that none of the steps ended the run early.
  EXPECT_EQ(u.out.errorlevel, std::nullopt) << bench.Report();
  u.after = bench.ReadFile("exitinfo.bbs");
  return u;
}

TEST(UpgradeAccess, LevelAndTimeLimit) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::map<size_t, uint8_t> changed;
    bool written;
  };
  // Offsets 373 and 374 hold the level, low byte first: 300 is 1 * 256 + 44. Going from 10 to 50
  // changes the low byte alone. The limit's low byte is at 435, and without a SECLEVEL line it is
  // left as it was.
  const Case cases[] = {
      {"SECLEVEL alone", {"SECLEVEL 50"}, {{373, 50}}, true},
      {"SECLEVEL and TIMELIMIT",
       {"SECLEVEL 300", "TIMELIMIT 90"},
       {{373, 44}, {374, 1}, {435, 90}},
       true},
      {"TIMELIMIT 0 keeps the limit", {"SECLEVEL 50", "TIMELIMIT 0"}, {{373, 50}}, true},
      {"SECLEVEL 0 lowers the level", {"SECLEVEL 0", "TIMELIMIT 90"}, {{373, 0}, {435, 90}}, true},
      {"TIMELIMIT alone changes nothing", {"TIMELIMIT 90"}, {}, false},
      {"nothing configured", {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Upgrade u = RunUpgrade(c.lines);
    EXPECT_EQ(u.Changed(), c.changed);
    EXPECT_EQ(u.out.local.find("Updating EXITINFO.BBS...") != std::string::npos, c.written);
    EXPECT_EQ(u.out.to_caller, "");  // the goodbye file is the callback's to show
  }
}

TEST(UpgradeAccess, FlagSets) {
  // The first character stands for the lowest bit. X or 1 sets a flag, - or 0 clears it, N keeps
  // it, and flags past the end of the string are cleared. So "x-n" on 0x86 sets flag 1, clears
  // flag 2, keeps flag 3 and drops flag 8: 0x05.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::map<size_t, uint8_t> changed;
  };
  // Before: A 0x86 (flags 2, 3, 8), B 0xF0, C 0x0F, D 0x55.
  const Case cases[] = {
      {"all set", {"AFLAG XXXXXXXX"}, {{361, 0xFF}}},
      {"all cleared", {"AFLAG --------"}, {{361, 0x00}}},
      {"all kept", {"AFLAG NNNNNNNN"}, {}},
      {"one character sets flag 1 and clears the rest", {"AFLAG X"}, {{361, 0x01}}},
      {"lower case", {"AFLAG x-n"}, {{361, 0x05}}},
      {"1 and 0", {"DFLAG 01010101"}, {{364, 0xAA}}},
      {"each N keeps its own set's bit",
       {"BFLAG N-N-N-N-", "CFLAG N-N-N-N-"},
       {{362, 0x50}, {363, 0x05}}},
      {"unconfigured sets keep their byte", {"CFLAG --------"}, {{363, 0x00}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Upgrade u = RunUpgrade(c.lines);
    EXPECT_EQ(u.Changed(), c.changed);
    EXPECT_THAT(u.out.local, HasSubstr("\r\nUpdating User's Flags..."));
    EXPECT_THAT(u.out.local, Not(HasSubstr("Security Level")));
  }
}

TEST(UpgradeAccess, UnreadableFlagStringLeavesItsSetAlone) {
  for (const char* line : {"AFLAG X X", "AFLAG XY", "AFLAG 2"}) {
    SCOPED_TRACE(line);
    const Upgrade u = RunUpgrade({line, "SECLEVEL 50"});
    // Byte 361 keeps its 0x86, while the level from the other line is still written: a bad flag
    // string spoils nothing but itself.
    EXPECT_EQ(u.Changed(), (std::map<size_t, uint8_t>{{373, 50}}));
  }
}

}  // namespace
}  // namespace rv
