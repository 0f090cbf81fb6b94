/*
 * Checks how a waiting pass picks up the operator's hotkeys and how local keys are polled. A test
 * puts a press into the recording terminal and calls WaitPass, which runs the matching handler
 * once ArmHotkeys has been called. The handlers append their names to a shared string, so its
 * content shows which ran and in what order.
 */
#include "console/hotkeys.h"

#include <gtest/gtest.h>

#include "console/console_fixture.h"
#include "console/local_screen.h"
#include "door/ending.h"

namespace rv {
namespace {

using testing::ConsoleFixture;
using testing::RecordingTerminal;

// Shared by the tests of this file; the HotkeyFixture constructor clears it, so one test does not
// see the calls of another.
std::string calls;

struct HotkeyFixture : ConsoleFixture {
  HotkeyFixture() {
    calls.clear();
    door.console.ChatHandler = [](Door&) { calls += "chat "; };
    door.console.ShellHandler = [](Door&) { calls += "shell "; };
  }
};

TEST(HotkeysTest, NotActedOnBeforeArming) {
  HotkeyFixture f;
  f.terminal.hotkey = Hotkey::kChat;
  WaitPass(f.door);
  EXPECT_EQ(calls, "");
  f.terminal.hotkey = Hotkey::kShell;  // pressed before arming, noticed only afterwards
  // Arming discards a press that is already pending; otherwise the next pass would run the shell
  // handler.
  ArmHotkeys(f.door);
  WaitPass(f.door);
  EXPECT_EQ(calls, "");
  f.terminal.hotkey = Hotkey::kChat;
  WaitPass(f.door);
  f.terminal.hotkey = Hotkey::kShell;
  WaitPass(f.door);
  // A further pass without a new press: the shell handler must not run twice.
  WaitPass(f.door);
  EXPECT_EQ(calls, "chat shell ");
}

TEST(HotkeysTest, PressesDuringAHandlerAreDropped) {
  HotkeyFixture f;
  f.door.console.ChatHandler = [](Door& door) {
    calls += "chat ";
    auto& terminal = static_cast<RecordingTerminal&>(door.terminal());
    terminal.hotkey = Hotkey::kShell;
    WaitPass(door);                   // the handler's own waiting loop
    // Still in the slot when the handler returns. Unless it is dropped then, the second WaitPass
    // below would add another "chat ".
    terminal.hotkey = Hotkey::kChat;  // pressed after its last pass
  };
  ArmHotkeys(f.door);
  f.terminal.hotkey = Hotkey::kChat;
  WaitPass(f.door);
  WaitPass(f.door);
  EXPECT_EQ(calls, "chat ");
  EXPECT_FALSE(f.door.driver.InHotkey);
}

TEST(HotkeysTest, AHandlerEndingTheRunLeavesNoHandlerMarkedRunning) {
  HotkeyFixture f;
  // The exception leaves through WaitPass, so InHotkey has to be reset while unwinding and not
  // just after a normal return.
  f.door.console.ChatHandler = [](Door&) { throw Ending(EndingKind::kCarrierLost); };
  ArmHotkeys(f.door);
  f.terminal.hotkey = Hotkey::kChat;
  EXPECT_THROW(WaitPass(f.door), Ending);
  EXPECT_FALSE(f.door.driver.InHotkey);
}

TEST(HotkeysTest, WaitPassRefreshesTheTerminalAndWaits) {
  HotkeyFixture f;
  f.screen().MoveCursor(3, 3);
  const int64_t before = f.clock.now_us;
  // The manual clock jumps straight to the deadline, so the time can be compared exactly.
  WaitPass(f.door, before + 20000);
  EXPECT_EQ(f.terminal.refreshes, 1);
  EXPECT_EQ(f.clock.now_us, before + 20000);
}

TEST(PollLocalKeysTest, ReportsTheLastKeyAndConsumesAll) {
  ConsoleFixture f;
  // All three keys are read in one call and the last one wins, so 'a' is lost. The middle key has
  // character code 0.
  f.terminal.keys = {{'a', 0}, {0, 0x48}, {'c', 0}};
  EXPECT_EQ(PollLocalKeys(f.door), 'c');
  EXPECT_TRUE(f.terminal.keys.empty());
  f.terminal.keys = {{0, 0x48}};
  // Zero and nullopt must stay distinct: zero means that a key was consumed, nullopt that there
  // was none.
  EXPECT_EQ(PollLocalKeys(f.door), 0);             // a key without an ASCII code
  EXPECT_EQ(PollLocalKeys(f.door), std::nullopt);  // nothing waiting
}

}  // namespace
}  // namespace rv
