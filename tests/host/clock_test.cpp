// The system clock's local time, where the dial limit reads lines of the earlier form: across a
// change of daylight saving time a count is of the hours that passed, not of the clock's face.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>

#include "files/dial_attempts.h"
#include "host/host.h"
#include "host/host_test_util.h"
#include "host/terminal_host.h"

namespace rv {
namespace {

using testing::NoPort;

int64_t Utc(int year, int month, int day, int hour, int minute) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return static_cast<int64_t>(::timegm(&t));
}

// US Central time: clocks go forward at 2:00 on 8 March 2026 and back at 2:00 on 1 November.
class CentralTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz != nullptr) saved_ = tz;
    had_ = tz != nullptr;
    ::setenv("TZ", "CST6CDT,M3.2.0,M11.1.0", 1);
    ::tzset();
  }
  void TearDown() override {
    if (had_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(CentralTime, DialsAreCountedByTheHoursThatPassedAcrossAChange) {
  NoPort port;
  auto terminal = MakePlainTerminal(false);
  auto clock = MakeHostClock(port, *terminal);
  EXPECT_EQ(clock->UtcOfLocal({2026, 3, 8, 1, 30, 0}), Utc(2026, 3, 8, 7, 30));    // CST
  EXPECT_EQ(clock->UtcOfLocal({2026, 3, 8, 3, 30, 0}), Utc(2026, 3, 8, 8, 30));    // CDT
  EXPECT_EQ(clock->UtcOfLocal({2026, 11, 1, 0, 30, 0}), Utc(2026, 11, 1, 5, 30));  // CDT
  const LocalToUtc local = [&](const DateTime& t) { return clock->UtcOfLocal(t); };
  const NumberPlan plan;
  const int64_t two_hours = 2 * 3600;
  struct Case {
    const char* line;
    int64_t now;
    int count;
  } cases[] = {
      // 01:30 CST to 04:00 CDT: an hour and a half, though the clock's face moved two and a half.
      {"2026-03-08 01:30:00 D 2175550101 A Caller\r\n", Utc(2026, 3, 8, 9, 0), 1},
      // 00:30 CDT to 02:00 CST: two hours and a half, though the face moved one and a half.
      {"2026-11-01 00:30:00 D 2175550101 A Caller\r\n", Utc(2026, 11, 1, 8, 0), 0},
      // Lines in UTC need no zone at all.
      {"2026-11-01T06:30:00Z D 2175550101 A Caller\r\n", Utc(2026, 11, 1, 8, 0), 1},
      {"2026-11-01T05:30:00Z D 2175550101 A Caller\r\n", Utc(2026, 11, 1, 8, 0), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountAttempts(c.line, "2175550101", plan, c.now, two_hours, local), c.count)
        << c.line;
  }
}

}  // namespace
}  // namespace rv
