/*
 * Checks two tests applied to phone numbers from callers: whether the very first character is a 1,
 * and whether a string holds at least one digit and otherwise nothing but blanks and the
 * punctuation - ( ) and full stop.
 */
#include "validate/choose.h"

#include "files/phone_db.h"

#include <gtest/gtest.h>

namespace rv {
namespace {

TEST(ChooseTest, StartsWithOne) {
  EXPECT_TRUE(StartsWithOne("1"));
  EXPECT_TRUE(StartsWithOne("1-900-555-1234"));
  EXPECT_FALSE(StartsWithOne(""));
  // A leading blank or bracket hides the 1 here, so a caller of this function has to get past them
  // first.
  EXPECT_FALSE(StartsWithOne(" 1900"));
  EXPECT_FALSE(StartsWithOne("(1900)"));
  EXPECT_FALSE(StartsWithOne("212"));
}

TEST(ChooseTest, DialableNumberAllowsOnlyDigitsBlanksAndPunctuation) {
  struct Case {
    const char* number;
    bool dialable;
  } cases[] = {
      {"212-555-0147", true},
      {"(212) 555-0147", true},
      {"212.555.0147", true},
      {"5550147", true},
      {" 5 ", true},
      {"555;ATH", false},
      {"555!", false},
      {"555W1", false},
      {"555@", false},
      {"555,1", false},
      {"S=1", false},
      {"*72 555", false},
      {"#31#555", false},
      {"555\r", false},
      {"", false},
      {"- ( ) .", false},
      {"555\x82", false},
      {"555+1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(DialableNumber(c.number), c.dialable) << c.number;
}

}  // namespace
}  // namespace rv
