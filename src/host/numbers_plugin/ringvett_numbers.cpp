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

// `text` read as a number of `region`, digits past a whole number dropped (the exchange stops
// listening once a number is whole: they reach nobody else); false when it cannot be read.
bool ReadNumber(const char* text, const char* region, PhoneNumber& number) {
  const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  if (util->Parse(text, region, &number) != PhoneNumberUtil::NO_PARSING_ERROR) return false;
  if (!util->IsValidNumber(number)) util->TruncateTooLongNumber(&number);
  return true;
}

std::string DigitsOnly(const std::string& text) {
  std::string digits;
  for (const char ch : text) {
    if (ch >= '0' && ch <= '9') digits.push_back(ch);
  }
  return digits;
}

// `text` into `out` of `size` bytes with its NUL; false (and `out` empty) when it does not fit.
bool Put(const std::string& text, char* out, size_t size) {
  out[0] = '\0';
  if (text.size() >= size) return false;
  text.copy(out, text.size());
  out[text.size()] = '\0';
  return true;
}

// The geographic area code of a valid number with the region's trunk prefix in front, as the
// region writes it ("020" for London, "030" for Berlin, "06" for Rome); empty: no area.
std::string AreaCodeOf(const PhoneNumber& number, const char* region) {
  const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  const int length = util->GetLengthOfGeographicalAreaCode(number);
  if (length <= 0) return {};
  std::string national, trunk;
  util->GetNationalSignificantNumber(number, &national);
  util->GetNddPrefixForRegion(region, true, &trunk);
  return trunk + national.substr(0, static_cast<size_t>(length));
}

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
  if (!ReadNumber(digits, region, number)) return 0;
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

int ringvett_numbers_country_code(const char* region) {
  return PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(region);
}

int ringvett_numbers_read(const char* text, const char* region,
                          struct ringvett_number_reading* out) {
  const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  *out = ringvett_number_reading{};
  PhoneNumber number;
  if (!ReadNumber(text, region, number)) return 0;
  std::string e164, national, abroad;
  util->Format(number, PhoneNumberUtil::E164, &e164);
  util->Format(number, PhoneNumberUtil::NATIONAL, &national);
  util->FormatOutOfCountryCallingNumber(number, region, &abroad);
  if (!Put(e164, out->e164, sizeof out->e164) ||
      !Put(DigitsOnly(national), out->national, sizeof out->national) ||
      !Put(DigitsOnly(abroad), out->abroad, sizeof out->abroad) ||
      !Put(AreaCodeOf(number, region), out->area_code, sizeof out->area_code)) {
    *out = ringvett_number_reading{};
    return 0;
  }
  out->country_code = number.country_code();
  return 1;
}

int ringvett_numbers_area_code(const char* entry, const char* region, char* read, int size) {
  const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  const std::string code = entry;
  std::string other;
  bool valid = false;
  // The library holds ranges, not a list of areas: numbers that begin with the entry are tried,
  // of every length a number may have, with each pair of digits after the entry and a few
  // fillers behind them, until one of them has the entry for its area code.
  static const char* const kFillers[] = {"000000000000000000", "555555555555555555",
                                         "123456789012345678", "987654321098765432"};
  for (size_t length = code.size() + 1; length <= 17; ++length) {
    const size_t rest = length - code.size();
    const int heads = rest >= 2 ? 100 : 10;
    for (int head = 0; head < heads; ++head) {
      for (const char* filler : kFillers) {
        std::string candidate = code;
        if (rest >= 2) {
          candidate += static_cast<char>('0' + head / 10);
          candidate += static_cast<char>('0' + head % 10);
          candidate.append(filler, rest - 2);
        } else {
          candidate += static_cast<char>('0' + head);
        }
        PhoneNumber number;
        if (util->Parse(candidate, region, &number) != PhoneNumberUtil::NO_PARSING_ERROR ||
            !util->IsValidNumber(number)) {
          continue;
        }
        valid = true;
        const std::string area = AreaCodeOf(number, region);
        if (area == code) return RINGVETT_AREA_CODE;
        if (other.empty()) other = area;
      }
    }
  }
  if (!other.empty()) {
    Put(other, read, static_cast<size_t>(size));
    return RINGVETT_AREA_OTHER_CODE;
  }
  return valid ? RINGVETT_AREA_NONE : RINGVETT_AREA_NO_NUMBER;
}

}  // extern "C"
