/*
 * Checks the helpers that change a Text in place, several of them returning the length that is
 * left, and the character classes that FirstOfClass searches by.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace rv {
namespace {

TEST(TextTest, UpperAndLowerCaseTouchOnlyAsciiLetters) {
  Text t = "abc-xyz\x82";
  UpperCase(t);
  EXPECT_EQ(t, "ABC-XYZ\x82");
  LowerCase(t);
  EXPECT_EQ(t, "abc-xyz\x82");
}

TEST(TextTest, DeleteChar) {
  struct Case {
    Text in, one, out;
  } cases[] = {
      {"1-2-3", "-", "123"},        {"---", "-", ""},    {"", "-", ""}, {"abc", "-", "abc"},
      {"=C:\\DOS", "=", "C:\\DOS"}, {"a--b", "-", "ab"},
  };
  for (auto& c : cases) {
    Text t = c.in;
    EXPECT_EQ(DeleteChar(t, c.one), c.out.size()) << c.in;
    EXPECT_EQ(t, c.out) << c.in;
  }
}

TEST(TextTest, TrimText) {
  Text t = "  abc \t";
  // The second argument chooses the ends to trim: 3 trims both and 0 neither, which leaves all 7
  // characters.
  EXPECT_EQ(TrimText(t, 3), 3);
  EXPECT_EQ(t, "abc");
  t = "  abc \t";
  EXPECT_EQ(TrimText(t, 0), 7);
  t = " \t ";
  EXPECT_EQ(TrimText(t, 3), 0);
  t = "\x7f x \xff";
  EXPECT_EQ(TrimText(t, 3), 5);  // 127 and above always stay
}

TEST(TextTest, DeleteCharRange) {
  Text t = "a1b2";
  EXPECT_EQ(DeleteCharRange(t, 48, 57), 2);
  EXPECT_EQ(t, "ab");
  t = "a1b2";
  // Bounds given in reverse order match nothing, so all 4 characters stay.
  EXPECT_EQ(DeleteCharRange(t, 57, 48), 4);
}

TEST(TextTest, FirstOfClass) {
  // Positions count from 1, which leaves 0 to mean that nothing was found: the blank after the
  // nine letters is at 10.
  EXPECT_EQ(FirstOfClass("SYSOPNAME John", kClassBlank), 10);
  EXPECT_EQ(FirstOfClass("PORT", kClassBlank), 0);
  EXPECT_EQ(FirstOfClass("Ab1", kClassDigit), 3);
  EXPECT_EQ(FirstOfClass("12", kClassLetter), 0);
  EXPECT_EQ(FirstOfClass("", 0xFF), 0);
  EXPECT_EQ(FirstOfClass("abc", 0), 0);
  EXPECT_EQ(ClassOf(127), kClassControl);
  EXPECT_EQ(ClassOf(200), kClassHigh);
  EXPECT_EQ(ClassOf('~'), kClassOther);
}

}  // namespace
}  // namespace rv
