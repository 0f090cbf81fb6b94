// The callback itself, the password test and the verdict: steps of the run.
#pragma once

#include <optional>

#include "door/ending.h"

namespace rv {
struct Door;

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
