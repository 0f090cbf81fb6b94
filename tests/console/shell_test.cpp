// The command shell (F2) and the interpreter it runs.
#include <gtest/gtest.h>

#include "console/hotkeys.h"
#include "console/local_screen.h"
#include "console/shell.h"
#include "door/door.h"
#include "session/io.h"
#include "sim/bench.h"

namespace rv {
namespace {

TEST(FindCommandInterpreter, TakesTheFirstComspecEntry) {
  struct Case {
    std::vector<std::string> env;
    Text command;
  } cases[] = {
      {{"PATH=/bin", "COMSPEC = C:\\DOS\\COMMAND.COM"}, "C:\\DOS\\COMMAND.COM"},
      {{"comspec=/usr/bin/Bash"}, "/usr/bin/Bash"},  // the case of a Linux path is kept
      {{"COMSPECX=A", "COMSPEC=/bin/sh"}, "XA"},     // a name that only begins with it counts
      {{"HOME=/root", "SHELL=/bin/bash"}, ""},
      {{"COMSPEC=/bin/a=b c"}, "/bin/abc"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    sim::SimBench bench;
    bench.door.platform.Environment = c.env;
    FindCommandInterpreter(bench.door);
    EXPECT_EQ(bench.door.console.ShellCommand, c.command) << c.command;
  }
  // Only the first 100 strings are looked at.
  sim::SimBench bench;
  bench.door.platform.Environment.assign(100, "X=1");
  bench.door.platform.Environment.push_back("COMSPEC=/bin/sh");
  FindCommandInterpreter(bench.door);
  EXPECT_EQ(bench.door.console.ShellCommand, "");
}

struct ShellBench : sim::SimBench {
  ShellBench() {
    door.exit_info = sim::MakeExitInfo({.baud = 2400});
    door.settings.Display = "DIRECT";
    door.settings.UserTimeout = 600;
    door.console.ShellCommand = "/bin/bash";
    door.session.PasswordMask = true;
  }
  // F2 at 1 s while the password prompt waits.
  sim::Outcome ShellDuringReadLine() {
    terminal.AddKeyboard().At(1).Press(Hotkey::kShell);
    modem.AddCaller().At(0.5).Type("p", 0).At(3).Type("w\r", 0);
    return Run([this](Door& d) {
      DrawLocalScreen(d);
      ShowLocal(d, "Password: ");
      ArmHotkeys(d);
      line = ReadLine(d);
    });
  }
  Text line;  // what the ReadLine returned
};

const Text kBanner = "\r\nType  EXIT\x11\xBE  to return to Ringvett!\r\n\r\n";

TEST(DosShell, RunsTheInterpreterOnPageOneAndComesBack) {
  ShellBench bench;
  const sim::Outcome out = bench.ShellDuringReadLine();
  EXPECT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_EQ(bench.terminal.shell_commands(), std::vector<std::string>{"/bin/bash"});
  // The banner unmasked, then the prompt masks again; nothing of the shell reaches the caller.
  EXPECT_EQ(out.local, Text(11, '*') + kBanner + "**");
  EXPECT_EQ(out.to_caller, "***");
  EXPECT_EQ(bench.line, "PW\r");
  const Screen& screen = bench.door.console.Screen;
  EXPECT_EQ(screen.VisiblePage, 0);
  EXPECT_EQ(screen.At(1, 3, 1).Char, 'T');  // the banner stays on page 1
  EXPECT_EQ(screen.At(1, 3, 11).Char, 0x11);
  EXPECT_EQ(screen.At(0, 5, 11).Char, '*');  // page 0 as it was, the prompt's echo going on
  EXPECT_EQ(screen.CursorRow, 5);
  EXPECT_EQ(screen.CursorColumn, 14);
}

TEST(DosShell, AShellThatCannotStartIsReportedLocally) {
  ShellBench bench;
  bench.door.session.PasswordMask = false;
  bench.terminal.SetShellResult(false, "cannot start /bin/nope: No such file or directory");
  const sim::Outcome out = bench.ShellDuringReadLine();
  EXPECT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_EQ(out.local, "Password: p" + kBanner +
                           "\r\nThe shell could not be started: cannot start /bin/nope: No such "
                           "file or directory\r\nw\r");
  EXPECT_EQ(out.to_caller, "pw\r");
}

}  // namespace
}  // namespace rv
