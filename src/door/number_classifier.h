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
};

// Loads the numbering database; null, with the reason in the argument, when it cannot be
// loaded (or when the platform has none).
using NumberLoader = std::function<std::unique_ptr<NumberClassifier>(Text& error)>;

}  // namespace rv
