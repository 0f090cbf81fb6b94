/*
 * Gives five callback and upgrade steps bodies holding only RV_NOT_BUILT with the step's own name;
 * none touches its Door.
 */
#include "validate/callback.h"
#include "validate/upgrade.h"
#include "util/placeholder.h"

namespace rv {
void CallBackAndVerify(Door&) { RV_NOT_BUILT("CallBackAndVerify"); }
void PrepareCallback(Door&) { RV_NOT_BUILT("PrepareCallback"); }
void ReleaseLine(Door&) { RV_NOT_BUILT("ReleaseLine"); }
void AskPassword(Door&) { RV_NOT_BUILT("AskPassword"); }
void UpgradeAccess(Door&) { RV_NOT_BUILT("UpgradeAccess"); }
}  // namespace rv
