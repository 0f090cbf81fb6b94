// The validation dialogue's opening: the choice of the number to call back.
#pragma once

#include <optional>

#include "door/ending.h"
#include "util/text.h"

namespace rv {
struct Door;

// The numbers QUICKPHONE names, the menu, the edit dialogue: ChosenNumber, or the caller's
// abort (5).
[[nodiscard]] std::optional<Ending> ChoosePhoneNumber(Door& door);
bool StartsWithOne(const Text& text);
// What the menu does with a QUICKPHONE entry (in capitals) that a caller picks: empty when it
// is HOMEPHONE, DATAPHONE or a number it takes; else how it refuses it (any other entry is
// offered as the number itself).
Text QuickPhoneRefusal(const Text& entry);
}  // namespace rv
