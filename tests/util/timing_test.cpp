#include "util/timing.h"

#include <gtest/gtest.h>

#include "sim/virtual_clock.h"

namespace rv {
namespace {

TEST(TimingTest, PausesCountEighteenTicksToTheSecond) {
  struct Case {
    bool seconds;
    uint16_t n;
    int64_t ticks;
  } cases[] = {
      {false, 0, 0}, {false, 1, 1}, {false, 91, 91}, {false, 65535, 65535},
      {true, 0, 0},  {true, 1, 18}, {true, 10, 180}, {true, 65535, 65535LL * 18},
  };
  for (const auto& c : cases) {
    sim::VirtualClock clock;
    clock.SleepUntil(123456789);  // any start: a pause is relative to its call
    const int64_t before = clock.now_us();
    c.seconds ? PauseSeconds(clock, c.n) : PauseTicks(clock, c.n);
    EXPECT_EQ(clock.now_us() - before, c.ticks * kMicrosPerTick) << c.seconds << " " << c.n;
  }
  // 18 ticks of 1/18.2 s: a "second" lasts about 0.989 s.
  EXPECT_NEAR(18 * kMicrosPerTick / 1e6, 0.989, 0.001);
}

}  // namespace
}  // namespace rv
