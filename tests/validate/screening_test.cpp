/*
 * Tables of inputs and expected results pin down two screening rules: which digits are dialled for
 * a caller's number, and at what hours a long-distance call is refused. The first rule depends on
 * the board's area codes, the strip setting and a Y or N answer, so the tests build a Settings for
 * each combination. Both functions are called directly, with no door or modem simulated.
 */
#include "validate/screening.h"

#include <gtest/gtest.h>

#include "door/settings.h"

namespace rv {
namespace {

// The list's order matters: its first code lands in slot 0, the board's own, and the rest are
// later entries.
Settings AreaCodes(std::initializer_list<const char*> codes, bool strip = true) {
  Settings s;
  for (const char* c : codes) s.AreaCodes[s.AreaCodeCount++] = c;
  s.StripAreaCode = strip;
  return s;
}

TEST(BuildDialNumberTest, AreaCodeTable) {
  // 212 is the board's own code, 718 a later entry, 415 none of them.
  struct Case {
    const char* number;
    bool strip;
    char answer;
    const char* dial;
  } cases[] = {
      // own code
      {"212-555-0147", true, 'N', "5550147"},
      {"212-555-0147", true, 'Y', "15550147"},
      {"212-555-0147", false, 'N', "5550147"},
      {"212-555-0147", false, 'Y', "12125550147"},
      // a later code
      {"718-555-0147", true, 'N', "5550147"},
      {"718-555-0147", true, 'Y', "17185550147"},
      {"718-555-0147", false, 'N', "7185550147"},
      {"718-555-0147", false, 'Y', "17185550147"},
      // any other code
      {"415-555-0147", true, 'N', "4155550147"},
      {"415-555-0147", false, 'N', "4155550147"},
      {"415-555-0147", true, 'Y', "14155550147"},
      {"415-555-0147", false, 'Y', "14155550147"},
      // seven digits are never shortened
      {"555-0147", true, 'N', "5550147"},
      {"555-0147", true, 'Y', "15550147"},
      // the blank after the parenthesis stays: 11 characters, the code still leads
      {"(212) 555-0147", true, 'N', "5550147"},
      {"(718) 555-0147", false, 'Y', "1718 5550147"},
      // dots are punctuation like dashes
      {"212.555.0147", true, 'N', "5550147"},
      {"415.555.0147", true, 'N', "4155550147"},
  };
  for (const Case& c : cases) {
    // Y puts a 1 in front of whatever is left. With strip on, 212-555-0147 loses its code first
    // and becomes 15550147; with strip off it keeps the code and becomes 12125550147.
    const Settings s = AreaCodes({"212", "718"}, c.strip);
    EXPECT_EQ(ReworkDialNumber(c.number, c.answer, s), c.dial)
        << c.number << " strip " << c.strip << " answer " << c.answer;
  }
}

TEST(BuildDialNumberTest, LaterCodesOnlyCountWithMoreThanOneEntry) {
  EXPECT_EQ(ReworkDialNumber("7185550147", 'N', AreaCodes({"212"})), "7185550147");
  EXPECT_EQ(ReworkDialNumber("7185550147", 'N', AreaCodes({})), "7185550147");
  // The fifth entry is tried too.
  EXPECT_EQ(ReworkDialNumber("9175550147", 'N', AreaCodes({"212", "1", "2", "3", "917"})),
            "5550147");
}

TEST(BuildDialNumberTest, OnlyDigitsAndBlanksReachTheDialCommand) {
  const Settings s = AreaCodes({"212"});
  EXPECT_EQ(ReworkDialNumber("555;ATH", 'N', s), "555");
  // Letters, commas and signs go, the digits 5, 5, 5 and 1 stay, and Y adds the leading 1.
  EXPECT_EQ(ReworkDialNumber("555!W@,*#S=1", 'Y', s), "15551");
}

TEST(LongDistanceWindowTest, RefusedOnlyStrictlyBetweenStopAndStart) {
  struct Case {
    int time, start, stop;
    bool refused;
  } cases[] = {
      {1200, 2300, 700, true},
      {2300, 2300, 700, false},
      {2330, 2300, 700, false},
      {659, 2300, 700, false},
      {700, 2300, 700, false},
      {701, 2300, 700, true},
      {2259, 2300, 700, true},
      {0, 2300, 700, false},
      // start before stop: the condition can never hold
      {1200, 900, 1700, false},
      {300, 900, 1700, false},
      {2000, 900, 1700, false},
  };
  // Times are hours and minutes as one integer. With start 2300 and stop 700 the refused ones run
  // from 701 to 2259, so both limits themselves are allowed.
  for (const Case& c : cases) {
    EXPECT_EQ(OutsideLongDistanceWindow(c.time, c.start, c.stop), c.refused)
        << c.time << " in " << c.start << "-" << c.stop;
  }
}

}  // namespace
}  // namespace rv
