// The board's numbering plan: the one object that the key, the record's form, the long-distance
// verdict, the dial and the text path ask about a telephone number. Three sets of rules:
//   - without NUMBERREGION, the digit rules: a leading 1 before a North American number, a
//     seven-digit number of the board's own area code, the "1-" question, AREACODE entries
//     stripped from the dial;
//   - with a NUMBERREGION of the North American plan (country code 1, as the number library
//     says), the same rules, the key being the library's E.164 form;
//   - with any other NUMBERREGION, the library's plan of that region: the key is the E.164 form
//     of the number as written there (trunk prefix, "+", the region's international prefix),
//     the verdict on long distance comes from the number and the AREACODE entries (written with
//     the trunk prefix, as the region's callers dial them), and the number is dialled in its
//     national form, or abroad as the region dials abroad.
// Everything here is a pure function of the settings and the number: nothing is stored.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "door/number_classifier.h"
#include "util/text.h"

namespace rv {
struct Settings;

// The digits of a number, every other character dropped.
Text DigitsOf(const Text& number);
// A number (or a bad-number line) the door may put into a dial command: only digits, blanks, "-",
// "(", ")" and ".", and at least one digit. Anything else could reach the modem as a command (";"
// back to command mode, "!" hook flash, "*" and "#" feature codes).
bool DialableNumber(const Text& number);
// True when the first character of `number` past blanks and "(" is a "+": an international form.
bool WrittenWithPlus(const Text& number);

// The cheap pre-test of a search by key (NumberPlan::RunOf), told without the number library:
// a run of the key's last digits that the digits of every number keying as it hold unbroken.
// A number whose digits lack the run cannot key as the key, and needs no key of its own.
class KeyRun {
 public:
  KeyRun() = default;  // holds nothing: every number may key as the key
  explicit KeyRun(Text run) : run_(std::move(run)) {}
  // `digits`: a number's digits (a "+" in front does no harm).
  bool MayKeyAs(std::string_view digits) const {
    return digits.find(run_) != std::string_view::npos;
  }
  const Text& run() const { return run_; }

 private:
  Text run_;
};

struct NumberPlan {
  enum class PlanRules { kDigits, kNorthAmerican, kRegion };
  // The long-distance verdict on a number: the caller is asked ("1-"), or the number says.
  enum class Distance {
    kAsk,
    kLocal,      // the board's own country, an area code among the AREACODE entries
    kOtherArea,  // the board's own country, an area code that none of them names
    kNoArea,     // the board's own country, no area code: a mobile, a non-geographic number
    kAbroad,     // another country
    kUnread,     // the library cannot read it as a number
  };
  struct DistanceVerdict {
    Distance Kind = Distance::kAsk;
    Text AreaCode;  // kLocal, kOtherArea: the number's area code with the trunk prefix
  };

  NumberPlan() = default;
  explicit NumberPlan(Text area_code, NumberClassifier* numbers = nullptr, Text region = {});

  // The digits of AREACODE entry 1, the board's own area code; empty when none is set. A
  // seven-digit number is reached with it (the digit rules).
  Text AreaCode;
  // With NUMBERREGION: the library and its region, and the region's country calling code.
  NumberClassifier* Numbers = nullptr;
  Text Region;
  int CountryCode = 0;
  PlanRules Rules = PlanRules::kDigits;
  // The AREACODE entries as written, and YOURCODELD: what the digit rules strip from a dial;
  // under a region's plan, the areas whose numbers are local.
  std::array<Text, 5> AreaCodes{};
  int AreaCodeCount = 0;
  bool StripAreaCode = true;

  // The key of `number` (any punctuation): empty for a number without digits.
  // The digit rules: a leading 1 before a North American number of ten digits is dropped, a
  // seven-digit number gets the area code in front, and digits past the ten of a North
  // American number (one that begins with 2 to 9) are dropped, since the exchange ignores them:
  // 555-0101, 217-555-0101, 1-217-555-0101 and "217-555-0101 1" are one number (area code 217).
  // A North American region: the same completion, then the library's E.164 form (past digits
  // dropped as well); a number written with "+" is read by the library as it stands.
  // Another region: the library's E.164 form of the number as written there, past digits
  // dropped. A number the library cannot read is keyed by its digits.
  Text Key(const Text& number) const;
  // The run of `key`'s digits (a key of this plan) that every number keying as it holds among
  // its digits: asked once for a search, so that each candidate's own key (the library's work)
  // is asked only for those that hold it.
  KeyRun RunOf(const Text& key) const;
  // False when the key cannot read `number` as a number: no digits; with a region, the library
  // reads no number, or one of no possible length (a record cut short by an older door).
  bool KeyReadsNumber(const Text& number) const;
  // The number's digits as the library is to read them: with a region, "+" kept in front of a
  // number written with it. Without one, its digits.
  Text Written(const Text& number) const;
  // The form a record keeps, at most 12 characters, always keying as `number`: its digits (as
  // Written) when their first 12 key the same; else, for a number of the board's own country,
  // its national number (the 10 digits of a North American one; elsewhere with the trunk
  // prefix), for another country's its E.164 form with the "+". Empty when no form fits.
  Text KeptForm(const Text& number) const;
  // A number the menu and the edit dialogue may take: DialableNumber, and with a region also
  // one written with a "+" in front.
  bool Dialable(const Text& number) const;
  // The refusal of a leading 1 (the door adds the 1 itself): the digit rules' only, and never
  // for a number written with "+".
  bool RefusesLeadingOne(const Text& number) const;
  // kAsk under the digit rules (a North American number); the number's own verdict otherwise.
  DistanceVerdict LongDistanceOf(const Text& number) const;
  // The number as the modem dials it, after DIALPREFIX. The digit rules: punctuation removed
  // (digits and blanks kept), the area code dropped as AREACODE and YOURCODELD say, "1" in front
  // for answer "Y". A region's plan: the national form's digits for a number of the country,
  // the out-of-country form's for another, its digits for one the library cannot read.
  Text Dial(const Text& number, char long_distance_answer) const;
  // `entry` (an AREACODE value) judged by the region's plan; `read` as NumberClassifier's.
  AreaCodeVerdict JudgeAreaCode(const Text& entry, Text& read) const;

 private:
  // The library's reading of a number under a plan with a library: its forms, all empty when
  // it cannot be read.
  NumberReading Read(const Text& number) const;
  bool OwnCountry(const NumberReading& reading) const;
  // The digit rules' completion: a leading 1 before a North American number dropped, a
  // seven-digit number given the area code.
  Text Completed(const Text& number) const;
  Text DigitRulesKey(const Text& number, bool& read) const;
  Text KeyOf(const Text& number, bool& read) const;
  Text DigitRulesDial(const Text& number, char long_distance_answer) const;
};

NumberPlan PlanOf(const Settings& settings, NumberClassifier* numbers);
}  // namespace rv
