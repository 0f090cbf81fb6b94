// The port operations against the simulated port and modem.
#include <gtest/gtest.h>

#include "door/door.h"
#include "session/port.h"
#include "sim/bench.h"

namespace rv {
namespace {

using sim::PortCall;

// The calls' names in order, without their times. For a run with the port opened by the bench, the
// first is the "Initialise" made by Run.
std::vector<std::string> Calls(const sim::SimBench& bench) {
  std::vector<std::string> calls;
  for (const PortCall& c : bench.port.calls()) calls.push_back(c.what);
  return calls;
}

TEST(Port, OpenAndCloseTrackThePortAndCloseOnlyOnce) {
  sim::SimBench bench;
  bench.Run(
      [](Door& door) {
        // The lambda returns nothing, so Run carries out no ending, and a "Deinitialise" can come
        // only from the two FossilClose calls here.
        EXPECT_EQ(OpenFossil(door), std::nullopt);
        EXPECT_TRUE(door.driver.PortOpen);
        FossilClose(door);
        EXPECT_FALSE(door.driver.PortOpen);
        FossilClose(door);
      },
      /*open_port=*/false);
  EXPECT_EQ(Calls(bench), (std::vector<std::string>{"Initialise", "Deinitialise"}));
}

TEST(Port, DropDtrHangsUpAndTakesTwoSeconds) {
  sim::SimBench bench;
  bench.door.exit_info = sim::MakeExitInfo({.baud = 2400});
  bench.Run(DropDtr);
  const int64_t second = 18 * kMicrosPerTick;
  // Run's own "Initialise" is call 0, so DropDtr's two calls are 1 and 2.
  ASSERT_EQ(bench.port.calls().size(), 3u);
  EXPECT_EQ(bench.port.calls()[1].what, "SetDtr 0");
  EXPECT_EQ(bench.port.calls()[1].us, 0);
  EXPECT_EQ(bench.port.calls()[2].what, "SetDtr 1");
  EXPECT_EQ(bench.port.calls()[2].us, second);
  // The second pause follows the raising of DTR, so the routine returns one second after its last
  // port call.
  EXPECT_EQ(bench.clock.now_us(), 2 * second);
  EXPECT_FALSE(bench.modem.Carrier());
}

TEST(Port, CheckCarrierAsksOnlyForARemoteCallerAndChangesNothing) {
  // 0 is a local log-on, which starts without a carrier: asking the port there would report a loss
  // that means nothing.
  for (const uint16_t baud : {0, 2400}) {
    sim::SimBench bench;
    bench.door.exit_info = sim::MakeExitInfo({.baud = baud});
    const sim::Outcome out = bench.Run(CheckCarrier);
    EXPECT_EQ(out.errorlevel, std::nullopt);
    EXPECT_EQ(bench.port.status_calls(), baud == 0 ? 0u : 1u);
    EXPECT_EQ(out.local, "");
    EXPECT_EQ(bench.clock.now_us(), 0);
  }
}

TEST(Port, SetPortSpeedHandsOverTheCodeOrTheRateWithoutOne) {
  struct Case {
    uint16_t baud;
    uint8_t code;
    // A code other than 0 goes out with rate 0, whatever the baud, even 0. Code 0 hands over the
    // rate instead, so 14400 gives "SetSpeed 00 14400".
    std::string call;
  } cases[] = {{2400, 0xA3, "SetSpeed A3 0"},
               {0, 0xA3, "SetSpeed A3 0"},
               {19200, 0x03, "SetSpeed 03 0"},
               {14400, 0x00, "SetSpeed 00 14400"}};
  for (const Case& c : cases) {
    sim::SimBench bench;
    bench.door.exit_info = sim::MakeExitInfo({.baud = c.baud});
    bench.door.driver.SpeedCode = c.code;
    bench.Run(SetPortSpeed);
    EXPECT_EQ(Calls(bench).back(), c.call);
  }
}

TEST(Port, PurgeInputDropsWhatWasReceived) {
  sim::SimBench bench;
  bench.door.exit_info = sim::MakeExitInfo({.baud = 2400});
  // Typed at time 0 with no gap, so the keys have arrived before the routine starts; the first
  // check proves there is something to purge.
  bench.modem.AddCaller().Type("abc", 0);
  bench.Run([](Door& door) {
    EXPECT_TRUE(door.port().PeekInput());
    PurgeInput(door);
    EXPECT_FALSE(door.port().PeekInput());
  });
}

}  // namespace
}  // namespace rv
