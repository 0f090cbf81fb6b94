// The one key by which the door compares telephone numbers (the duplicate check, the bad-number
// file, the dial limit, ringvett-db): the digits of the number as the board would reach it.
// Computed whenever it is needed, never stored: records and files keep what they hold.
#pragma once

#include <utility>
#include "door/number_classifier.h"

#include "util/text.h"

namespace rv {
struct Settings;

struct NumberPlan {
  NumberPlan() = default;
  explicit NumberPlan(Text area_code, NumberClassifier* numbers = nullptr, Text region = {})
      : AreaCode(std::move(area_code)), Numbers(numbers), Region(std::move(region)) {}

  // The digits of AREACODE entry 1, the board's own area code; empty when none is set. A
  // seven-digit number is reached with it.
  Text AreaCode;
  // With NUMBERREGION: the library and its region, and the key is the number in E.164 form.
  NumberClassifier* Numbers = nullptr;
  Text Region;

  // The key of `number` (any punctuation): empty for a number without digits.
  // Without a region: a leading 1 before a North American number of ten digits is dropped, a
  // seven-digit number gets the area code in front, and digits past the ten of a North
  // American number (one that begins with 2 to 9) are dropped, since the exchange ignores them:
  // 555-0101, 217-555-0101, 1-217-555-0101 and "217-555-0101 1" are one number (area code 217).
  // With a region: the same seven-digit completion, then the library's E.164 form, past digits
  // dropped as well; a number the library cannot read is keyed by its digits.
  Text Key(const Text& number) const;
};

NumberPlan PlanOf(const Settings& settings, NumberClassifier* numbers);
}  // namespace rv
