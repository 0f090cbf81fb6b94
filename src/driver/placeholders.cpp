/*
 * Defines driver functions whose bodies only invoke RV_NOT_BUILT with the function's own name.
 * Several are also defined in config.cpp and startup.cpp, so linking this file together with those
 * would define them twice.
 */
#include "driver/config.h"
#include "driver/startup.h"
#include "util/placeholder.h"
#include "validate/upgrade.h"

namespace rv {
std::pair<int, Text> SplitCommandLine(const Text&) { RV_NOT_BUILT("SplitCommandLine"); }
uint8_t SpeedCodeFor(unsigned) { RV_NOT_BUILT("SpeedCodeFor"); }
int RunDoor(Door&, const Text&) { RV_NOT_BUILT("RunDoor"); }
void LoadConfiguration(Door&) { RV_NOT_BUILT("LoadConfiguration"); }
void ApplySetting(Door&, const Text&, const Text&) { RV_NOT_BUILT("ApplySetting"); }
Text ExpandModemString(Text) { RV_NOT_BUILT("ExpandModemString"); }
int16_t ParseInteger(const Text&) { RV_NOT_BUILT("ParseInteger"); }
float ParseReal(const Text&) { RV_NOT_BUILT("ParseReal"); }
std::optional<uint8_t> ComputeFlagByte(const Text&, uint8_t) { RV_NOT_BUILT("ComputeFlagByte"); }
}  // namespace rv
