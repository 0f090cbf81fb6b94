// The sysop chat (F1) against the simulated caller and keyboard.
#include <gtest/gtest.h>

#include "console/chat.h"
#include "console/hotkeys.h"
#include "console/local_screen.h"
#include "door/door.h"
#include "modem/modem.h"
#include "session/io.h"
#include "sim/bench.h"

namespace rv {
namespace {

using sim::Us;

const Text kGreeting = "\r\nHere's Jane Sysop\r\n";
const Text kFarewell = "\f\r\n\r\nReturning you to Ringvett - Hit <ENTER> to continue!\r\n";
const Text kPress = "\r\nPress <ESC> to exit chat mode!\r\n";

struct ChatBench : sim::SimBench {
  explicit ChatBench(uint16_t baud = 2400) {
    door.exit_info = sim::MakeExitInfo({.baud = baud});
    door.settings.SysopName = "Jane Sysop";
    door.settings.Display = "DIRECT";
    door.settings.UserTimeout = 600;
  }
  // The door's screen as start-up leaves it, then a ReadLine that F1 interrupts at 1 s.
  sim::Outcome ChatDuringReadLine() {
    terminal.AddKeyboard().At(1).Press(Hotkey::kChat);
    return Run([this](Door& d) {
      DrawLocalScreen(d);
      DrawStatusLine(d);
      ShowLocal(d, "Your choice: ");
      ArmHotkeys(d);
      line = ReadLine(d);
    });
  }
  Text line;  // what the ReadLine returned
  std::string Row(int row, int from, int to, int page) const {
    std::string s;
    for (int c = from; c <= to; ++c)
      s += static_cast<char>(door.console.Screen.At(page, row, c).Char);
    return s;
  }
};

TEST(SysopChat, RelaysTheCallersTypingToBothSides) {
  ChatBench bench;
  bench.modem.AddCaller().Expect(kGreeting).Type("abc\r").Type("\x1b").Expect(kFarewell).Type(
      "1\r");
  const sim::Outcome out = bench.ChatDuringReadLine();
  EXPECT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_EQ(out.to_caller, kGreeting + "abc\r\x1b" + kFarewell + "1\r");
  EXPECT_EQ(out.local, "Your choice: " + kPress + kGreeting + "abc\r\n\x1b" + kFarewell + "1\r");
  EXPECT_EQ(bench.line, "1\r");
  // Page 1 held the chat; page 0 is back as it was, the cursor behind the prompt.
  const Screen& screen = bench.door.console.Screen;
  EXPECT_EQ(screen.VisiblePage, 0);
  EXPECT_EQ(bench.Row(5, 1, 14, 0), "Your choice: 1");
  EXPECT_EQ(bench.Row(2, 2, 17, 0), " Ringvett; 1.15Q");
  EXPECT_EQ(screen.CursorRow, 6);                 // the Enter's line end
  EXPECT_EQ(bench.Row(5, 1, 9, 1), "Returning");  // page 1 after the farewell's FF
}

TEST(SysopChat, TheSysopsKeysGoToTheCallerAndEscEndsTheChat) {
  ChatBench bench;
  bench.terminal.AddKeyboard()
      .At(1)
      .Press(Hotkey::kChat)
      .At(2)
      .Type("hi\r", 0.2)
      .After(0.2)
      .Key({0, 0x48})  // an arrow key: NUL
      .At(4)
      .Press(Hotkey::kShell)  // dropped: a handler runs
      .Type("\x1b");
  bench.modem.AddCaller().Expect(kFarewell).Type("\r");
  const sim::Outcome out = bench.Run([](Door& d) {
    ArmHotkeys(d);
    ReadLine(d);
  });
  EXPECT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_EQ(out.to_caller, kGreeting + Text("hi\r\0\x1b", 5) + kFarewell + "\r");
  EXPECT_EQ(out.local, kPress + kGreeting + Text("hi\r\n\0\x1b", 6) + kFarewell + "\r");
  EXPECT_TRUE(bench.terminal.shell_commands().empty());
}

// Keeps the last look at page 1 taken before the farewell's FF clears it.
class PageOneWatcher : public sim::EventSource {
 public:
  explicit PageOneWatcher(sim::SimBench& bench) : bench_(bench) {}
  std::optional<int64_t> NextEventUs() const override { return std::nullopt; }
  void AdvanceTo(int64_t) override {
    if (bench_.terminal.text().find('\f') != std::string::npos) return;
    const Screen& screen = bench_.door.console.Screen;
    row9.clear();
    for (int c = 1; c <= 4; ++c) row9 += static_cast<char>(screen.At(1, 9, c).Char);
    cursor_column = screen.CursorColumn;
  }
  std::string row9;
  int cursor_column = 0;

 private:
  sim::SimBench& bench_;
};

TEST(SysopChat, BackspaceGoesToTheCallerAndErasesLocallyInDirectMode) {
  ChatBench bench;
  PageOneWatcher watcher(bench);
  bench.clock.AddSource(watcher);
  bench.terminal.AddKeyboard().At(1).Press(Hotkey::kChat);
  bench.modem.AddCaller()
      .Expect(kGreeting)
      .Type("ab\bc")
      .After(1)
      .Type("\x1b")
      .Expect(kFarewell)
      .Type("\r");
  const sim::Outcome out = bench.Run([](Door& d) {
    ArmHotkeys(d);
    ReadLine(d);
  });
  EXPECT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_EQ(out.to_caller.substr(0, kGreeting.size() + 4), kGreeting + "ab\bc");
  EXPECT_EQ(watcher.row9, "ac  ");  // below the chat's two opening lines
  EXPECT_EQ(watcher.cursor_column, 3);
}

TEST(SysopChat, MaskAndInactivityClockAfterTheChat) {
  // The password prompt masks before and after the chat, not in it; the time limit counts
  // again from the chat's end (30 s from 50 s), so the answer at 70 s is in time.
  for (const double answer_at : {70.0, 85.0}) {
    ChatBench bench;
    bench.door.settings.UserTimeout = 30;
    bench.door.session.PasswordMask = true;
    bench.terminal.AddKeyboard().At(10).Press(Hotkey::kChat).At(50).Type("\x1b", 0);
    bench.modem.AddCaller().At(5).Type("pw", 0).Expect(kGreeting).Type("ok").At(answer_at).Type(
        "1\r", 0);
    Text line;
    const sim::Outcome out = bench.Run([&](Door& d) {
      ArmHotkeys(d);
      line = ReadLine(d);
    });
    if (answer_at == 70.0) {
      EXPECT_EQ(out.errorlevel, std::nullopt) << bench.Report();
      EXPECT_EQ(out.to_caller, "**" + kGreeting + "ok\x1b" + kFarewell + "**");
      EXPECT_EQ(line, "PW1\r");
      EXPECT_TRUE(bench.door.session.PasswordMask);
    } else {
      EXPECT_EQ(out.errorlevel, 8) << bench.Report();
      // Timed out at 80 s; the hang-up's DTR drop takes its two seconds of 18 ticks.
      EXPECT_NEAR(bench.clock.now_us() / 1e6, 80 + 36 / 18.2, 0.05);
    }
  }
}

TEST(SysopChat, ALostCarrierEndsTheRunFromTheChat) {
  ChatBench bench;
  bench.door.settings.LogPath = "rv.log";
  bench.terminal.AddKeyboard().At(1).Press(Hotkey::kChat);
  bench.modem.AddCaller().Expect(kGreeting).Type("bye").After(2).HangUp();
  const sim::Outcome out = bench.Run([](Door& d) {
    ArmHotkeys(d);
    ReadLine(d);
  });
  EXPECT_EQ(out.errorlevel, 9);
  EXPECT_NE(out.log.find(" - LOST CARRIER  - "), std::string::npos);
  EXPECT_EQ(out.to_caller.find("Returning"), std::string::npos);
}

TEST(SysopChat, NobodyToTalkToWhileTheCallbackDials) {
  ChatBench bench;
  bench.door.settings.LogPath = "rv.log";
  bench.door.settings.ModemTimeout = 3;
  bench.terminal.AddKeyboard().At(1).Press(Hotkey::kChat);
  bench.modem.AddCaller().HangUp();
  const sim::Outcome out = bench.Run([](Door& d) {
    d.dialer.CallerHungUp = true;  // as the callback leaves it before it dials
    ArmHotkeys(d);
    WaitModemResult(d, false);
  });
  EXPECT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_FALSE(bench.door.dialer.Connected);
  EXPECT_NE(out.local.find("\r\nNo caller on line to chat with.\r\n"), std::string::npos);
  EXPECT_EQ(out.log, "");
}

TEST(SysopChat, ALocalLogOnTalksToItself) {
  for (const bool key : {false, true}) {
    ChatBench bench(0);
    auto& keyboard = bench.terminal.AddKeyboard().At(1).Press(Hotkey::kChat);
    if (key) keyboard.At(1.3).Type("x", 0);
    int64_t back_at = 0;
    const sim::Outcome out = bench.Run([&](Door& d) {
      ArmHotkeys(d);
      while (d.clock().MonotonicUs() < Us(1)) WaitPass(d);
      WaitPass(d, d.clock().MonotonicUs());  // serves F1; the wait itself is over at once
      back_at = d.clock().MonotonicUs();
    });
    EXPECT_EQ(out.local, "\r\nTalking to yourself again??\r\n");
    EXPECT_EQ(out.to_caller, "");
    EXPECT_EQ(bench.door.console.Screen.VisiblePage, 0);
    // A second of 18 ticks, or until the key; the key stays for the next reader.
    EXPECT_NEAR(back_at / 1e6, key ? 1.3 : 1 + 18 / 18.2, 0.03);
    EXPECT_EQ(bench.terminal.keys_left(), key ? 1u : 0u);
  }
}

}  // namespace
}  // namespace rv
