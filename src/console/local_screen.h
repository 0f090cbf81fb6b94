// The local screen: layout, status rows, the text window and teletype output, local keys.
#pragma once

#include <cstdint>

#include "util/text.h"

namespace rv {
struct Door;

// One character through the local console in the current display mode (the text window in
// direct mode, BIOS-style teletype over the whole screen otherwise).
void LocalPrint(Door& door, uint8_t c);
// BIOS teletype output over the whole screen (what the driver's screen write does).
void ScreenWrite(Door& door, uint8_t c);
void ClearTextWindow(Door& door);
void ClearWholeScreen(Door& door);
void RefreshTerminal(Door& door);

void DrawLocalScreen(Door& door);
void SetTextWindow(Door& door);
void DrawStatusLine(Door& door);
void AdjustCursorRow(Door& door);
void PollLocalKeys(Door& door);
void SaveCursor(Door& door);
void RestoreScreen(Door& door);
}  // namespace rv
