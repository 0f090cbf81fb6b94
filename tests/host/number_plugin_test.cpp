// The number plugin over libphonenumber, loaded as the door loads it, on the numbers whose
// verdicts the door acts on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/host.h"

namespace rv {
namespace {

#ifdef RINGVETT_NUMBERS_PLUGIN_FILE

TEST(NumberPlugin, GivesTheLibrarysVerdicts) {
  ::setenv("RINGVETT_NUMBERS_PLUGIN", RINGVETT_NUMBERS_PLUGIN_FILE, 1);
  Text error;
  const std::unique_ptr<NumberClassifier> numbers = LoadNumberPlugin(error);
  ::unsetenv("RINGVETT_NUMBERS_PLUGIN");
  ASSERT_TRUE(numbers) << error;
  EXPECT_TRUE(numbers->KnowsRegion("US"));
  EXPECT_TRUE(numbers->KnowsRegion("GB"));
  EXPECT_TRUE(numbers->KnowsRegion("FR"));
  EXPECT_FALSE(numbers->KnowsRegion("XX"));
  EXPECT_FALSE(numbers->KnowsRegion("us"));  // the door gives capitals
  struct Case {
    const char* digits;
    const char* region;
    NumberClass verdict;
  } cases[] = {
      {"9005550199", "US", NumberClass::kPremiumRate},
      {"8005551212", "US", NumberClass::kOther},  // toll free: the board pays nothing extra
      {"2125550147", "US", NumberClass::kOther},
      {"12125550147", "US", NumberClass::kOther},
      {"5550147", "US", NumberClass::kNotValid},  // a local number: dialled all the same
      {"9765551234", "US", NumberClass::kNotValid},
      {"55501", "US", NumberClass::kImpossible},
      {"", "US", NumberClass::kImpossible},
      {"0810123456", "FR", NumberClass::kSharedCost},
      {"09098790000", "GB", NumberClass::kPremiumRate},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbers->Classify(c.digits, c.region), c.verdict) << c.digits << " " << c.region;
  }
}

#endif

TEST(NumberPlugin, OneThatCannotBeLoadedGivesTheReason) {
  ::setenv("RINGVETT_NUMBERS_PLUGIN", "/nonexistent/ringvett-numbers.so", 1);
  Text error;
  EXPECT_FALSE(LoadNumberPlugin(error));
  ::unsetenv("RINGVETT_NUMBERS_PLUGIN");
  EXPECT_NE(error.find("/nonexistent/ringvett-numbers.so"), Text::npos) << error;
}

}  // namespace
}  // namespace rv
