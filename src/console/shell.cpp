#include "console/shell.h"

#include "console/hotkeys.h"
#include "console/local_screen.h"
#include "door/door.h"
#include "session/io.h"
#include "util/text.h"
#include "util/timing.h"

namespace rv {

void FindCommandInterpreter(Door& door) {
  door.console.ShellCommand.clear();
  const auto& env = door.platform.Environment;
  for (size_t i = 0; i < env.size() && i < 100; ++i) {
    if (Upper(env[i].substr(0, 7)) != "COMSPEC") continue;
    // Linux paths are case-sensitive, so the value keeps its case; blanks and "=" still go.
    Text value = env[i].substr(7);
    DeleteChar(value, " ");
    DeleteChar(value, "=");
    door.console.ShellCommand = value;
    return;
  }
}

void DosShell(Door& door) {
  SessionState& s = door.session;
  ConsoleState& con = door.console;
  const bool mask = s.PasswordMask;  // the hotkey came mid-line: the line goes on as it was
  s.PasswordMask = false;
  SaveCursor(door);
  ShowPageOne(door);
  // An empty line, the line, an empty line; 17 and 190 are the PC's arrow and corner glyphs.
  const Text banner =
      Text(kCRLF) + "Type  EXIT" + "\x11\xBE" + "  to return to Ringvett!" + kCRLF + kCRLF;
  ShowLocal(door, banner);
  RefreshTerminal(door);
  // Nothing goes to the caller meanwhile; what he types waits in the port.
  std::string error;
  const bool ran = door.terminal().RunShell(con.ShellCommand, banner, error);
  FlushKeyboard(door.terminal());
  RestoreScreen(door);
  if (!ran) ShowLocal(door, Text(kCRLF) + "The shell could not be started: " + error + kCRLF);
  s.PasswordMask = mask;
}

}  // namespace rv
