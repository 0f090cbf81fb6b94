// The kinds of finding of --check-config and the manual pages: rv.cfg(5) lists every kind with
// the level the program gives it, and no page states a level anywhere else, so the two cannot
// drift apart (a sixth AREACODE was once an "error finding" on the page and a warning here).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <tuple>

#include "driver/check_config.h"

namespace rv {
namespace {

Text Page(const char* name) {
  std::ifstream in(Text(RINGVETT_SOURCE_DIR) + "/doc/" + name, std::ios::binary);
  return Text{std::istreambuf_iterator<char>(in), {}};
}

// roff's escapes as the reader sees them: \- a hyphen, \e a backslash.
Text Unescaped(Text text) {
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  return std::regex_replace(text, std::regex(R"(\\e)"), "\\");
}

using Kind = std::tuple<Text, Text, Text>;  // subject, level, summary

// The section CHECKS of rv.cfg(5): items of ".TP", a ".B SUBJECT" (".I" for "any line" and
// "any keyword"), then lines "LEVEL: SUMMARY" parted by ".br".
TEST(CheckRulesTest, TheManualListsEveryKindOfFindingAtTheProgramsLevel) {
  const Text page = Page("rv.cfg.5.in");
  ASSERT_FALSE(page.empty());
  const size_t start = page.find("\n.SH CHECKS\n");
  ASSERT_NE(start, Text::npos) << "no CHECKS section";
  const size_t end = page.find("\n.SH ", start + 1);
  const Text section = page.substr(start, end - start);
  std::set<Kind> documented;
  size_t at = section.find("\n.TP\n");
  ASSERT_NE(at, Text::npos);
  while (at != Text::npos) {
    const size_t next = section.find("\n.TP\n", at + 1);
    const Text item = section.substr(at + 5, next == Text::npos ? Text::npos : next - at - 5);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(item, m, std::regex(R"(^\.[BI] ([^\n]+)\n)"))) << item;
    const Text subject = m[1];
    const Text body = m.suffix();
    const std::regex one_line("[^\n]+");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), one_line);
         it != std::sregex_iterator(); ++it) {
      const Text line = it->str();
      if (line == ".br") continue;
      std::smatch f;
      ASSERT_TRUE(std::regex_match(line, f, std::regex(R"((error|warning|note): (.+))")))
          << subject << ": a line that is no finding: " << line;
      EXPECT_TRUE(documented.insert({subject, f[1], Unescaped(f[2])}).second) << line;
    }
    at = next;
  }
  std::set<Kind> made;
  for (const CheckRule& rule : CheckRules()) {
    EXPECT_TRUE(
        made.insert({Text(rule.subject), SeverityName(rule.severity), Text(rule.summary)}).second)
        << rule.subject << ": " << rule.summary;
  }
  for (const Kind& k : made) {
    EXPECT_TRUE(documented.count(k)) << "not in rv.cfg(5) CHECKS: " << std::get<0>(k) << ": "
                                     << std::get<1>(k) << ": " << std::get<2>(k);
  }
  for (const Kind& k : documented) {
    EXPECT_TRUE(made.count(k)) << "in rv.cfg(5) CHECKS, but not made so by the check: "
                               << std::get<0>(k) << ": " << std::get<1>(k) << ": "
                               << std::get<2>(k);
  }
}

// The words of a piece of a page as they read: macros and font escapes gone, lines joined.
Text Prose(const Text& roff) {
  Text text = std::regex_replace(roff, std::regex(R"((^|\n)\.[A-Za-z]+ ?)"), " ");
  text = Unescaped(std::regex_replace(text, std::regex(R"(\\f[BIRP])"), ""));
  return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

// Outside that list neither page says what level a finding has: no sentence that names the
// check, nor any of ringvett(1)'s item on it, says "error" or "warning", unless it gives the
// exit statuses or the form of a finding.
TEST(CheckRulesTest, NoPageStatesALevelOutsideTheList) {
  for (const char* name : {"rv.cfg.5.in", "ringvett.1"}) {
    Text page = Page(name);
    ASSERT_FALSE(page.empty()) << name;
    const size_t start = page.find("\n.SH CHECKS\n");
    if (start != Text::npos) page.erase(start, page.find("\n.SH ", start + 1) - start);
    Text item;  // the option's own item, every sentence of which is about the check
    const size_t option = page.find("\n.BR \\-\\-check\\-config ");
    if (option != Text::npos) {
      item = Prose(page.substr(option, page.find("\n.TP", option + 1) - option));
    }
    const std::regex sentence(R"([^.;]+[.;])");
    const std::regex level(R"(\b(errors?|warnings?|warns|notes?)\b)");
    for (const auto& [text, all] : {std::pair<Text, bool>{Prose(page), false}, {item, true}}) {
      for (auto it = std::sregex_iterator(text.begin(), text.end(), sentence);
           it != std::sregex_iterator(); ++it) {
        const Text s = it->str();
        if (!all && s.find("check-config") == Text::npos) continue;
        if (std::regex_search(s, std::regex(R"(^\s*Exit status|error\|warning\|note)"))) continue;
        EXPECT_FALSE(std::regex_search(s, level)) << name << ": " << s;
      }
    }
  }
}

}  // namespace
}  // namespace rv
