// The number-classifier seam: what a numbering database says of a telephone number. Realised
// in host/ by a plugin over libphonenumber, loaded only when NUMBERREGION asks for it.
#pragma once

#include <functional>
#include <memory>

#include "util/text.h"

namespace rv {

enum class NumberClass {
  kImpossible,  // not a possible length for the region
  kPremiumRate,
  kSharedCost,
  kNotValid,  // possible, but in no range the database knows (a local 7-digit number is one)
  kOther,     // valid, of a type the door does not refuse
};

// The database's verdict on a number as the address of a text message.
enum class TextReach {
  kNotValid,   // in no range the database knows, or not readable as a number at all
  kForeign,    // valid, but a number of another country than the region's
  kFixedLine,  // valid, a fixed line only: no phone there takes a text message
  kMobile,     // valid and mobile, or of a type that may be (North America's numbers all are)
};

// What the database reads in a number as written in a region, every form digits only but the
// E.164 one: empty forms when it cannot read it as a number at all.
struct NumberReading {
  Text E164;            // "+442079460958": the key's form, digits past a whole number dropped
  int CountryCode = 0;  // 44
  Text National;        // the national form, trunk prefix included: "02079460958"
  Text Abroad;          // the form the region dials it in from abroad: "0012125550147" from GB
  Text AreaCode;        // the geographic area code with the trunk prefix ("020"); empty: none
};

// The database's verdict on an AREACODE entry of a region.
enum class AreaCodeVerdict {
  kAreaCode,       // an area code of the region, written with its trunk prefix
  kOtherAreaCode,  // no area code, but numbers that begin with it have one (given back)
  kNoArea,         // numbers that begin with it have no area (mobiles, non-geographic numbers)
  kNoNumber,       // no valid number of the region begins with it
};

class NumberClassifier {
 public:
  virtual ~NumberClassifier() = default;
  // True when `region` (an ISO 3166 code in capitals, such as "US") is one the database knows.
  virtual bool KnowsRegion(const Text& region) = 0;
  // `digits` read as a number of `region`.
  virtual NumberClass Classify(const Text& digits, const Text& region) = 0;
  // `digits` read as a number of `region`, in E.164 form ("+12175550101"), digits past a whole
  // number dropped; empty when the database cannot read it as a number at all.
  virtual Text E164(const Text& /*digits*/, const Text& /*region*/) { return {}; }
  // `number` (digits, or an E.164 form) read as a number of `region`, as the address of a text
  // message sent from that region.
  virtual TextReach ForText(const Text& /*number*/, const Text& /*region*/) {
    return TextReach::kNotValid;
  }
  // The country calling code of `region` (1 for the regions of the North American plan); 0 when
  // the database cannot say, which leaves the door to the North American rules.
  virtual int CountryCodeOf(const Text& /*region*/) { return 0; }
  // `number` (digits, or an E.164 form) read as a number of `region`, in all its forms.
  virtual NumberReading Read(const Text& /*number*/, const Text& /*region*/) { return {}; }
  // Whether the digits `entry` are an area code of `region` as a sysop writes it; `read` gets
  // the area code the database reads in numbers that begin with them (kOtherAreaCode).
  virtual AreaCodeVerdict JudgeAreaCode(const Text& /*entry*/, const Text& /*region*/,
                                        Text& /*read*/) {
    return AreaCodeVerdict::kNoNumber;
  }
};

// Loads the numbering database; null, with the reason in the argument, when it cannot be
// loaded (or when the platform has none).
using NumberLoader = std::function<std::unique_ptr<NumberClassifier>(Text& error)>;

}  // namespace rv
