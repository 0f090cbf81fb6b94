// The verdict of a caller who proved the number (the password of a callback), written safe side
// first and then told.
#pragma once

#include <optional>

#include "door/ending.h"

namespace rv {
struct Door;

// The closing lines to the caller, and the wait for any key when HITANYKEY is YES.
void CloseTheCall(Door& door);

// A validated caller: VALIDGOODBYE opened (missing: errorlevel 1, nothing written); then, for a
// remote caller with USERDIR, under the database's exclusive lock, the number looked for once
// more (taken meanwhile by another node: the duplicate's ending, 4, nothing raised) and its
// record written and made durable; then EXITINFO.BBS replaced with the raised access (when it
// cannot be, the record is cut back and the run ends with 1); then the attempts file's line.
// Only then is the caller told (the goodbye file, the closing lines): a caller who hangs up,
// falls silent or is stopped from here on is validated all the same. A crash at any instant
// leaves nothing raised, the number recorded and nothing raised, or both. Nullopt once the
// caller is validated, else the ending that took the verdict's place.
[[nodiscard]] std::optional<Ending> ConcludeValidated(Door& door);
}  // namespace rv
