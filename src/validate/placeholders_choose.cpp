/*
 * Gives nine steps of number choice and screening bodies holding only RV_NOT_BUILT with their own
 * names.
 */
#include "validate/choose.h"
#include "validate/screening.h"
#include "util/placeholder.h"

namespace rv {
void ValidateCaller(Door&) { RV_NOT_BUILT("ValidateCaller"); }
void ChoosePhoneNumber(Door&) { RV_NOT_BUILT("ChoosePhoneNumber"); }
// No return statement follows, so the macro itself must leave the function; running off its end
// would be undefined.
bool StartsWithOne(const Text&) { RV_NOT_BUILT("StartsWithOne"); }
void ScreenNumber(Door&) { RV_NOT_BUILT("ScreenNumber"); }
void CheckDuplicateNumber(Door&) { RV_NOT_BUILT("CheckDuplicateNumber"); }
void CheckBadNumber(Door&) { RV_NOT_BUILT("CheckBadNumber"); }
void AskLongDistance(Door&) { RV_NOT_BUILT("AskLongDistance"); }
void BuildDialNumber(Door&) { RV_NOT_BUILT("BuildDialNumber"); }
void ApplyLongDistanceWindow(Door&) { RV_NOT_BUILT("ApplyLongDistanceWindow"); }
}  // namespace rv
