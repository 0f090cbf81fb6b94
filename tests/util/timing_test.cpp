#include "util/timing.h"

#include <gtest/gtest.h>

#include <deque>

#include "console/terminal.h"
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

// A keyboard buffer with keys already waiting.
class KeyQueue : public Terminal {
 public:
  Hotkey TakeHotkey() override { return Hotkey::kNone; }
  void Refresh(const Screen&) override {}
  void LocalText(uint8_t) override {}
  bool RunShell(const std::string&, const std::string&, std::string&) override { return false; }
  bool KeyWaiting() override { return !keys.empty(); }
  LocalKey ReadKey() override {
    const LocalKey k = keys.front();
    keys.pop_front();
    return k;
  }
  std::deque<LocalKey> keys;
};

TEST(TimingTest, FlushKeyboardEmptiesTheBufferWithoutWaiting) {
  KeyQueue terminal;
  FlushKeyboard(terminal);  // nothing waiting: returns at once
  for (uint8_t c : {'a', 'b', '\r', '\0', 'z'}) terminal.keys.push_back({c, 0});
  FlushKeyboard(terminal);
  EXPECT_TRUE(terminal.keys.empty());
}

}  // namespace
}  // namespace rv
