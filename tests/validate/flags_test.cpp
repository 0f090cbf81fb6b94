#include <gtest/gtest.h>

#include "validate/upgrade.h"

namespace rv {
namespace {

TEST(ComputeFlagByteTest, EachCharacterDecidesItsFlag) {
  struct Case {
    const char* flags;
    uint8_t current;
    uint8_t want;
  } cases[] = {
      {"XN------", 0x82, 0x03},  // flags 2 and 8 set: N keeps 2, the rest cleared
      {"XN", 0x82, 0x03},        // missing characters clear their flags
      {"XXXXXXXX", 0x00, 0xFF},   {"--------", 0xFF, 0x00},
      {"NNNNNNNN", 0x5A, 0x5A},   {"X", 0xFF, 0x01},
      {"x-n", 0x04, 0x05},  // lower case acts as upper case
      {"10101010", 0x00, 0x55},   {"0000000N", 0x80, 0x80},
      {"--XXXXXXXX", 0x00, 0xFF},  // longer: the last eight count
      {"XX--------", 0xFF, 0x00}, {"NNNNNNNNNX", 0x00, 0x80},
  };
  for (const auto& c : cases) {
    const auto got = ComputeFlagByte(c.flags, c.current);
    ASSERT_TRUE(got.has_value()) << c.flags;
    EXPECT_EQ(*got, c.want) << c.flags;
  }
}

TEST(ComputeFlagByteTest, UnreadableStringsGiveNoByte) {
  for (const char* flags : {"", "X X", "XY------", " ", "X-N-X-N?", "AB--------"}) {
    EXPECT_FALSE(ComputeFlagByte(flags, 0x5A).has_value()) << '"' << flags << '"';
  }
}

}  // namespace
}  // namespace rv
