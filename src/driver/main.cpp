// The program entry: wires the Linux seams to the door and returns its errorlevel.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "door/door.h"
#include "driver/check_config.h"
#include "driver/command_line.h"
#include "driver/startup.h"
#include "host/host.h"

int main(int argc, char** argv, char** envp) {
  // Before anything else: the code of a text message must never leave the process.
  rv::KeepSecretsIn();
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  // The options answer before any seam is made: no port, no log, no screen.
  const std::unique_ptr<rv::Files> files = rv::MakeHostFiles();
  switch (rv::ChooseCommand(*files, command_line)) {
    case rv::Command::kHelp:
      rv::WriteStdout(rv::UsageText());
      return 0;
    case rv::Command::kVersion:
      rv::WriteStdout(rv::VersionLine("ringvett", RINGVETT_BUILD_VERSION));
      return 0;
    case rv::Command::kCheckConfig: {
      const std::vector<rv::Text> words = rv::CommandWords(command_line);
      std::string report;
      const int status = rv::CheckConfig(*files, words.size() == 2 ? words[1] : "", report,
                                         rv::LoadNumberPlugin, rv::ProbeDevice);
      rv::WriteStdout(report);
      return status;
    }
    case rv::Command::kUnknownOption:
      rv::WriteStderr(rv::UnknownOptionText(rv::CommandWords(command_line)[0]));
      return rv::ErrorlevelOf(rv::EndingKind::kCommandLine);
    case rv::Command::kRunDoor:
      break;
  }
  try {
    auto port = rv::MakeHostPort();
    auto sms_port = rv::MakeSmsHostPort();
    auto terminal = rv::MakeHostTerminal();
    rv::InstallStopSignals();
    // A board may start the door with signals blocked; it gets those it relies on back.
    rv::UnblockDoorSignals();
    auto clock = rv::MakeHostClock(*port, *terminal, sms_port.get());
    rv::Door door(rv::Platform{*port, *terminal, *clock, *files, {}});
    door.platform.StopSignal = rv::StopSignalName;
    door.platform.LoadNumbers = rv::LoadNumberPlugin;
    door.platform.sms_port = sms_port.get();
    door.platform.Random = rv::HostRandom;
    door.platform.ProbeDevice = rv::ProbeDevice;
    port->Configure(door.settings);
    sms_port->Configure(door.settings);
    for (char** env = envp; *env != nullptr; ++env) door.platform.Environment.emplace_back(*env);
    return rv::RunDoor(door, command_line);
  } catch (const std::exception& e) {
    // A fault of the door itself: the board must still get an errorlevel that means failure,
    // never a crash that it might read as something else.
    rv::WriteStderr(std::string("ringvett: internal error: ") + e.what() + "\n");
    return 1;
  }
}
