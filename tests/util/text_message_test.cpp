// The characters a text message may carry, and the one-time code: drawn without bias from the
// random source, compared in a time that tells nothing.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <stdexcept>

#include "util/gsm_alphabet.h"
#include "util/one_time_code.h"

namespace rv {
namespace {

TEST(GsmAlphabet, PrintableAsciiIsSentAsItsOwnCodeOrItsGsmOneOrNotAtAll) {
  std::string same, moved, refused;
  for (int c = 0x20; c < 0x7F; ++c) {
    const std::optional<uint8_t> code = GsmCode(static_cast<char>(c));
    if (!code) {
      refused.push_back(static_cast<char>(c));
    } else if (*code == c) {
      same.push_back(static_cast<char>(c));
    } else {
      moved.push_back(static_cast<char>(c));
    }
  }
  EXPECT_EQ(refused, "[\\]^`{|}~");  // the extension table, and the backquote
  EXPECT_EQ(moved, "$@_");
  EXPECT_EQ(GsmCode('@'), 0x00);
  EXPECT_EQ(GsmCode('$'), 0x02);
  EXPECT_EQ(GsmCode('_'), 0x11);
  for (const char c : {'\0', '\t', '\r', '\n', '\x1A', '\x1B', '\x7F', '\x80', '\xE9'}) {
    EXPECT_FALSE(GsmCode(c)) << int{static_cast<uint8_t>(c)};
  }
}

TEST(GsmAlphabet, ATextIsEncodedOnlyWhenOneMessageCanCarryItAll) {
  const Text kCarries =
      ", which a text message cannot carry (it takes letters, digits, the blank and "
      "!\"#$%&'()*+,-./:;<=>?@_)";
  EXPECT_EQ(GsmEncode("Board_1: code 123456 @ $5"), Text("Board\x11"
                                                         "1: code 123456 \0 \x02"
                                                         "5",
                                                         25));
  EXPECT_EQ(GsmTextProblem("Board_1: code 123456"), "");
  EXPECT_EQ(GsmEncode(Text(160, 'a')), Text(160, 'a'));
  struct Case {
    Text text, problem;
  } cases[] = {
      {Text(161, 'a'), "it is 161 characters long, more than the 160 of one text message"},
      {"a`b", "it holds \"`\" (60h, in no table of the GSM alphabet)" + kCarries},
      {"[x", "it holds \"[\" (5Bh, only in its extension table)" + kCarries},
      // Every character that cannot go, each once, in their order; UTF-8 as its characters.
      {"[x] f\xC3\xBCr {x} \xE2\x80\x94 caf\xC3\xA9 [",
       "it holds \"[\" (5Bh, only in its extension table), \"]\" (5Dh, only in its extension "
       "table), \"\xC3\xBC\" (U+00FC), \"{\" (7Bh, only in its extension table), \"}\" (7Dh, "
       "only in its extension table), \"\xE2\x80\x94\" (U+2014) and \"\xC3\xA9\" (U+00E9)" +
           kCarries},
      // Bytes that are no UTF-8 (a Latin-1 e-acute, a lone lead byte, an overlong form), a
      // control, and marks that would turn the text around are named by their numbers.
      {"caf\xE9", "it holds the byte E9h" + kCarries},
      {"a\x1A\xC3", "it holds the byte 1Ah and the byte C3h" + kCarries},
      {"\xC0\xAF", "it holds the byte C0h and the byte AFh" + kCarries},
      {"x\xE2\x80\xAE\xC2\x85", "it holds U+202E and U+0085" + kCarries},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GsmTextProblem(c.text), c.problem) << c.text;
    EXPECT_FALSE(GsmEncode(c.text)) << c.text;
  }
}

// A source that hands out the given bytes in turn.
RandomSource Bytes(std::vector<uint8_t> bytes) {
  return [bytes = std::move(bytes), at = size_t{0}](uint8_t* out, size_t n) mutable {
    for (size_t i = 0; i < n; ++i) out[i] = bytes[at++ % bytes.size()];
  };
}

TEST(OneTimeCode, SixDigitsFromBytesBelow250EachAsLikelyAsAnother) {
  EXPECT_EQ(DrawCode(Bytes({3, 250, 14, 255, 249, 0, 10, 99})), "349009");
  // Every byte value once: 0 to 249 give each digit 25 times, 250 to 255 are thrown away.
  std::map<char, int> seen;
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  RandomSource source = Bytes(all);
  for (int draw = 0; draw < 250; ++draw) {
    for (const char d : DrawCode(source)) ++seen[d];
  }
  ASSERT_EQ(seen.size(), 10u);
  for (const auto& [digit, n] : seen) EXPECT_EQ(n, 150) << digit;  // 1500 digits in all
  EXPECT_THROW(DrawCode(Bytes({250, 251, 255})), std::runtime_error);
}

TEST(OneTimeCode, ComparesWholeTexts) {
  EXPECT_TRUE(ConstantTimeEqual("804172", "804172"));
  EXPECT_TRUE(ConstantTimeEqual("", ""));
  for (const char* other : {"804171", "004172", "80417", "8041720", "", "804172\r"}) {
    EXPECT_FALSE(ConstantTimeEqual("804172", other)) << other;
    EXPECT_FALSE(ConstantTimeEqual(other, "804172")) << other;
  }
  // A NUL inside does not end the text.
  const char with_nul[] = {'8', '0', '\0', '1', '7', '2'};
  EXPECT_FALSE(ConstantTimeEqual(std::string_view(with_nul, sizeof with_nul), "80"));
}

// What the modem says may repeat the message: every occurrence of the code goes, and so does a
// beginning of it where a line was cut.
TEST(OneTimeCode, MaskedWhereverItStands) {
  struct Case {
    Text text;
    bool cut;
    Text masked;
  } cases[] = {
      {"+CMS ERROR: 500 The Board: your code is 488836", false,
       "+CMS ERROR: 500 The Board: your code is ******"},
      {"488836488836 and 4888366", false, "************ and ******6"},
      {"+CMGS: 48883", false, "+CMGS: 48883"},  // not the code, and the line was whole
      {"your code is 4888", true, "your code is ******"},
      {"your code is 4", true, "your code is ******"},
      {"your code is 488836", true, "your code is ******"},
      {"code 88", true, "code 88"},  // no beginning of it
      {"", true, ""},
  };
  for (const Case& c : cases) {
    Text text = c.text;
    MaskCode(text, "488836", c.cut);
    EXPECT_EQ(text, c.masked) << c.text;
  }
  Text untouched = "488836";
  MaskCode(untouched, "", true);
  EXPECT_EQ(untouched, "488836");
}

// A wiped text leaves no byte of itself in its buffer, also past the part in use (a text that
// shrank), whether the buffer is its own (a short text) or on the heap.
TEST(OneTimeCode, AWipedTextLeavesNothingInItsBuffer) {
  for (const size_t length : {size_t{6}, size_t{40}, size_t{300}}) {
    Text secret(length, '7');
    secret.resize(length / 2);
    const char* buffer = secret.data();
    const size_t capacity = secret.capacity();
    Wipe(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), buffer);  // the same buffer, still the text's own
    EXPECT_EQ(std::string_view(buffer, capacity), std::string(capacity, '\0')) << length;
  }
  Text scoped = "your code is 488836, good for 15 minutes";
  const char* buffer = scoped.data();
  const size_t capacity = scoped.capacity();
  { const WipeOnExit wipe(scoped); }
  EXPECT_EQ(std::string_view(buffer, capacity), std::string(capacity, '\0'));
}

}  // namespace
}  // namespace rv
