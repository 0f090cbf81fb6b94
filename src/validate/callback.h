// The callback, a way of verifying (validate/ways.h): the number's checks for a call back, the
// callback itself, the password test and the verdict.
#pragma once

#include <optional>
#include <span>

#include "door/ending.h"
#include "door/step.h"

namespace rv {
struct Door;

// The callback's steps, in order, from the number's checks to the verdict.
std::span<const Step> CallbackSteps();
// The caller's line has a modem on it, through which the board can call back (not a network
// connection).
bool CanCallBack(const Door& door);

// The callback's first step: a line with no modem on it (a network connection) refuses the
// caller before anything of the callback is asked or sent: the NETWORK LINE entry naming the
// caller, INVALIDGOODBYE, errorlevel 2.
[[nodiscard]] std::optional<Ending> CheckModemLine(Door& door);
// Tells the caller to get ready, waits for Enter, hangs up, frees the line and resets the modem;
// a local log-on is connected at once.
void PrepareCallback(Door& door);
// Dials while attempts remain and nobody has answered. A voice answer while a bad-number file
// is kept locks the number out: its ending (10).
[[nodiscard]] std::optional<Ending> DialBack(Door& door);
// The answered call: the greeting, the password, the verdict's texts and files; the verdict's
// ending. Without a connection: NO CONNECT.
[[nodiscard]] Ending VerifyCaller(Door& door);
// The ending of a verdict of the call (kValidated, kNotValidated, else NO CONNECT): its one
// entry naming the caller.
Ending VerdictOfCall(EndingKind kind);
// Hangs up and frees the line: DTR drop, off hook, WAITTIME, on hook, DTR drop.
void ReleaseLine(Door& door);
// Up to three tries; sets Validated.
void AskPassword(Door& door);
}  // namespace rv
