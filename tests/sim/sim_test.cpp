// The simulated modem, caller and virtual clock, driven directly: the model must behave the same
// whoever owns the time line.
#include <gtest/gtest.h>

#include "sim/bench.h"

namespace rv::sim {
namespace {

// No virtual time passes between the bytes; all of them arrive at the model's present time.
void Send(ModemModel& m, const std::string& bytes) {
  for (char c : bytes) m.Receive(static_cast<uint8_t>(c));
}

TEST(ModemModel, AnswersCommandsAndDialsToTheScriptedOutcome) {
  ModemModel m({.caller_on_line = false});
  m.AddDialOutcome(DialOutcome::Busy(5));
  m.AddDialOutcome(DialOutcome::Connect(20, "CONNECT 2400"));
  m.Start(0);
  Send(m, "ATZ\r");
  EXPECT_EQ(m.TakeOutput(), "\r\nOK\r\n");
  Send(m, "ATDT5551234\r\n");
  // The delay counts from the CR, here at time 0; the LF after it starts no new command.
  EXPECT_EQ(m.NextEventUs(), Us(5));
  m.AdvanceTo(Us(4.9));
  EXPECT_EQ(m.TakeOutput(), "");
  m.AdvanceTo(Us(5));
  EXPECT_EQ(m.TakeOutput(), "\r\nBUSY\r\n");
  EXPECT_FALSE(m.Carrier());

  // A dial may follow other commands on the line. It is sent at 5 s and takes the second outcome,
  // so the carrier comes at 5 + 20 = 25 s.
  Send(m, "ATX4 DT 555-1234\r\n");
  m.AdvanceTo(Us(24.9));
  EXPECT_FALSE(m.Carrier());
  m.AdvanceTo(Us(25));
  EXPECT_TRUE(m.Carrier());
  EXPECT_EQ(m.TakeOutput(), "\r\nCONNECT 2400\r\n");
  Send(m, "hello");  // on line now: to the caller, not a command
  EXPECT_EQ(m.CallerText(), "hello");
  ASSERT_EQ(m.commands().size(), 3u);
  EXPECT_EQ(m.commands()[1].line, "ATDT5551234");
  EXPECT_EQ(m.commands()[2].us, Us(5));
  EXPECT_EQ(m.Dials(), (std::vector<std::string>{"T5551234", "T 555-1234"}));
  // The raw bytes keep the LFs that the command lines leave out, and "hello" is absent because it
  // went to the caller.
  EXPECT_EQ(m.ModemText(), "ATZ\rATDT5551234\r\nATX4 DT 555-1234\r\n");
}

TEST(ModemModel, OtherOutcomesAndOptions) {
  struct Case {
    std::optional<DialOutcome> outcome;  // nullopt: none scripted
    bool lowercase;
    std::string result;
  } cases[] = {
      {DialOutcome::NoDialTone(2), false, "\r\nNO DIAL TONE\r\n"},
      {DialOutcome::Voice(10), true, "\r\nvoice\r\n"},
      {DialOutcome::NoAnswer(45), false, "\r\nNO CARRIER\r\n"},
      {std::nullopt, false, "\r\nNO CARRIER\r\n"},
      {DialOutcome::Silence(), false, ""},
  };
  for (const Case& c : cases) {
    ModemModel m({.caller_on_line = false, .lowercase_results = c.lowercase});
    if (c.outcome) m.AddDialOutcome(*c.outcome);
    m.Start(0);
    Send(m, "ATDT1\r");
    // An hour is far beyond the longest delay, 45 s, so an empty output means silence and not a
    // result still to come.
    m.AdvanceTo(Us(3600));
    EXPECT_EQ(m.TakeOutput(), c.result);
    EXPECT_FALSE(m.Carrier());
  }
}

TEST(ModemModel, DtrLowHangsUpAndCancelsADial) {
  ModemModel m;  // the caller is on line
  m.AddDialOutcome(DialOutcome::Connect(10));
  m.Start(0);
  EXPECT_TRUE(m.Carrier());
  m.SetDtr(false);
  EXPECT_FALSE(m.Carrier());
  Send(m, "ATZ\r");  // ignored while DTR is low
  EXPECT_EQ(m.TakeOutput(), "");
  m.SetDtr(true);
  Send(m, "ATDT1\r");
  m.AdvanceTo(Us(5));
  // The dial was due at 10 s; dropping DTR at 5 s must leave neither a carrier nor a late CONNECT
  // by 60 s.
  m.SetDtr(false);
  m.AdvanceTo(Us(60));
  EXPECT_FALSE(m.Carrier());
  EXPECT_EQ(m.TakeOutput(), "");
}

TEST(ModemModel, CallerTypesInAnswerAndHangsUp) {
  ModemModel m;
  // The prompt is seen at 1 s, so the keys come at 1.5, 2.0 and 2.5 s, and the hang-up two seconds
  // after the last, at 4.5 s.
  m.AddCaller().Expect("Name?").Type("Al\r", 0.5).After(2).HangUp();
  // A second script runs beside the first and is not held up by its wait for "Name?".
  m.AddCaller().At(1).Type("x", 0);
  m.Start(0);
  m.AdvanceTo(Us(1));
  EXPECT_EQ(m.TakeOutput(), "x");
  Send(m, "Your Name?");
  EXPECT_EQ(m.NextEventUs(), Us(1.5));
  m.AdvanceTo(Us(2.5));
  EXPECT_EQ(m.TakeOutput(), "Al\r");
  m.AdvanceTo(Us(4.4));
  EXPECT_TRUE(m.Carrier());
  m.AdvanceTo(Us(4.5));
  EXPECT_FALSE(m.Carrier());
  EXPECT_EQ(m.TakeOutput(), "\r\nNO CARRIER\r\n");
}

TEST(ModemModel, CallbackReachesTheCallerWhoWaitsForIt) {
  ModemModel m;
  m.AddDialOutcome(DialOutcome::Connect(20));
  // WaitCallback waits for the carrier to drop before it waits for one. The caller starts on line,
  // so waiting for a carrier alone would pass at once and "hi" would be typed before the callback.
  m.AddCaller().WaitCallback().Type("hi", 0).Expect("PASSWORD").Type("pw\r");
  m.Start(0);
  m.AdvanceTo(Us(1));
  m.SetDtr(false);  // the door hangs up
  m.SetDtr(true);
  Send(m, "ATDT5551234\r");
  // The dial at 1 s connects at 21 s, well inside this step.
  m.AdvanceTo(Us(30));
  EXPECT_EQ(m.TakeOutput(), "\r\nCONNECT 2400\r\nhi");
  Send(m, "PASSWORD: ");
  m.AdvanceTo(Us(40));
  EXPECT_EQ(m.TakeOutput(), "pw\r");
}

TEST(ModemModel, KeysWhileNobodyIsConnectedAreLost) {
  ModemModel m({.caller_on_line = false});
  // The keys fall at 1.1, 1.2 and 1.3 s with no carrier, and are dropped, not kept for a later
  // connection.
  m.AddCaller().At(1).Type("abc");
  m.Start(0);
  m.AdvanceTo(Us(10));
  EXPECT_EQ(m.TakeOutput(), "");
}

TEST(VirtualClock, WaitsEndAtTheNextEventAndPausesStepThroughThem) {
  SimBench bench;
  // Must be set before Start, which fixes the initial line state.
  bench.modem.options().caller_on_line = true;
  bench.modem.AddCaller().At(3).Type("k", 0);
  bench.modem.Start(0);
  bench.port.Initialise();
  int waits = 0;
  while (!bench.port.PeekInput()) {
    // Each wait asks for 20 ms at most, so the key at 3 s is reached after 3,000,000 / 20,000 =
    // 150 waits, the count checked below.
    bench.clock.WaitForActivity(bench.clock.now_us() + 20000, kWakeOnAll);
    ++waits;
  }
  EXPECT_EQ(bench.clock.now_us(), Us(3));
  EXPECT_EQ(waits, 150);
  EXPECT_EQ(bench.port.ReceiveChar(), 'k');

  // Added after Start, so it runs from now, 3 s. The '?' sent next sets off a 'y' one second
  // later, which the single long sleep must pass through and not skip.
  bench.modem.AddCaller().Expect("?").Type("y", 1);
  bench.port.TransmitNoWait('?');
  bench.clock.SleepUntil(Us(10));
  EXPECT_EQ(bench.clock.now_us(), Us(10));
  EXPECT_EQ(bench.modem.CallerText(), "?");
  ASSERT_TRUE(bench.port.PeekInput());
  EXPECT_EQ(bench.port.ReceiveChar(), 'y');
}

TEST(VirtualClock, TimeOfDayCrossesMidnight) {
  VirtualClock clock({1995, 12, 31, 23, 59, 30});
  // 23:59:30 plus 45 s is 00:00:15, which carries into the day, the month and the year at once.
  clock.SleepUntil(Us(45));
  const DateTime t = clock.Now();
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (std::vector<int>{1996, 1, 1, 0, 0, 15}));
}

TEST(VirtualClock, ARunThatNeverEndsFailsInsteadOfHanging) {
  VirtualClock clock;
  clock.SetLimit(Us(10));
  EXPECT_THROW(for (;;) clock.WaitForActivity(clock.now_us() + 20000, kWakeOnAll),
               VirtualTimeExceeded);
}

// The door takes any exception as its own fault and ends with errorlevel 1; a clock that gave
// up must still fail the test as the clock's, whatever the door had done by then.
TEST(VirtualClock, ADoorRunPastTheLimitThrowsAfterTheDoorHasEnded) {
  SimBench bench;
  bench.WriteConfig({"SYSOPNAME Jane Sysop", "USERTIMEOUT 10", "QUICKPHONE DATAPHONE"});
  bench.WriteExitInfo(MakeExitInfo({.baud = 0}));
  // The script has no step after the prompt, so it never supplies a key and the door is left
  // waiting until the 60 s limit.
  bench.terminal.AddKeyboard().Expect("A,E>:");  // and then no key: a sysop gone for coffee
  bench.clock.SetLimit(Us(60));
  EXPECT_THROW(bench.RunDoor(), VirtualTimeExceeded);
}

TEST(SimPort, OutputDrainsAtTheLineSpeedAndStalls) {
  SimBench bench;
  bench.port.options().line_timing = true;
  bench.port.options().tx_capacity = 2;
  bench.modem.Start(0);
  bench.port.Initialise();
  // With a baud of 0 the rate comes from the code: 0xA3 >> 5 picks 2400, and 10,000,000 / 2400 is
  // 4166.
  bench.port.SetSpeed(0xA3, 0);  // 2400 bit/s: 4166 us a byte
  EXPECT_TRUE(bench.port.TransmitNoWait('a'));
  EXPECT_TRUE(bench.port.TransmitNoWait('b'));
  // Both places in the buffer are taken and no time has passed to drain one, so the third byte is
  // refused.
  EXPECT_FALSE(bench.port.TransmitNoWait('c'));
  EXPECT_FALSE(bench.port.Status().OutputEmpty);
  // The wait could last 20 ms but ends when the first byte leaves, at 4166 us.
  bench.clock.WaitForActivity(bench.clock.now_us() + 20000, kWakeOnAll);
  EXPECT_EQ(bench.clock.now_us(), 4166);
  EXPECT_EQ(bench.modem.CallerText(), "a");
  // The second byte would be due at 8332 us; held, it stays in the buffer past that time and
  // leaves only once the line is released.
  bench.port.SetStalled(true);
  bench.clock.SleepUntil(Us(5));
  EXPECT_EQ(bench.modem.CallerText(), "a");
  bench.port.SetStalled(false);
  bench.clock.SleepUntil(Us(6));
  EXPECT_EQ(bench.modem.CallerText(), "ab");
  EXPECT_TRUE(bench.port.Status().OutputEmpty);
}

TEST(FakeTerminal, KeysAndHotkeysAtTheirTimes) {
  SimBench bench;
  // 'a' comes at 1.5 s and 'b' at 2 s. Key and Press have no delay of their own, so they follow at
  // 2 s as well.
  bench.terminal.AddKeyboard().At(1).Type("ab", 0.5).Key({0, 0x3B}).Press(Hotkey::kChat);
  bench.clock.SleepUntil(Us(1.2));
  EXPECT_FALSE(bench.terminal.KeyWaiting());  // a key comes one gap after the step before
  bench.clock.SleepUntil(Us(1.6));
  EXPECT_EQ(bench.terminal.ReadKey().Ascii, 'a');
  EXPECT_FALSE(bench.terminal.KeyWaiting());
  EXPECT_EQ(bench.terminal.TakeHotkey(), Hotkey::kNone);
  bench.clock.SleepUntil(Us(2));
  EXPECT_EQ(bench.terminal.ReadKey().Ascii, 'b');
  EXPECT_EQ(bench.terminal.ReadKey().Scan, 0x3B);
  EXPECT_EQ(bench.terminal.TakeHotkey(), Hotkey::kChat);
}

}  // namespace
}  // namespace rv::sim
