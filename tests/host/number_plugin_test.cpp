// The number plugin over libphonenumber, loaded as the door loads it, on the numbers whose
// verdicts the door acts on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "door/number_key.h"
#include "files/dial_attempts.h"
#include "files/phone_db.h"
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
  // As the address of a text message, in the number key's E.164 form or as digits.
  struct TextCase {
    const char* number;
    const char* region;
    TextReach reach;
  } text_cases[] = {
      {"+12125550147", "US", TextReach::kMobile},  // fixed line or mobile: all of North America
      {"2125550147", "US", TextReach::kMobile},
      {"+18005551212", "US", TextReach::kMobile},      // toll free: not a fixed line only
      {"+447400123456", "GB", TextReach::kMobile},     // a mobile
      {"+442079460958", "GB", TextReach::kFixedLine},  // London
      {"+442079460958", "US", TextReach::kForeign},
      {"01144 7400 123456", "US", TextReach::kForeign},  // dialled abroad from the US
      {"+14162345678", "US", TextReach::kForeign},       // Toronto shares +1
      {"+447911123456", "GB", TextReach::kForeign},      // Guernsey shares +44
      {"+19765551234", "US", TextReach::kNotValid},
      {"5550147", "US", TextReach::kNotValid},  // a local number: the key completes it first
      {"", "US", TextReach::kNotValid},
  };
  for (const TextCase& c : text_cases) {
    EXPECT_EQ(numbers->ForText(c.number, c.region), c.reach) << c.number << " " << c.region;
  }
}

// dlopen maps the file: one cut short (a copy or an upgrade that did not finish) would be
// touched beyond its end and kill the door with SIGBUS; a FIFO would keep it waiting. Both are
// refused before dlopen, with the reason.
TEST(NumberPlugin, AFileCutShortOrNoFileIsRefusedBeforeItIsMapped) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("rv_plugin_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ifstream in(RINGVETT_NUMBERS_PLUGIN_FILE, std::ios::binary);
  const std::string whole(std::istreambuf_iterator<char>(in), {});
  ASSERT_GT(whole.size(), 4096u);
  // Cut inside the mapped segments (the first few pages), and where only the section headers
  // and the debugging sections are missing.
  const std::string cut = (dir / "cut.so").string(), half = (dir / "half.so").string();
  const std::string fifo = (dir / "fifo.so").string();
  std::ofstream(cut, std::ios::binary) << whole.substr(0, 6000);
  std::ofstream(half, std::ios::binary) << whole.substr(0, whole.size() / 2);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* reason;
  } kCases[] = {
      {cut, "is cut short: "},
      {half, "is cut short: "},
      {fifo, "Is a FIFO"},
      {dir.string(), "Is a directory"},
      {"/dev/zero", "Is a character device"},
  };
  for (const auto& c : kCases) {
    ::setenv("RINGVETT_NUMBERS_PLUGIN", c.path.c_str(), 1);
    Text error;
    EXPECT_FALSE(LoadNumberPlugin(error)) << c.path;
    EXPECT_EQ(error.find(c.path + ": " + c.reason), 0u) << error;
  }
  ::unsetenv("RINGVETT_NUMBERS_PLUGIN");
  std::filesystem::remove_all(dir);
}

// With NUMBERREGION the key is the library's E.164 form: every way of writing one line is one
// key, and numbers one digit apart stay apart.
TEST(NumberPlugin, KeysOneLineWrittenAnyWayAsOne) {
  ::setenv("RINGVETT_NUMBERS_PLUGIN", RINGVETT_NUMBERS_PLUGIN_FILE, 1);
  Text error;
  const std::unique_ptr<NumberClassifier> numbers = LoadNumberPlugin(error);
  ::unsetenv("RINGVETT_NUMBERS_PLUGIN");
  ASSERT_TRUE(numbers) << error;
  const NumberPlan us("217", numbers.get(), "US");
  const NumberPlan gb("", numbers.get(), "GB");
  struct Case {
    const NumberPlan& plan;
    const char* number;
    const char* key;
  } cases[] = {
      {us, "555-0101", "+12175550101"},
      {us, "217-555-0101", "+12175550101"},
      {us, "1-217-555-0101", "+12175550101"},
      {us, "+1 (217) 555-0101", "+12175550101"},
      {us, "217-555-0101 1", "+12175550101"},  // the exchange ignores the digit past the ten
      {us, "217-555-0102", "+12175550102"},
      {us, "312-555-0101", "+13125550101"},
      {us, "1-900-555-1234", "+19005551234"},
      {gb, "020 7946 0958", "+442079460958"},
      {gb, "02079460958", "+442079460958"},
      {gb, "020 7946 0959", "+442079460959"},
      {us, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.plan.Key(c.number), c.key) << c.number;
}

// The attempts file's count passes over a line that cannot be the number's without asking the
// library: each way of writing one number still counts, those of the library's own transforms
// (Argentina's mobile 15 and 9, an international prefix, a digit past the number) included, and
// a number one digit apart does not.
TEST(NumberPlugin, TheAttemptsCountFindsEachWayOfWritingANumber) {
  ::setenv("RINGVETT_NUMBERS_PLUGIN", RINGVETT_NUMBERS_PLUGIN_FILE, 1);
  Text error;
  const std::unique_ptr<NumberClassifier> numbers = LoadNumberPlugin(error);
  ::unsetenv("RINGVETT_NUMBERS_PLUGIN");
  ASSERT_TRUE(numbers) << error;
  struct Case {
    NumberPlan plan;
    std::vector<Text> forms;  // the first is the chosen number
    Text other;               // another number
  } cases[] = {
      {NumberPlan("217", numbers.get(), "US"),
       {"217-555-0101", "555-0101", "1-217-555-0101", "011 1 217 555 0101", "217-555-0101 1"},
       "217-555-0110"},
      {NumberPlan("", numbers.get(), "GB"),
       {"020 7946 0958", "00 44 20 7946 0958", "44 20 7946 0958", "020 7946 09581"},
       "020 7946 0985"},
      {NumberPlan("", numbers.get(), "AR"),
       {"011 15 2345-6789", "00 54 9 11 2345 6789", "9 11 2345 6789"},
       "011 15 2345-6798"},
      {NumberPlan("", numbers.get(), "IT"), {"06 1234 5678", "00 39 06 1234 5678"}, "06 1234 5687"},
  };
  const int64_t now = CivilSeconds({2026, 12, 21, 12, 0, 0});
  const LocalToUtc utc = [](const DateTime& t) { return CivilSeconds(t); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forms[0]);
    const Text key = c.plan.Key(c.forms[0]);
    Text lines = FormatAttemptLine(now, AttemptKind::kTexted, DigitsOf(c.other), "B", 2);
    for (const Text& form : c.forms) {
      EXPECT_EQ(c.plan.Key(form), key) << form;
      lines += FormatAttemptLine(now, AttemptKind::kTexted, DigitsOf(form), "A", 1);
    }
    EXPECT_NE(c.plan.Key(c.other), key);
    EXPECT_EQ(CountAttempts(lines, key, c.plan, now, 3600, utc), static_cast<int>(c.forms.size()))
        << lines;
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
