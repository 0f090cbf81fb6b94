/*
 * Gives dialer functions bodies that ignore the door and only pass their own names to
 * RV_NOT_BUILT.
 */
#include "modem/modem.h"
#include "util/placeholder.h"

namespace rv {
void ResetModem(Door&) { RV_NOT_BUILT("ResetModem"); }
void WaitModemResult(Door&) { RV_NOT_BUILT("WaitModemResult"); }
void DialCaller(Door&) { RV_NOT_BUILT("DialCaller"); }
}  // namespace rv
