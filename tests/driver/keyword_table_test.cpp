// The door's keyword table: rows that the reader can apply, and the manual page that documents
// exactly these keywords.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "driver/config.h"

namespace rv {
namespace {

TEST(KeywordTableTest, EveryRowNamesOneKeywordAndTheMemberItsConversionFills) {
  std::set<std::string_view> seen;
  for (const ConfigKeyword& row : ConfigKeywords()) {
    SCOPED_TRACE(Text(row.keyword));
    EXPECT_TRUE(seen.insert(row.keyword).second) << "twice in the table";
    EXPECT_EQ(Upper(row.keyword), row.keyword);
    EXPECT_EQ(FindKeyword(row.keyword), &row);
    switch (row.conversion) {
      case Conversion::kText:
      case Conversion::kUpper:
      case Conversion::kModemString:
        EXPECT_NE(row.text, nullptr);
        break;
      case Conversion::kInteger:
        EXPECT_NE(row.integer, nullptr);
        break;
      case Conversion::kReal:
        EXPECT_NE(row.real, nullptr);
        break;
      case Conversion::kFlags:
        EXPECT_TRUE(row.flag_set >= 0 && row.flag_set < 4);
        break;
      case Conversion::kSpecial:
        EXPECT_NE(row.special, nullptr);
        EXPECT_NE(row.shown, nullptr);
        break;
    }
    EXPECT_EQ(row.repeat == Repeat::kCollects, row.limit > 0);
  }
  EXPECT_EQ(FindKeyword("NOSUCHKEY"), nullptr);
}

// rv.cfg(5) lists each keyword as a ".TP" item whose next line is ".B KEYWORD", in its KEYWORDS
// section; a keyword added to the table or the page alone fails here.
TEST(KeywordTableTest, ManualPageListsExactlyTheKeywordsOfTheTable) {
  const Text page_path = Text(RINGVETT_SOURCE_DIR) + "/doc/rv.cfg.5.in";
  std::ifstream in(page_path, std::ios::binary);
  if (!in) GTEST_SKIP() << "no manual page at " << page_path;
  const Text page{std::istreambuf_iterator<char>(in), {}};
  const size_t start = page.find("\n.SH KEYWORDS\n");
  ASSERT_NE(start, Text::npos) << "no KEYWORDS section";
  const size_t end = page.find("\n.SH ", start + 1);
  const Text section = page.substr(start, end == Text::npos ? Text::npos : end - start);
  std::set<Text> documented;
  const std::regex item("\n\\.TP\n\\.B ([A-Z0-9]+)\n");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), item);
       it != std::sregex_iterator(); ++it) {
    documented.insert((*it)[1]);
  }
  std::set<Text> read;
  for (const ConfigKeyword& row : ConfigKeywords()) read.insert(Text(row.keyword));
  for (const Text& k : read) EXPECT_TRUE(documented.count(k)) << k << " is not in rv.cfg(5)";
  for (const Text& k : documented) EXPECT_TRUE(read.count(k)) << k << " is not read by the door";
}

}  // namespace
}  // namespace rv
