#include "door/number_key.h"

#include <algorithm>

#include "door/settings.h"

namespace rv {

namespace {

// A record's phone field.
constexpr size_t kKeptWidth = 12;

bool NorthAmericanStart(char ch) {
  return ch >= '2' && ch <= '9';
}

bool LeadingCode(const Text& number, const Text& code) {
  return number.compare(0, 3, code) == 0;
}

void UseLibrary(NumberPlan& plan, NumberClassifier* numbers, Text region) {
  if (numbers == nullptr || region.empty()) return;
  plan.Numbers = numbers;
  plan.Region = std::move(region);
  plan.CountryCode = numbers->CountryCodeOf(plan.Region);
  // A library that cannot say leaves the door to the rules it has always had.
  plan.Rules = plan.CountryCode == 0 || plan.CountryCode == 1
                   ? NumberPlan::PlanRules::kNorthAmerican
                   : NumberPlan::PlanRules::kRegion;
}

}  // namespace

Text DigitsOf(const Text& number) {
  Text digits;
  for (char ch : number) {
    if (ch >= '0' && ch <= '9') digits.push_back(ch);
  }
  return digits;
}

bool DialableNumber(const Text& number) {
  bool digit = false;
  for (char ch : number) {
    if (ch >= '0' && ch <= '9') {
      digit = true;
    } else if (ch != ' ' && ch != '-' && ch != '(' && ch != ')' && ch != '.') {
      return false;
    }
  }
  return digit;
}

bool WrittenWithPlus(const Text& number) {
  const size_t first = number.find_first_not_of(" (");
  return first != Text::npos && number[first] == '+';
}

NumberPlan::NumberPlan(Text area_code, NumberClassifier* numbers, Text region)
    : AreaCode(std::move(area_code)) {
  if (!AreaCode.empty()) {
    AreaCodes[0] = AreaCode;
    AreaCodeCount = 1;
  }
  UseLibrary(*this, numbers, std::move(region));
}

Text NumberPlan::Written(const Text& number) const {
  if (Numbers != nullptr && WrittenWithPlus(number)) return "+" + DigitsOf(number);
  return DigitsOf(number);
}

Text NumberPlan::Completed(const Text& number) const {
  Text digits = DigitsOf(number);
  if (digits.size() >= 11 && digits[0] == '1' && NorthAmericanStart(digits[1])) digits.erase(0, 1);
  if (digits.size() == 7 && !AreaCode.empty()) digits = AreaCode + digits;
  return digits;
}

Text NumberPlan::DigitRulesKey(const Text& number, bool& read) const {
  Text digits = Completed(number);
  if (Numbers != nullptr) {
    const Text e164 = Numbers->E164(digits, Region);
    read = !e164.empty();
    return read ? e164 : DigitsOf(number);
  }
  read = true;
  if (digits.size() > 10 && NorthAmericanStart(digits[0])) digits.resize(10);
  return digits;
}

Text NumberPlan::KeyOf(const Text& number, bool& read) const {
  read = false;
  const Text digits = DigitsOf(number);
  if (digits.empty()) return {};
  if (Numbers != nullptr && (Rules == PlanRules::kRegion || WrittenWithPlus(number))) {
    const Text e164 = Numbers->E164(Written(number), Region);
    read = !e164.empty();
    return read ? e164 : digits;
  }
  return DigitRulesKey(number, read);
}

Text NumberPlan::Key(const Text& number) const {
  bool read = false;
  return KeyOf(number, read);
}

KeyRun NumberPlan::RunOf(const Text& key) const {
  // A key of digits is the digit rules' (the number's own digits but for a leading 1 dropped or
  // digits past the ten, or a seven-digit number behind the area code), or the digits of a
  // number the library cannot read, which only those digits key as: its last seven digits stand
  // among the digits of every number that keys as it.
  if (key.empty() || key[0] != '+')
    return KeyRun(key.substr(key.size() - std::min<size_t>(7, key.size())));
  // An E.164 key: the library keeps the last digits of a number as they are written, though it
  // drops digits past a whole number and puts digits in front of some short ones (Norfolk
  // Island's 3, San Marino's 0549, the area code of Guernsey, Jersey or the Isle of Man on a
  // board there). So the last five digits of the national number stand unbroken among the
  // digits of every way of writing it, in every region of the library (the last six or seven
  // do not, for those short numbers). A country code has at most three digits: the last five of
  // the key, or all but three of a shorter one, lie within the national number.
  const size_t digits = key.size() - 1;
  return KeyRun(key.substr(key.size() - (digits > 3 ? std::min<size_t>(5, digits - 3) : 0)));
}

bool NumberPlan::KeyReadsNumber(const Text& number) const {
  bool read = false;
  const Text key = KeyOf(number, read);
  if (key.empty()) return false;
  if (Numbers == nullptr) return true;
  return read && Numbers->Classify(key, Region) != NumberClass::kImpossible;
}

NumberReading NumberPlan::Read(const Text& number) const {
  if (Numbers == nullptr || DigitsOf(number).empty()) return {};
  if (Rules == PlanRules::kNorthAmerican && !WrittenWithPlus(number)) {
    // The digits the key hands the library: a seven-digit number completed first.
    return Numbers->Read(Completed(number), Region);
  }
  return Numbers->Read(Written(number), Region);
}

bool NumberPlan::OwnCountry(const NumberReading& reading) const {
  return reading.CountryCode == (CountryCode != 0 ? CountryCode : 1);
}

Text NumberPlan::KeptForm(const Text& number) const {
  bool read = false;
  const Text key = KeyOf(number, read);
  if (key.empty()) return {};
  const Text first = Written(number).substr(0, kKeptWidth);
  if (KeyOf(first, read) == key) return first;
  Text form;
  if (Numbers != nullptr) {
    const NumberReading reading = Read(number);
    if (!reading.E164.empty()) form = OwnCountry(reading) ? reading.National : reading.E164;
  } else {
    form = key;  // digits: those of a North American number its ten
  }
  if (!form.empty() && form.size() <= kKeptWidth && KeyOf(form, read) == key) return form;
  return {};
}

bool NumberPlan::Dialable(const Text& number) const {
  if (Numbers != nullptr && WrittenWithPlus(number)) {
    Text rest = number;
    rest.erase(rest.find('+'), 1);
    return DialableNumber(rest);
  }
  return DialableNumber(number);
}

bool NumberPlan::RefusesLeadingOne(const Text& number) const {
  if (Rules == PlanRules::kRegion || (Numbers != nullptr && WrittenWithPlus(number))) return false;
  const Text digits = DigitsOf(number);
  return !digits.empty() && digits[0] == '1';
}

NumberPlan::DistanceVerdict NumberPlan::LongDistanceOf(const Text& number) const {
  switch (Rules) {
    case PlanRules::kDigits:
      return {};
    case PlanRules::kNorthAmerican: {
      // A number written with "+" is the only one whose country the caller has said.
      if (!WrittenWithPlus(number)) return {};
      const NumberReading reading = Read(number);
      if (reading.E164.empty() || OwnCountry(reading)) return {};
      return {Distance::kAbroad, {}};
    }
    case PlanRules::kRegion:
      break;
  }
  const NumberReading reading = Read(number);
  if (reading.E164.empty()) return {Distance::kUnread, {}};
  if (!OwnCountry(reading)) return {Distance::kAbroad, {}};
  if (reading.AreaCode.empty()) return {Distance::kNoArea, {}};
  for (int i = 0; i < AreaCodeCount && i < static_cast<int>(AreaCodes.size()); ++i) {
    if (DigitsOf(AreaCodes[i]) == reading.AreaCode) return {Distance::kLocal, reading.AreaCode};
  }
  return {Distance::kOtherArea, reading.AreaCode};
}

Text NumberPlan::DigitRulesDial(const Text& number, char long_distance_answer) const {
  // Punctuation goes; blanks stay (modems skip them). Nothing but digits and blanks may reach
  // the dial command, whatever the choice of number let through.
  Text dial;
  for (char ch : number) {
    if ((ch >= '0' && ch <= '9') || ch == ' ') dial.push_back(ch);
  }
  const bool answer_no = long_distance_answer == 'N';
  const auto last_seven = [&dial] { dial = dial.substr(dial.size() - 7); };
  const int count = std::min(AreaCodeCount, static_cast<int>(AreaCodes.size()));
  if (dial.size() >= 10) {
    if (count >= 1 && LeadingCode(dial, AreaCodes[0])) {
      if (answer_no || StripAreaCode) last_seven();
    } else {
      // Each later code is tried against the number as the earlier ones left it.
      for (int i = 1; i < count; ++i) {
        if (LeadingCode(dial, AreaCodes[i]) && answer_no && StripAreaCode) last_seven();
      }
    }
  }
  if (long_distance_answer == 'Y') dial = "1" + dial;
  return dial;
}

Text NumberPlan::Dial(const Text& number, char long_distance_answer) const {
  if (Rules == PlanRules::kDigits ||
      (Rules == PlanRules::kNorthAmerican && !WrittenWithPlus(number))) {
    return DigitRulesDial(number, long_distance_answer);
  }
  const NumberReading reading = Read(number);
  if (reading.E164.empty()) {
    return Rules == PlanRules::kRegion ? DigitsOf(number)
                                       : DigitRulesDial(number, long_distance_answer);
  }
  if (!OwnCountry(reading)) return reading.Abroad;
  // A North American number written with "+1" is dialled as its ten digits would be.
  if (Rules == PlanRules::kNorthAmerican) {
    return DigitRulesDial(reading.National, long_distance_answer);
  }
  return reading.National;
}

AreaCodeVerdict NumberPlan::JudgeAreaCode(const Text& entry, Text& read) const {
  if (Numbers == nullptr) return AreaCodeVerdict::kNoNumber;
  return Numbers->JudgeAreaCode(DigitsOf(entry), Region, read);
}

NumberPlan PlanOf(const Settings& s, NumberClassifier* numbers) {
  NumberPlan plan;
  if (s.AreaCodeCount >= 1) plan.AreaCode = DigitsOf(s.AreaCodes[0]);
  plan.AreaCodes = s.AreaCodes;
  plan.AreaCodeCount = std::clamp(s.AreaCodeCount, 0, static_cast<int>(s.AreaCodes.size()));
  plan.StripAreaCode = s.StripAreaCode;
  if (s.NumberRegion) UseLibrary(plan, numbers, *s.NumberRegion);
  return plan;
}

}  // namespace rv
