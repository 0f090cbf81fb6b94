// The configuration reader: any bytes as rv.cfg. The settings it leaves must keep their
// promises (capitals, bounded lists, no "|" in a modem string), and a whole run on them (the
// local screen drawn with whatever colours and frames, the menu, the dialogue until the
// caller hangs up) must end with an errorlevel of the table.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/door.h"
#include "driver/config.h"
#include "fuzz_util.h"
#include "sim/bench.h"

namespace {

using rv::Settings;
using rv::Text;
using rv::fuzz::Check;
using rv::fuzz::Escaped;

bool HasLowerCase(const Text& t) {
  for (char c : t) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

void CheckSettings(const Settings& s, const std::string& input) {
  const std::string where = " for rv.cfg \"" + Escaped(input) + "\"";
  for (const Text* t : {&s.DialPrefix, &s.LongDistance, &s.ModemSuffix, &s.OffHook, &s.OnHook,
                        &s.HitAnyKey, &s.SlowModem, &s.Display, &s.ModemInit, &s.ModemReset}) {
    Check(!HasLowerCase(*t), "a capitals setting holds small letters: " + Escaped(*t) + where);
  }
  for (const Text* t : {&s.ModemInit, &s.ModemReset}) {
    Check(t->find('|') == Text::npos, "a modem string kept a \"|\": " + Escaped(*t) + where);
  }
  Check(s.AreaCodeCount >= 0 && s.AreaCodeCount <= 5, "AreaCodeCount out of range" + where);
  Check(s.QuickPhoneCount >= 0 && s.QuickPhoneCount <= 2, "QuickPhoneCount out of range" + where);
  for (int i = 0; i < s.QuickPhoneCount; ++i) {
    Check(!HasLowerCase(s.QuickPhones[i]), "QUICKPHONE entry in small letters" + where);
  }
  Check(!s.PermanentEdit || s.EditAllowed, "PermanentEdit without EditAllowed" + where);
  Check(std::isfinite(s.ModemTimeout) && std::isfinite(s.UserTimeout),
        "a timeout is not a finite number" + where);
  bool any_flag = false;
  for (const auto& f : s.Flags) any_flag |= f.Given;
  Check(any_flag == s.FlagsGiven, "FlagsGiven disagrees with the flag sets" + where);
}

std::string Printing(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20) out.push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No "/" anywhere: every file the configuration names stays inside the bench's folder.
  std::string input;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != '/') input.push_back(static_cast<char>(data[i]));
  }

  // The reader alone, with a record present (a flag line reads it) and the port closed.
  {
    rv::sim::SimBench bench(rv::sim::kInMemory);
    bench.WriteFile("rv.cfg", input);
    bench.WriteExitInfo(rv::sim::MakeExitInfo({}));
    const rv::sim::Outcome out =
        bench.Run([](rv::Door& door) { rv::LoadConfiguration(door); }, false);
    // Only a flag line whose EXITINFOPATH names no readable file may end the load.
    // Compared without control characters: the local screen acts on a backspace or a tab in
    // the path as a terminal would.
    const std::string path = Printing(bench.door.settings.ExitInfoPath);
    const std::string local = Printing(out.local);
    const bool exit_info_failed =
        local.find("Could not open " + path + " - aborting run.") != std::string::npos ||
        local.find("Could not open " + path + ": ") != std::string::npos ||
        local.find("Could not read " + path + " (") != std::string::npos;
    Check(!out.errorlevel || (*out.errorlevel == 1 && exit_info_failed),
          "the configuration load ended with errorlevel " +
              std::to_string(out.errorlevel.value_or(-1)) + " for \"" + Escaped(input) + "\"");
    if (!out.errorlevel) CheckSettings(bench.door.settings, input);
  }

  // The whole door on it: a caller who answers the menu, then hangs up.
  {
    rv::sim::SimBench bench(rv::sim::kInMemory);
    bench.WriteFile("rv.cfg", input);
    bench.WriteExitInfo(rv::sim::MakeExitInfo({}));
    bench.modem.AddCaller().Expect(":").Type("1\r");
    bench.modem.AddCaller().At(10).HangUp();  // whatever the dialogue waits for by then
    bench.clock.SetLimit(int64_t{3600} * 1000000);
    rv::sim::Outcome out;
    try {
      out = bench.RunDoor();
    } catch (const rv::sim::VirtualTimeExceeded&) {
      // EXITINFOPATH may name a record of a local log-on (rv.cfg itself, say), and the sysop's
      // keyboard has no time limit; a caller on line always ends by himself.
      Check(!bench.door.Remote(), "a remote call never ended, for \"" + Escaped(input) + "\"");
      return 0;
    }
    const int code = out.errorlevel.value_or(-1);
    Check((code >= 0 && code <= 11) || code == 13, "errorlevel " + std::to_string(code) +
                                                       " is not in the table for \"" +
                                                       Escaped(input) + "\"");
  }
  return 0;
}
