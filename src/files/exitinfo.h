// Reading and writing EXITINFO.BBS, the caller's door record (door/exit_info.h).
#pragma once

#include "door/exit_info.h"

namespace rv {

struct Door;

// Fill ExitInfo from record 1 of ExitInfoPath, or end the run (errorlevel 1) when missing.
void ReadExitInfo(Door& door);
// Writes ExitInfo as record 1 of ExitInfoPath, every byte behind it kept: the file replaced
// whole, so that a crash leaves the old record or the new one (in place only where its folder
// takes no new file, which the local screen is told). Raises the ending of a missing file
// (errorlevel 1) when it cannot be written; the old file then stays whole.
void WriteExitInfo(Door& door);

}  // namespace rv
