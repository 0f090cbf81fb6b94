#include "driver/startup.h"

#include <gtest/gtest.h>

#include "driver/door.h"
#include "driver/fake_platform.h"

namespace rv {
namespace {

using testing::DoorFixture;

TEST(SplitCommandLineTest, WordsAreSeparatedByBlanksAndTabs) {
  struct Case {
    Text line;
    int count;
    Text first;
  } cases[] = {
      {"", 0, ""},
      {"   ", 0, ""},
      {"my.cfg", 1, "MY.CFG"},
      {"   node1.cfg", 1, "NODE1.CFG"},
      {"a.cfg  ", 1, "A.CFG"},
      {"a b", 2, "A"},
      {"a\tb", 2, "A"},
      {"a    b   c", 3, "A"},
      {"\tx", 1, "X"},
      {"a.cfg\rjunk after", 1, "A.CFG"},
      {Text("a.cfg\0b", 7), 1, "A.CFG"},
      {"/Bbs/Rv.Cfg", 1, "/BBS/RV.CFG"},
  };
  for (const auto& c : cases) {
    const auto [count, first] = SplitCommandLine(c.line);
    EXPECT_EQ(count, c.count) << c.line;
    EXPECT_EQ(first, c.first) << c.line;
  }
}

TEST(SpeedCodeTest, StandardRatesAndTheLocalLogOn) {
  const std::pair<unsigned, uint8_t> cases[] = {
      {0, 0xA3},    {300, 0x43},  {600, 0x63},   {1200, 0x83},  {2400, 0xA3},
      {4800, 0xC3}, {9600, 0xE3}, {19200, 0x03}, {38400, 0x23}, {14400, 0},
      {57600, 0},   {115200, 0},  {1, 0},
  };
  for (const auto& [baud, code] : cases) EXPECT_EQ(SpeedCodeFor(baud), code) << baud;
}

TEST(RunDoorTest, MoreThanOneWordEndsWithThirteenAfterThreeSeconds) {
  DoorFixture f;
  f.Write("rv.cfg", "SYSOPNAME x\n");  // never read
  EXPECT_EQ(RunDoor(f.door, "a.cfg\tb.cfg"), 13);
  EXPECT_EQ(f.terminal.text, "\r\nInvalid # of Command Line Arguments... Aborting\r\n");
  EXPECT_EQ(f.clock.slept_us, 3 * 18 * kMicrosPerTick);
  EXPECT_EQ(f.port.sent, "");
  EXPECT_TRUE(f.door.settings.SysopName.empty());
}

}  // namespace
}  // namespace rv
