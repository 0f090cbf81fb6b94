// The scenario bench: one door run against the simulated modem, caller and local console, on
// the virtual clock, in a temporary folder of its own.
//
// Writing a scenario:
//
//   rv::sim::SimBench bench;
//   bench.WriteConfig({"SYSOPNAME Jane Sysop", "LOGPATH rv.log", "USERTIMEOUT 60"});
//   bench.WriteExitInfo(rv::sim::MakeExitInfo({.baud = 2400, .name = "John Doe"}));
//   bench.modem.AddDialOutcome(rv::sim::DialOutcome::Busy());  // the first dial
//   bench.modem.AddDialOutcome(rv::sim::DialOutcome::Connect(20));
//   bench.modem.AddCaller()                                     // the board's caller
//       .Expect("<1,A,E>:").Type("1\r")
//       .WaitCallback()                                         // hung up, then called back
//       .Expect("Password").Type("SECRET\r");
//   rv::sim::Outcome out = bench.RunDoor();                    // or bench.Run(SomeRoutine)
//   EXPECT_EQ(out.errorlevel, 0) << bench.Report();
//   EXPECT_THAT(out.log, HasSubstr(" - VALIDATED     - "));
//   EXPECT_THAT(out.to_caller, HasSubstr("Ringvett 1.15Q "));
//
// - Files go into the bench's folder (WriteFile, WriteConfig, WriteExitInfo); the run takes
//   that folder as its working directory, so relative names in the configuration work.
// - RunDoor runs the whole door from its command line; Run runs one routine (or any lambda
//   over the Door) with the port already open, as start-up leaves it. Set up the door's state
//   first through `bench.door` (settings, exit_info, ...). Both carry out the ending the run
//   raised or returned (EndRun) and give its errorlevel (nullopt when a routine simply went on).
// - The caller (bench.modem.AddCaller()) is a script: At(s) / After(s) wait, Expect(text)
//   waits until the caller has received that text, Type(keys, gap) types one key every gap
//   (0.1 s unless given; keys reach the door only while connected), HangUp() drops the line,
//   WaitCarrier() / WaitNoCarrier() wait for the line to come up or go down, WaitCallback()
//   is both in turn (the door hangs up, then calls back). Several scripts run side by side:
//   `AddCaller().At(30).HangUp()` next to a dialogue hangs up at 30 s whatever the dialogue
//   is doing. The caller is on line at the start unless the caller's speed (exit info) is 0;
//   set bench.modem.options().caller_on_line to decide otherwise.
// - The modem answers AT lines with OK and each dial with the next DialOutcome (none left: no
//   answer); options() has lower-case results, echo, and a modem that never answers.
// - The sysop's keyboard (bench.terminal.AddKeyboard()) takes the same script steps, plus
//   Key({ascii, scan}) and Press(Hotkey::kChat); its Expect watches the local screen's text.
// - The files are real ones in the bench's folder (SimBench(kInMemory): held in memory, for
//   the fuzz targets); bench.files.Fail(call, name, error) makes a chosen call on a file fail
//   from then on (sim/faulty_files.h).
// - The port (bench.port.options()) can refuse to open, model a small output buffer, send at
//   the line speed (line_timing) or stall (SetStalled) as a line held by flow control.
// - Afterwards: out.to_caller, out.commands (the command lines the modem took, with times),
//   out.local (everything the local screen's output wrote), out.log (the LOGPATH file);
//   bench.modem.sent()/events(), bench.port.calls() and bench.clock for times. Report() gives
//   all of it as text for a failure message: EXPECT_EQ(out.errorlevel, 0) << bench.Report();
// - The GSM modem of SMSDEVICE (bench.gsm, on its own port bench.gsm_port) sends each text
//   message to the caller's phone: a caller script's TypeCode() types the code it holds.
//   bench.gsm.options() chooses a fault; bench.gsm.messages() are the messages sent. The code
//   comes from a fixed random source (bench.door.platform.Random, replace it to choose one).
// - A door that would wait for ever ends in a VirtualTimeExceeded exception after 24 h of
//   virtual time (bench.clock.SetLimit to change).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "door/door.h"
#include "door/ending.h"
#include "sim/fake_terminal.h"
#include "sim/faulty_files.h"
#include "sim/gsm_model.h"
#include "sim/memory_files.h"
#include "sim/modem_model.h"
#include "sim/sim_port.h"
#include "sim/virtual_clock.h"

namespace rv::sim {

// How many times `part` stands in `text`, overlapping ones too: what a run showed, said or
// logged once, or as often as it must.
inline size_t Count(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

struct Outcome {
  std::optional<int> errorlevel;       // nullopt: the routine returned without ending the run
  std::string log;                     // the log file (LOGPATH) after the run; empty when none
  std::string to_caller;               // every byte that reached a caller
  std::vector<ModemCommand> commands;  // command lines the modem took
  std::string modem_text;              // every byte the modem took in command mode
  std::string local;                   // everything the local screen's output wrote
};

// The fields of EXITINFO.BBS that scenarios usually set.
struct CallerRecord {
  uint16_t baud = 2400;  // 0: local log-on
  Text name = "John Doe";
  Text city = "Springfield, IL";
  Text password = "SECRET";
  Text data_phone = "217-555-0101";
  Text home_phone = "217-555-0102";
};
ExitInfo MakeExitInfo(const CallerRecord& record);

// The entry lines of a log file, the header block left out.
std::vector<std::string> Entries(const std::string& log);

// A bench whose files live in memory (sim/memory_files.h) instead of a folder of its own: no
// file-system work per run, for the fuzz targets.
struct InMemory {};
inline constexpr InMemory kInMemory{};

class SimBench {
 public:
  SimBench();
  explicit SimBench(InMemory);
  ~SimBench();
  SimBench(const SimBench&) = delete;
  SimBench& operator=(const SimBench&) = delete;

  ModemModel modem;
  SimPort port{modem};
  GsmModel gsm{&modem};
  SimPort gsm_port{gsm};
  FakeTerminal terminal;
  VirtualClock clock;
  std::unique_ptr<Files> host_files;
  FaultyFiles files;  // the real files of the folder; a test may make a call fail
  Door door;

  // The bench's folder; empty for a bench in memory.
  const std::filesystem::path& dir() const { return dir_; }
  void WriteFile(const std::string& name, std::string_view bytes);
  // Lines joined with CR LF.
  void WriteConfig(std::initializer_list<std::string> lines, const std::string& name = "rv.cfg");
  void WriteExitInfo(const ExitInfo& info, const std::string& name = "exitinfo.bbs");
  std::string ReadFile(const std::string& name) const;  // empty unless a regular file
  bool FileExists(const std::string& name) const;

  // Runs `routine` with the port open (unless open_port is false), then carries out the
  // ending that it returned or raised, as the door does (EndRun).
  Outcome Run(const std::function<std::optional<Ending>(Door&)>& routine, bool open_port = true);
  template <typename Routine>
  requires(!std::is_convertible_v<std::invoke_result_t<Routine&, Door&>, std::optional<Ending>>)
      Outcome Run(Routine routine, bool open_port = true) {
    return Run(
        [&routine](Door& d) -> std::optional<Ending> {
          routine(d);
          return std::nullopt;
        },
        open_port);
  }
  Outcome RunDoor(const Text& command_line = "");

  // Everything recorded so far, as text for a failure message.
  std::string Report() const;

 private:
  void Prepare();
  void Wire();
  Outcome Collect() const;

  std::filesystem::path dir_;
  MemoryFiles* memory_ = nullptr;         // host_files, for a bench in memory
  std::optional<uint16_t> written_baud_;  // from WriteExitInfo
};

}  // namespace rv::sim
