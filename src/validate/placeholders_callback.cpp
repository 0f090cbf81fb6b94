#include "validate/callback.h"
#include "validate/upgrade.h"
#include "util/placeholder.h"

namespace rv {
void CallBackAndVerify(Door&) { RV_NOT_BUILT("CallBackAndVerify"); }
void PrepareCallback(Door&) { RV_NOT_BUILT("PrepareCallback"); }
void ReleaseLine(Door&) { RV_NOT_BUILT("ReleaseLine"); }
void AskPassword(Door&) { RV_NOT_BUILT("AskPassword"); }
std::optional<uint8_t> ComputeFlagByte(const Text&, uint8_t) { RV_NOT_BUILT("ComputeFlagByte"); }
void UpgradeAccess(Door&) { RV_NOT_BUILT("UpgradeAccess"); }
void SetUpdateMarks(Door&) { RV_NOT_BUILT("SetUpdateMarks"); }
}  // namespace rv
