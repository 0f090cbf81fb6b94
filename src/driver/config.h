// The configuration file: keyword lines read once into Settings.
#pragma once

#include "util/text.h"

namespace rv {
struct Door;

void LoadConfiguration(Door& door);
void ApplySetting(Door& door, const Text& keyword, const Text& value);
Text ExpandModemString(Text text);
// Integer conversion: decimal with optional sign and fraction, half to even, 16-bit saturated.
int16_t ParseInteger(const Text& value);
float ParseReal(const Text& value);
}  // namespace rv
