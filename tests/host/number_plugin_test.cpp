// The number plugin over libphonenumber, loaded as the door loads it, on the numbers whose
// verdicts the door acts on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "door/number_key.h"
#include "door/settings.h"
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

std::unique_ptr<NumberClassifier> Plugin() {
  ::setenv("RINGVETT_NUMBERS_PLUGIN", RINGVETT_NUMBERS_PLUGIN_FILE, 1);
  Text error;
  std::unique_ptr<NumberClassifier> numbers = LoadNumberPlugin(error);
  ::unsetenv("RINGVETT_NUMBERS_PLUGIN");
  EXPECT_TRUE(numbers) << error;
  return numbers;
}

// The board's plan as the door makes it from its settings.
NumberPlan Plan(NumberClassifier* numbers, const char* region, std::vector<Text> area_codes) {
  Settings s;
  if (*region) s.NumberRegion = region;
  for (const Text& code : area_codes) s.AreaCodes[s.AreaCodeCount++] = code;
  return PlanOf(s, numbers);
}

// With NUMBERREGION the key is the library's E.164 form: every way of writing one line is one
// key, and numbers one digit apart stay apart. Outside North America none of its rules apply.
TEST(NumberPlugin, KeysOneLineWrittenAnyWayAsOne) {
  const std::unique_ptr<NumberClassifier> numbers = Plugin();
  ASSERT_TRUE(numbers);
  const NumberPlan us("217", numbers.get(), "US");
  const NumberPlan gb("", numbers.get(), "GB");
  const NumberPlan de("030", numbers.get(), "DE");
  const NumberPlan cn("", numbers.get(), "CN");
  EXPECT_EQ(us.Rules, NumberPlan::PlanRules::kNorthAmerican);
  EXPECT_EQ(NumberPlan("", numbers.get(), "JM").Rules, NumberPlan::PlanRules::kNorthAmerican);
  EXPECT_EQ(gb.Rules, NumberPlan::PlanRules::kRegion);
  struct Case {
    const NumberPlan& plan;
    const char* number;
    const char* key;
  } cases[] = {
      {us, "555-0101", "+12175550101"},
      {us, "217-555-0101", "+12175550101"},
      {us, "1-217-555-0101", "+12175550101"},
      {us, "+1 (217) 555-0101", "+12175550101"},
      {us, "217-555-0101 1", "+12175550101"},      // the exchange ignores the digit past the ten
      {us, "011 1 217 555 0101", "+12175550101"},  // the region's international prefix
      {us, "217-555-0102", "+12175550102"},
      {us, "312-555-0101", "+13125550101"},
      {us, "1-900-555-1234", "+19005551234"},
      {us, "+44 20 7946 0958", "+442079460958"},
      {us, "011 44 20 7946 0958", "+442079460958"},
      {gb, "020 7946 0958", "+442079460958"},
      {gb, "02079460958", "+442079460958"},
      {gb, "+44 20 7946 0958", "+442079460958"},
      {gb, "(+44) 20 7946 0958", "+442079460958"},
      {gb, "0044 20 7946 0958", "+442079460958"},
      {gb, "020 7946 0958 1", "+442079460958"},
      {gb, "020 7946 0959", "+442079460959"},
      {gb, "+1 212 555 0147", "+12125550147"},
      {gb, "00 1 212 555 0147", "+12125550147"},
      {gb, "1 212 555 0147", "+441212555014"},  // no leading 1 rule: too long a number of GB
      {de, "030 12345678", "+493012345678"},
      {de, "12345678", "+4912345678"},  // no seven- or eight-digit completion
      {de, "+49 151 12345678", "+4915112345678"},
      {de, "0049 151 12345678", "+4915112345678"},
      {cn, "139 1234 5678", "+8613912345678"},
      {us, "", ""},
      {gb, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.plan.Key(c.number), c.key) << c.number << " in " << c.plan.Region;
  }
}

// The form a record keeps: at most 12 characters, keying as the number chosen; none for a
// number that has no such form.
TEST(NumberPlugin, TheRecordKeepsAFormThatKeysAsTheNumber) {
  const std::unique_ptr<NumberClassifier> numbers = Plugin();
  ASSERT_TRUE(numbers);
  const NumberPlan digits = Plan(nullptr, "", {"217"});
  const NumberPlan us = Plan(numbers.get(), "US", {"217"});
  const NumberPlan gb = Plan(numbers.get(), "GB", {"020"});
  const NumberPlan de = Plan(numbers.get(), "DE", {"030"});
  struct Case {
    const NumberPlan& plan;
    const char* number;
    const char* kept;  // "": refused
  } cases[] = {
      // Without NUMBERREGION: the digits, the first 12 of a longer North American number.
      {digits, "(212) 555-0147", "2125550147"},
      {digits, "555-0101", "5550101"},
      {digits, "212-555-0147-99", "212555014799"},
      {digits, "1-212-555-0147 999", "121255501479"},
      {digits, "01112175550101", ""},  // all 14 digits are its key
      // North America: the digits when they key the same, else the ten digits, else E.164.
      {us, "217-555-0101", "2175550101"},
      {us, "555-0101", "5550101"},
      {us, "01112175550101", "2175550101"},
      {us, "+1 217 555 0101", "+12175550101"},
      {us, "011 33 1 23 45 67 89", "+33123456789"},
      {us, "+44 20 7946 0958", ""},  // +442079460958 is 13 characters
      // Elsewhere: the digits, else the national number with its trunk prefix, else E.164.
      {gb, "020 79460958", "02079460958"},
      {gb, "+442079460958", "02079460958"},
      {gb, "0044 20 7946 0958", "02079460958"},
      {gb, "07400 123456", "07400123456"},
      {gb, "+1 212 555 0147", "+12125550147"},
      {gb, "00 1 212 555 0147", "+12125550147"},
      {gb, "+49 30 123456", "+4930123456"},
      {gb, "+49 30 12345678", ""},
      {de, "030 12345678", "03012345678"},
      {de, "+49 30 12345678", "03012345678"},
      {de, "01512 3456789", "015123456789"},
      {de, "+49 1512 3456789", "015123456789"},
  };
  for (const Case& c : cases) {
    const Text kept = c.plan.KeptForm(c.number);
    EXPECT_EQ(kept, c.kept) << c.number << " in " << c.plan.Region;
    if (!kept.empty()) {
      EXPECT_EQ(c.plan.Key(kept), c.plan.Key(c.number)) << c.number;
    }
  }
}

// Outside North America the number decides long distance (local only in an area of AREACODE,
// written with the trunk prefix) and is dialled in the region's national form, or as the
// region dials abroad; in North America the caller is asked, as ever.
TEST(NumberPlugin, ARegionsPlanDecidesLongDistanceAndTheDial) {
  const std::unique_ptr<NumberClassifier> numbers = Plugin();
  ASSERT_TRUE(numbers);
  using D = NumberPlan::Distance;
  const NumberPlan us = Plan(numbers.get(), "US", {"217"});
  const NumberPlan gb = Plan(numbers.get(), "GB", {"020", "0161"});
  const NumberPlan de = Plan(numbers.get(), "DE", {"030"});
  const NumberPlan bare = Plan(numbers.get(), "GB", {});
  struct Case {
    const NumberPlan& plan;
    const char* number;
    D distance;
    const char* area;
    const char* dial;  // answer N, or the number's own verdict
  } cases[] = {
      {us, "217-555-0101", D::kAsk, "", "5550101"},
      {us, "+1 217 555 0101", D::kAsk, "", "5550101"},
      {us, "+44 20 7946 0958", D::kAbroad, "", "011442079460958"},
      {gb, "020 7946 0958", D::kLocal, "020", "02079460958"},
      {gb, "+44 161 496 0000", D::kLocal, "0161", "01614960000"},
      {gb, "01632 960123", D::kNoArea, "", "01632960123"},  // a range the library lacks
      {gb, "+999 123", D::kUnread, "", "999123"},
      {gb, "07400 123456", D::kNoArea, "", "07400123456"},
      {gb, "0800 123456", D::kNoArea, "", "0800123456"},
      {gb, "+1 212 555 0147", D::kAbroad, "", "0012125550147"},
      {gb, "+49 30 12345678", D::kAbroad, "", "00493012345678"},
      {bare, "020 7946 0958", D::kOtherArea, "020", "02079460958"},
      {de, "030 12345678", D::kLocal, "030", "03012345678"},
      {de, "+49 89 12345678", D::kOtherArea, "089", "08912345678"},
      {de, "01512 3456789", D::kNoArea, "", "015123456789"},
      {de, "+44 20 7946 0958", D::kAbroad, "", "00442079460958"},
  };
  for (const Case& c : cases) {
    const NumberPlan::DistanceVerdict verdict = c.plan.LongDistanceOf(c.number);
    EXPECT_EQ(verdict.Kind, c.distance) << c.number << " in " << c.plan.Region;
    EXPECT_EQ(verdict.AreaCode, c.area) << c.number;
    EXPECT_EQ(c.plan.Dial(c.number, 'N'), c.dial) << c.number;
  }
  EXPECT_EQ(us.Dial("+1 312 555 0147", 'Y'), "13125550147");
  // What the menu takes: "+" with a region; a leading 1 refused only under the digit rules.
  const NumberPlan digits = Plan(nullptr, "", {"217"});
  EXPECT_FALSE(digits.Dialable("+1 217 555 0101"));
  EXPECT_TRUE(us.Dialable("+1 217 555 0101"));
  EXPECT_TRUE(gb.Dialable("(+44) 20 7946 0958"));
  EXPECT_FALSE(gb.Dialable("+44 +20 7946 0958"));
  EXPECT_FALSE(gb.Dialable("+"));
  EXPECT_TRUE(digits.RefusesLeadingOne("1-217-555-0101"));
  EXPECT_TRUE(us.RefusesLeadingOne("1-217-555-0101"));
  EXPECT_FALSE(us.RefusesLeadingOne("+1 217 555 0101"));
  EXPECT_FALSE(gb.RefusesLeadingOne("1234 5678"));
}

// The AREACODE entries a sysop may write, and what the library reads in the others.
TEST(NumberPlugin, JudgesAreaCodesAsTheRegionWritesThem) {
  const std::unique_ptr<NumberClassifier> numbers = Plugin();
  ASSERT_TRUE(numbers);
  const NumberPlan gb = Plan(numbers.get(), "GB", {});
  const NumberPlan de = Plan(numbers.get(), "DE", {});
  struct Case {
    const NumberPlan& plan;
    const char* entry;
    AreaCodeVerdict verdict;
    const char* read;
  } cases[] = {
      {gb, "020", AreaCodeVerdict::kAreaCode, ""},
      {gb, "0161", AreaCodeVerdict::kAreaCode, ""},
      {gb, "0207", AreaCodeVerdict::kOtherAreaCode, "020"},
      {gb, "20", AreaCodeVerdict::kOtherAreaCode, "020"},  // without the trunk prefix
      {gb, "07400", AreaCodeVerdict::kNoArea, ""},
      {gb, "999", AreaCodeVerdict::kNoNumber, ""},
      {de, "030", AreaCodeVerdict::kAreaCode, ""},
      {de, "0301", AreaCodeVerdict::kOtherAreaCode, "030"},
  };
  for (const Case& c : cases) {
    Text read;
    EXPECT_EQ(c.plan.JudgeAreaCode(c.entry, read), c.verdict) << c.entry;
    EXPECT_EQ(read, c.read) << c.entry;
  }
  // What ringvett-db check names: a record the key cannot read as a number.
  const NumberPlan us = Plan(numbers.get(), "US", {});
  EXPECT_TRUE(us.KeyReadsNumber("2175550101"));
  EXPECT_FALSE(us.KeyReadsNumber("011121755501"));  // 01112175550101 cut at 12
  EXPECT_FALSE(us.KeyReadsNumber("------------"));
  EXPECT_TRUE(gb.KeyReadsNumber("02079460958"));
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

// The search passes over a record whose digits lack its key's run (NumberPlan::RunOf) without
// asking the library: it must still find every record that keys as the number. First over every
// region the library knows, and the digit rules: numbers written at random as callers write
// them (a trunk or an international prefix, "+", digits past the number, short local numbers),
// each one's key's run among its own digits. Then the ways of writing one number that a record
// can hold (12 characters), those the
// library rewrites among them (Norfolk Island's and San Marino's short local numbers, the
// area codes of Guernsey, Jersey and the Isle of Man on a board there, a number of those
// countries from North America), each found by the search as every other, and the search
// deciding every pair as the full key does.
TEST(NumberPlugin, TheSearchsPreTestPassesNoWayOfWritingTheNumber) {
  const std::unique_ptr<NumberClassifier> numbers = Plugin();
  ASSERT_TRUE(numbers);
  std::vector<Text> regions{""};
  for (char a = 'A'; a <= 'Z'; ++a) {
    for (char b = 'A'; b <= 'Z'; ++b) {
      if (numbers->KnowsRegion({a, b})) regions.push_back({a, b});
    }
  }
  ASSERT_GT(regions.size(), 200u);
  std::mt19937 random(27);
  const char* kPrefixes[] = {"", "", "", "+", "0", "00", "011", "0011", "1", "+1"};
  int keyed = 0;
  for (const Text& region : regions) {
    const NumberPlan plan = Plan(numbers.get(), region.c_str(), {"217"});
    for (int i = 0; i < 150; ++i) {
      Text number = kPrefixes[random() % std::size(kPrefixes)];
      for (int n = 1 + static_cast<int>(random() % 14); n > 0; --n) {
        number += static_cast<char>('0' + random() % 10);
      }
      const Text key = plan.Key(number);
      keyed += key[0] == '+';
      EXPECT_TRUE(plan.RunOf(key).MayKeyAs(DigitsOf(number)))
          << number << " keys as " << key << " in " << region;
    }
  }
  EXPECT_GT(keyed, 20000);  // most of them read by the library

  struct Case {
    const char* region;
    std::vector<std::vector<Text>> numbers;  // the ways of writing each number
  } cases[] = {
      {"",
       {{"555-0101", "217-555-0101", "(217)5550101", "12175550101", "2175550101 1"},
        {"555-0110", "217-555-0110"}}},
      {"US",
       {{"555-0101", "217-555-0101", "1 2175550101", "+12175550101", "2175550101 1"},
        {"+672 351234", "011672351234"},
        {"+378 912345", "011378912345"},
        {"555-0110"}}},
      {"NF", {{"51234", "351234", "+672351234", "00672351234"}, {"51243"}}},
      {"SM", {{"912345", "0549912345", "+378912345", "00378912345"}, {"912346"}}},
      {"GG", {{"712345", "01481712345", "01481 712345"}, {"712354"}}},
      {"JE", {{"712345", "01534712345"}, {"712354"}}},
      {"IM", {{"612345", "01624612345"}, {"612354"}}},
      {"GB", {{"020 79460958", "02079460958", "2079460958", "020794609581"}, {"020 79460985"}}},
      {"DE", {{"030 12345678", "03012345678", "3012345678"}, {"030 12345687"}}},
      {"IT", {{"06 12345678", "0612345678"}, {"06 12345687"}}},
      {"AU", {{"02 9876 5432", "0298765432", "+61298765432"}, {"02 9876 5423"}}},
  };
  for (const Case& c : cases) {
    const NumberPlan plan = Plan(numbers.get(), c.region, {"217"});
    std::vector<std::pair<Text, size_t>> forms;
    for (size_t n = 0; n < c.numbers.size(); ++n) {
      for (const Text& form : c.numbers[n]) forms.emplace_back(form, n);
    }
    for (const auto& [chosen, of] : forms) {
      const NumberSearch search(chosen, plan);
      for (const auto& [form, number] : forms) {
        const Text field = PhoneField(form);
        const Text digits = DigitsOf(field);
        const bool by_key =
            field == PhoneField(chosen) ||
            (!digits.empty() &&
             (plan.Key(field) == plan.Key(chosen) ||
              (digits.size() == 12 && DigitsOf(chosen).compare(0, 12, digits) == 0)));
        EXPECT_EQ(by_key, number == of) << form << " vs " << chosen << " in " << c.region;
        EXPECT_EQ(search.NamesField(field), by_key)
            << form << " vs " << chosen << " in " << c.region;
      }
    }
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
