// The EXITINFO.BBS reader: any bytes as the board's record. A read and a write-back leave the
// file as it was (a short file grows to one record, its missing bytes read as 0); a whole call
// with the record (its names, numbers and password in the menu, the status rows, the dial
// line, the greeting, the password test, the flag lines) ends with an errorlevel of the table
// and changes the file only where a validated caller's access is raised.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/door.h"
#include "files/exitinfo.h"
#include "fuzz_util.h"
#include "sim/bench.h"
#include "sim/virtual_clock.h"

namespace {

using rv::ExitInfo;
using rv::fuzz::Check;
using rv::fuzz::Escaped;

// The bytes a validated caller's upgrade may change: the flag sets, the security level and
// the time limit.
bool UpgradeOffset(size_t i) {
  return (i >= 361 && i <= 364) || i == 373 || i == 374 || i == 435 || i == 436;
}

void CheckRoundTrip(const std::string& file) {
  rv::sim::SimBench bench(rv::sim::kInMemory);
  bench.WriteFile("exitinfo.bbs", file);
  const std::string where = " for a record of " + std::to_string(file.size()) + " bytes \"" +
                            Escaped(file.substr(0, 64)) + "...\"";
  ExitInfo read;
  const rv::sim::Outcome out = bench.Run([&](rv::Door& door) {
    rv::ReadExitInfo(door);
    read = door.exit_info;
    rv::WriteExitInfo(door);
  });
  Check(!out.errorlevel, "reading and writing back ended the run" + where);
  for (size_t i = 0; i < ExitInfo::kSize; ++i) {
    const uint8_t want = i < file.size() ? static_cast<uint8_t>(file[i]) : 0;
    Check(read.Bytes[i] == want,
          [&] { return "byte " + std::to_string(i) + " read wrong" + where; });
  }
  Check(read.UserName().size() <= 35 && read.UserCity().size() <= 25 &&
            read.UserPassword().size() <= 15 && read.DataPhone().size() <= 12 &&
            read.HomePhone().size() <= 12,
        "a string field is longer than its area" + where);
  std::string want = file;
  if (want.size() < ExitInfo::kSize) want.resize(ExitInfo::kSize, '\0');
  Check(bench.ReadFile("exitinfo.bbs") == want, "the write-back changed the file" + where);
}

void CheckWholeCall(const std::string& file) {
  rv::sim::SimBench bench(rv::sim::kInMemory);
  bench.WriteConfig({"SYSOPNAME Jane Sysop", "LOGPATH rv.log", "USERTIMEOUT 10", "MODEMTIMEOUT 30",
                     "MAXATTEMPTS 1", "DIALPREFIX ATDT", "QUICKPHONE DATAPHONE",
                     "QUICKPHONE HOMEPHONE", "AREACODE 217", "EDITPHONE 2", "AFLAG XN-01",
                     "DFLAG NNNNXXXX", "SECLEVEL 50", "TIMELIMIT 90", "USERDIR phone.db",
                     "DISPLAY DIRECT", "VALIDGOODBYE valid.txt", "INVALIDGOODBYE invalid.txt",
                     "HITANYKEY YES"});
  bench.WriteFile("valid.txt", "Welcome.\r\n");
  bench.WriteFile("invalid.txt", "Sorry.\r\n");
  bench.WriteFile("exitinfo.bbs", file);
  bench.modem.AddDialOutcome(rv::sim::DialOutcome::Connect(5));
  // A local log-on answers at the sysop's keyboard, a remote one on the line.
  const bool local = file.size() < 2 || (file[0] == 0 && file[1] == 0);
  rv::sim::Script& keys = local ? bench.terminal.AddKeyboard() : bench.modem.AddCaller();
  keys.Expect("A,E>:").Type("1\r").Expect("<Y/N>").Type("N\r").Expect("Press <ENTER>.").Type("\r");
  if (!local) keys.WaitCallback();
  for (int i = 0; i < 3; ++i) keys.Expect("carefully: ").Type("SECRET\r");
  keys.Expect("Hit Any Key...").Type("\r");
  // A local log-on has no time limit: a sysop who stops typing keeps it waiting, and that is
  // all right. A remote one always ends by itself.
  bench.clock.SetLimit(int64_t{local ? 60 : 3600} * 1000000);
  int code;
  try {
    code = bench.RunDoor().errorlevel.value_or(-1);
  } catch (const rv::sim::VirtualTimeExceeded&) {
    Check(local, "a remote call never ended, for \"" + Escaped(file.substr(0, 64)) + "...\"");
    return;
  }
  const std::string where = " (errorlevel " + std::to_string(code) + ") for a record of " +
                            std::to_string(file.size()) + " bytes \"" +
                            Escaped(file.substr(0, 64)) + "...\"";
  Check((code >= 0 && code <= 11) || code == 13, "errorlevel not in the table" + where);

  const std::string after = bench.ReadFile("exitinfo.bbs");
  if (code != 0) {
    Check(after == file, "a run that validated nobody changed EXITINFO.BBS" + where);
    return;
  }
  Check(after.size() == std::max(file.size(), ExitInfo::kSize), "the file changed length" + where);
  for (size_t i = 0; i < after.size(); ++i) {
    const char before = i < file.size() ? file[i] : '\0';
    Check(after[i] == before || UpgradeOffset(i),
          [&] { return "byte " + std::to_string(i) + " changed" + where; });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4 * ExitInfo::kSize) return -1;
  const std::string file(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip(file);
  CheckWholeCall(file);
  return 0;
}
