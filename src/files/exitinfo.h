// Reading and writing EXITINFO.BBS, the caller's door record (door/exit_info.h).
#pragma once

#include "door/exit_info.h"

namespace rv {

struct Door;

// Fill ExitInfo from record 1 of ExitInfoPath, or end the run (errorlevel 1) when missing.
void ReadExitInfo(Door& door);
// Write ExitInfo as record 1 of ExitInfoPath in place, or end the run (errorlevel 1).
void WriteExitInfo(Door& door);

}  // namespace rv
