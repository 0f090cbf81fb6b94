/*
 * Gives the session's output, input and port routines bodies that do no work: each throws
 * std::logic_error at once, before it touches the Door or a text. The routine's name is joined to
 * the message as a string literal, as in "not built yet: OpenFossil".
 */
#include "session/io.h"
#include "session/port.h"
#include "util/placeholder.h"

namespace rv {
void OpenFossil(Door&) { RV_NOT_BUILT("OpenFossil"); }
void SetPortSpeed(Door&) { RV_NOT_BUILT("SetPortSpeed"); }
void DropDtr(Door&) { RV_NOT_BUILT("DropDtr"); }
void PurgeInput(Door&) { RV_NOT_BUILT("PurgeInput"); }
void WaitSendDone(Door&) { RV_NOT_BUILT("WaitSendDone"); }
void CheckCarrier(Door&) { RV_NOT_BUILT("CheckCarrier"); }
void FossilClose(Door&) { RV_NOT_BUILT("FossilClose"); }
void ShowLocal(Door&) { RV_NOT_BUILT("ShowLocal"); }
void SendBoth(Door&) { RV_NOT_BUILT("SendBoth"); }
void SendModem(Door&) { RV_NOT_BUILT("SendModem"); }
void ReadLine(Door&) { RV_NOT_BUILT("ReadLine"); }
void SendLine(Door&, const Text&) { RV_NOT_BUILT("SendLine"); }
void ShowText(Door&, const Text&) { RV_NOT_BUILT("ShowText"); }
void SendModemText(Door&, const Text&) { RV_NOT_BUILT("SendModemText"); }
}  // namespace rv
