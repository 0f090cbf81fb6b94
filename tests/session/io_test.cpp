// ReadLine and the output routines against the simulated caller and keyboard.
#include <gtest/gtest.h>

#include "door/door.h"
#include "session/io.h"
#include "session/port.h"
#include "sim/bench.h"
#include "util/timing.h"

namespace rv {
namespace {

using sim::Us;

// A remote caller at 2400 bit/s with a generous time limit.
void RemoteCaller(sim::SimBench& bench) {
  bench.door.exit_info = sim::MakeExitInfo({.baud = 2400});
  bench.door.settings.UserTimeout = 600;
}

struct KeyCase {
  const char* name;
  std::string keys;  // typed by the caller, one every 0.1 s
  bool mask;
  std::string line;  // what ReadLine returns
  std::string echo;  // to the caller, and on the local screen
};

TEST(ReadLine, KeyStreamsFromTheCaller) {
  const KeyCase cases[] = {
      {"plain answer, upper-cased, CR kept", "abc\r", false, "ABC\r", "abc\r"},
      {"Enter alone", "\r", false, "\r", "\r"},
      {"sixteen keys end the line without Enter", "abcdefghijklmnopq", false, "ABCDEFGHIJKLMNOP",
       "abcdefghijklmnop"},
      {"BS on an empty line is echoed and edits nothing", "\b\bx\r", false, "X\r", "\b\bx\r"},
      {"BS removes the last key", "ab\bc\r", false, "AC\r", "ab\bc\r"},
      {"BS after one key empties the line", "a\b\r", false, "\r", "a\b\r"},
      {"control keys are kept as typed", "a\x1b\x7f\n\x01\r", false, "A\x1b\x7f\n\x01\r",
       "a\x1b\x7f\n\x01\r"},
      {"digits, punctuation and high bytes stay", "1-2a.\x82z\r", false, "1-2A.\x82Z\r",
       "1-2a.\x82z\r"},
      {"a BS makes room under the limit", "abcdefghijklmno\bxy", false, "ABCDEFGHIJKLMNXY",
       "abcdefghijklmno\bxy"},
      {"masked: every key a star, BS stays BS", "Pw\b1\r", true, "P1\r", "**\b**"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimBench bench;
    RemoteCaller(bench);
    bench.door.session.PasswordMask = c.mask;
    bench.modem.AddCaller().After(1).Type(c.keys);
    Text line;
    const sim::Outcome out = bench.Run([&](Door& d) { line = ReadLine(d); });
    EXPECT_EQ(out.errorlevel, std::nullopt) << bench.Report();
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(out.to_caller, c.echo);
    EXPECT_EQ(out.local, c.echo);
  }
}

TEST(ReadLine, KeysTypedBeforeItStartsAreThrownAway) {
  sim::SimBench bench;
  RemoteCaller(bench);
  bench.modem.AddCaller().At(0.5).Type("zz", 0).At(3).Type("a\r");
  Text line;
  const sim::Outcome out = bench.Run([&](Door& door) {
    PauseSeconds(door.clock(), 2);
    line = ReadLine(door);
  });
  EXPECT_EQ(line, "A\r");
  EXPECT_EQ(out.to_caller, "a\r");
}

TEST(ReadLine, TheLocalKeyComesFirstAndTheNextLinePurgesTheCallersKey) {
  sim::SimBench bench;
  RemoteCaller(bench);
  bench.terminal.AddKeyboard().At(1).Type("l", 0).At(2).Type("\r", 0).At(5).Type("\r", 0);
  bench.modem.AddCaller().At(1).Type("c", 0).At(5).Type("x", 0).At(8).Type("y\r", 0);
  std::vector<Text> lines;
  bench.Run([&](Door& door) {
    for (int i = 0; i < 3; ++i) {
      lines.push_back(ReadLine(door));
    }
  });
  // Both keys of 1 s wait together: the local one is taken first. At 5 s the local Enter ends
  // the second line; the caller's x, typed at the same moment, is purged by the third.
  EXPECT_EQ(lines, (std::vector<Text>{"LC\r", "\r", "Y\r"}));
}

// The sysop's keyboard adds to a remote caller's answer only what the sysop can mean: printable
// characters (the code page's glyphs too), Enter and Backspace. Ctrl-D, ESC, a NUL (a key
// without a code, a terminal gone) and the other control bytes are dropped; the caller's own
// keys are taken as they come (KeyStreamsFromTheCaller).
TEST(ReadLine, TheSysopsControlKeysAreDropped) {
  sim::SimBench bench;
  RemoteCaller(bench);
  bench.terminal.AddKeyboard()
      .At(1)
      .Type("\x04\x1b\x01\n\t")
      .Key({0, 0x48})  // an arrow key
      .Type("1x\b\x82\x04")
      .Key({0, 0})
      .Type("2\r");
  Text line;
  const sim::Outcome out = bench.Run([&](Door& d) { line = ReadLine(d); });
  EXPECT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  const std::string glyph = "\x82";  // é in the code page
  EXPECT_EQ(line, "1" + glyph + "2\r");
  EXPECT_EQ(out.to_caller, "1x\b" + glyph + "2\r");
  EXPECT_EQ(out.local, "1x\b" + glyph + "2\r");
}

TEST(ReadLine, ALocalLogOnReadsTheKeyboardWithoutLimitOrEcho) {
  sim::SimBench bench;
  bench.door.exit_info = sim::MakeExitInfo({.baud = 0});
  bench.door.settings.UserTimeout = 0;  // no limit for a local log-on
  // Fifteen keys and an arrow key (NUL + scan code) pass sixteen characters; only Enter ends.
  bench.terminal.AddKeyboard().At(4000).Type("abcdefghijklmno", 0).Key({0, 0x48}).Type("\r", 0);
  Text line;
  const sim::Outcome out = bench.Run([&](Door& d) { line = ReadLine(d); });
  EXPECT_EQ(out.errorlevel, std::nullopt);
  EXPECT_EQ(line, Text("ABCDEFGHIJKLMNO\0H\r", 18));
  EXPECT_EQ(out.to_caller, "");
  EXPECT_EQ(out.local, Text("abcdefghijklmno\0H\r", 18));
  EXPECT_GE(bench.clock.now_us(), Us(4000));
}

TEST(Output, SendBothShowsAndSendsShowLocalOnlyShowsSendModemOnlySends) {
  sim::SimBench bench;
  RemoteCaller(bench);
  bench.door.session.PasswordMask = true;  // SendBoth and SendModem never mask
  const sim::Outcome out = bench.Run([](Door& door) {
    SendLine(door, "\r\nboth");
    SendModem(door, "\aATH0");
    ShowLocal(door, "pw");
    ShowLocal(door, "\b");
    ShowLocal(door, "\b\b");
  });
  EXPECT_EQ(out.to_caller, "\r\nboth\aATH0");
  EXPECT_EQ(out.local, "\r\nboth**\b**");
}

TEST(Output, NothingReachesThePortBeforeItIsOpen) {
  sim::SimBench bench;
  RemoteCaller(bench);
  const sim::Outcome out = bench.Run(
      [](Door& door) {
        SendLine(door, "both");
        SendModem(door, "modem");
        CheckCarrier(door);
        FossilClose(door);
      },
      /*open_port=*/false);
  EXPECT_EQ(out.local, "both");
  EXPECT_EQ(out.to_caller, "");
  EXPECT_TRUE(bench.port.calls().empty());
  EXPECT_EQ(bench.port.calls_while_closed(), 0);
}

TEST(Output, AFullBufferIsWaitedOutAndWaitSendDoneWaitsForTheLine) {
  sim::SimBench bench;
  RemoteCaller(bench);
  bench.port.options().line_timing = true;  // 2400 bit/s: 4166 us a byte
  bench.port.options().tx_capacity = 8;
  const Text text(100, 'x');
  const sim::Outcome out = bench.Run([&](Door& door) { SendLine(door, text); });
  EXPECT_EQ(out.errorlevel, std::nullopt);
  EXPECT_EQ(out.to_caller, text);
  EXPECT_EQ(bench.clock.now_us(), 100 * 4166);
  EXPECT_LT(bench.clock.waits(), 200u);  // it waited, it did not spin
}

TEST(Output, DirectModeBackspaceErasesOnlyBeyondTheFirstColumn) {
  sim::SimBench bench;
  RemoteCaller(bench);
  bench.door.settings.Display = "DIRECT";
  Screen& screen = bench.door.console.Screen;
  const sim::Outcome out = bench.Run([&](Door& door) {
    screen.MoveCursor(10, 1);
    ShowLocal(door, "ab");
    ShowLocal(door, "\b");
    EXPECT_EQ(screen.At(0, 10, 2).Char, ' ');
    EXPECT_EQ(screen.At(0, 10, 1).Char, 'a');
    EXPECT_EQ(screen.CursorColumn, 2);
    screen.MoveCursor(11, 1);
    ShowLocal(door, "\b");  // nothing to erase in the first column
    EXPECT_EQ(screen.CursorRow, 11);
    EXPECT_EQ(screen.CursorColumn, 1);
    SendBoth(door, "\b");  // SendBoth gives a BS no special treatment locally
  });
  EXPECT_EQ(out.local, "ab\b\b");
  EXPECT_EQ(out.to_caller, "\b");
}

// In direct mode a text to both sides steps back a row only when it begins with CR LF (so that
// it lands right below the text before it); a goodbye file's first line, sent after the notice
// that ends without a line end, goes on from where the notice ends instead of overwriting the
// row above.
TEST(Output, DirectModeStepsBackARowOnlyForATextThatBeginsWithCrLf) {
  sim::SimBench bench;
  RemoteCaller(bench);
  bench.door.settings.Display = "DIRECT";
  Screen& screen = bench.door.console.Screen;
  auto row = [&](int r) {
    Text text;
    for (int c = 1; c <= 80; ++c) text += static_cast<char>(screen.At(0, r, c).Char);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  bench.Run([&](Door& door) {
    screen.MoveCursor(9, 1);
    ShowLocal(door, "Earlier line");
    ShowLocal(door, "\r\nValidation Successful - Displaying File...");
    SendLine(door, "Enjoy the board!\r\n");
    SendLine(door, "\r\nThe Board");
  });
  // A CR LF takes two rows of the text window, a leading one one row after the step back.
  EXPECT_EQ(row(9), "Earlier line");
  EXPECT_EQ(row(10), "");
  EXPECT_EQ(row(11), "Validation Successful - Displaying File...Enjoy the board!");
  EXPECT_EQ(row(14), "The Board");
}

TEST(Output, ARefusedEchoIsLostAndTheLineIsEditedAllTheSame) {
  sim::SimBench bench;
  RemoteCaller(bench);
  bench.port.options().tx_capacity = 0;
  bench.modem.AddCaller().After(1).Type("ok\r");
  Text line;
  const sim::Outcome out = bench.Run([&](Door& d) { line = ReadLine(d); });
  EXPECT_EQ(out.errorlevel, std::nullopt);
  EXPECT_EQ(line, "OK\r");
  EXPECT_EQ(out.local, "ok\r");
  EXPECT_EQ(out.to_caller, "");
}

TEST(Output, ASlowLineThatKeepsMovingIsWaitedOutPastAMinute) {
  sim::SimBench bench;
  RemoteCaller(bench);
  bench.port.options().line_timing = true;
  bench.port.options().tx_capacity = 4096;
  const Text text(3000, 'x');
  const sim::Outcome out = bench.Run([&](Door& door) {
    door.port().SetSpeed(0x43, 0);  // 300 bit/s: 100 s for the text
    SendLine(door, text);
  });
  EXPECT_EQ(out.errorlevel, std::nullopt) << bench.Report();
  EXPECT_EQ(out.to_caller, text);
  EXPECT_GE(bench.clock.now_us(), Us(99));
}

}  // namespace
}  // namespace rv
