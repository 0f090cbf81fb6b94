// The validation dialogue's opening: the choice of the number to call back.
#pragma once

#include "util/text.h"

namespace rv {
struct Door;

[[noreturn]] void ValidateCaller(Door& door);
void ChoosePhoneNumber(Door& door);
bool StartsWithOne(const Text& text);
}  // namespace rv
