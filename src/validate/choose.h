// The validation dialogue's opening: the choice of the number to call back.
#pragma once

#include "util/text.h"

namespace rv {
struct Door;

[[noreturn]] void ValidateCaller(Door& door);
void ChoosePhoneNumber(Door& door);
bool StartsWithOne(const Text& text);
// A number the door may put into a dial command: only digits, blanks, "-", "(", ")" and ".",
// and at least one digit. Anything else could reach the modem as a command (";" back to
// command mode, "!" hook flash, "*" and "#" feature codes).
bool DialableNumber(const Text& number);
}  // namespace rv
