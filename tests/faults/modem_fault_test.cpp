// A modem that never answers: nothing attached to the port (no OK, no result, no carrier), and
// a port that takes nothing more once the callback starts (a line held by flow control). The
// first ends as no connection once the attempts have run out, the second as a dead line; both
// in bounded time, with the board's files as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/board.h"

namespace rv::faults {
namespace {

TEST(ModemFaultTest, NoModemAnsweringEndsAsNoConnectionAfterTheAttempts) {
  Board board;
  board.bench.modem.options().responds = false;
  board.CallerToCallback();
  const sim::Outcome out = board.Run();
  EXPECT_EQ(out.errorlevel, 2) << board.bench.Report();
  EXPECT_EQ(board.Entries(), std::vector<std::string>{CallerEntry(' ', " - NO CONNECT    - ")});
  // Both attempts were dialled and each waited out MODEMTIMEOUT 45.
  EXPECT_EQ(Count(out.local, "Calling John Doe at 5550101 : Attempt #"), 2u) << out.local;
  EXPECT_GE(board.bench.clock.now_us(), 2 * 45'000'000);
  EXPECT_LE(board.bench.clock.now_us(), 3 * 60'000'000);
  EXPECT_EQ(board.bench.port.calls().back().what, "Deinitialise");
  EXPECT_EQ(board.Changed(), std::vector<std::string>{});
}

TEST(ModemFaultTest, APortThatTakesNothingMoreEndsAsADeadLine) {
  Board board;
  board.bench.port.options().tx_capacity = 4;
  board.CallerToCallback().Expect("Click!").Do([&board] { board.bench.port.SetStalled(true); });
  const sim::Outcome out = board.Run();
  EXPECT_EQ(out.errorlevel, 9) << board.bench.Report();
  EXPECT_EQ(board.Entries(), std::vector<std::string>{CallerEntry('!', " - LOST CARRIER  - ")});
  EXPECT_TRUE(board.bench.modem.Dials().empty());
  EXPECT_LE(board.bench.clock.now_us(), 120'000'000);
  EXPECT_EQ(board.bench.port.calls().back().what, "Deinitialise");
  EXPECT_EQ(board.Changed(), std::vector<std::string>{});
}

}  // namespace
}  // namespace rv::faults
