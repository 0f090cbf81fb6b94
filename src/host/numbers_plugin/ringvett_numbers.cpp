// The number plugin: libphonenumber behind a small C interface, built as a shared object of its
// own so that the library's few MiB of metadata are loaded only by a door that asks for them
// (NUMBERREGION). host/number_plugin.cpp loads it with dlopen.
#include <phonenumbers/phonenumberutil.h>

#include <set>
#include <string>

#include "host/numbers_plugin/ringvett_numbers.h"

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

}  // namespace

extern "C" {

int ringvett_numbers_abi() {
  return RINGVETT_NUMBERS_ABI;
}

int ringvett_numbers_knows_region(const char* region) {
  std::set<std::string> regions;
  PhoneNumberUtil::GetInstance()->GetSupportedRegions(&regions);
  return regions.count(region) != 0 ? 1 : 0;
}

int ringvett_numbers_classify(const char* digits, const char* region) {
  const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  PhoneNumber number;
  if (util->Parse(digits, region, &number) != PhoneNumberUtil::NO_PARSING_ERROR) {
    return RINGVETT_NUMBER_IMPOSSIBLE;
  }
  if (!util->IsPossibleNumber(number)) return RINGVETT_NUMBER_IMPOSSIBLE;
  if (!util->IsValidNumber(number)) return RINGVETT_NUMBER_NOT_VALID;
  switch (util->GetNumberType(number)) {
    case PhoneNumberUtil::PREMIUM_RATE:
      return RINGVETT_NUMBER_PREMIUM_RATE;
    case PhoneNumberUtil::SHARED_COST:
      return RINGVETT_NUMBER_SHARED_COST;
    default:
      return RINGVETT_NUMBER_OTHER;
  }
}

int ringvett_numbers_e164(const char* digits, const char* region, char* out, int size) {
  const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  PhoneNumber number;
  if (util->Parse(digits, region, &number) != PhoneNumberUtil::NO_PARSING_ERROR) return 0;
  // The exchange stops listening once a number is whole: digits past it reach nobody else.
  if (!util->IsValidNumber(number)) util->TruncateTooLongNumber(&number);
  std::string e164;
  util->Format(number, PhoneNumberUtil::E164, &e164);
  if (e164.empty() || static_cast<int>(e164.size()) >= size) return 0;
  e164.copy(out, e164.size());
  out[e164.size()] = '\0';
  return static_cast<int>(e164.size());
}

int ringvett_numbers_text(const char* digits, const char* region) {
  const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  PhoneNumber number;
  if (util->Parse(digits, region, &number) != PhoneNumberUtil::NO_PARSING_ERROR ||
      !util->IsValidNumber(number)) {
    return RINGVETT_TEXT_NOT_VALID;
  }
  // The region a valid number belongs to, told by its leading digits where a country calling
  // code is shared (+1: the United States, Canada, the Caribbean).
  std::string of;
  util->GetRegionCodeForNumber(number, &of);
  if (of != region) return RINGVETT_TEXT_FOREIGN;
  if (util->GetNumberType(number) == PhoneNumberUtil::FIXED_LINE) return RINGVETT_TEXT_FIXED_LINE;
  return RINGVETT_TEXT_MOBILE;
}

}  // extern "C"
