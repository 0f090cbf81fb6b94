/*
 * Reduces a telephone number to a comparison key: PlanOf collects the area code and, with a region
 * set, the classifier, which Key consults after its own prefix and area-code steps.
 */
#include "door/number_key.h"

#include "door/settings.h"

namespace rv {

namespace {

Text Digits(const Text& number) {
  Text digits;
  for (char ch : number) {
    if (ch >= '0' && ch <= '9') digits.push_back(ch);
  }
  return digits;
}

bool NorthAmericanStart(char ch) {
  return ch >= '2' && ch <= '9';
}

}  // namespace

Text NumberPlan::Key(const Text& number) const {
  Text digits = Digits(number);
  if (digits.empty()) return {};
  if (digits.size() >= 11 && digits[0] == '1' && NorthAmericanStart(digits[1])) digits.erase(0, 1);
  if (digits.size() == 7 && !AreaCode.empty()) digits = AreaCode + digits;
  if (Numbers != nullptr && !Region.empty()) {
    const Text e164 = Numbers->E164(digits, Region);
    if (!e164.empty()) return e164;
    // Starts again from the input, so 555-0101 gives 5550101 here, without the area code added
    // above.
    return Digits(number);
  }
  if (digits.size() > 10 && NorthAmericanStart(digits[0])) digits.resize(10);
  return digits;
}

NumberPlan PlanOf(const Settings& s, NumberClassifier* numbers) {
  NumberPlan plan;
  if (s.AreaCodeCount >= 1) plan.AreaCode = Digits(s.AreaCodes[0]);
  if (s.NumberRegion && numbers != nullptr) {
    // Borrowed pointer: the classifier must outlive the plan.
    plan.Numbers = numbers;
    plan.Region = *s.NumberRegion;
  }
  return plan;
}

}  // namespace rv
