// The local screen: layout, status rows, the text window and teletype output, local keys.
#pragma once

#include <cstdint>
#include <optional>

#include "util/text.h"

namespace rv {
struct Door;

// One character through the local console in the current display mode (the text window in
// direct mode, BIOS-style teletype over the whole screen otherwise). Every character is also
// handed to Terminal::LocalText.
void LocalPrint(Door& door, uint8_t c);
// BIOS teletype output over the whole active page (what the driver's screen write does).
void ScreenWrite(Door& door, uint8_t c);
// The text window (rows 5 to 23 in direct mode) of the active page; cursor to its first row.
void ClearTextWindow(Door& door);
// The whole active page; the text window becomes the whole screen, the cursor row 1, column 1.
void ClearWholeScreen(Door& door);
// Brings the terminal up to date when the screen or its cursor changed since the last time.
void RefreshTerminal(Door& door);

void DrawLocalScreen(Door& door);
void SetTextWindow(Door& door);
void DrawStatusLine(Door& door);
void AdjustCursorRow(Door& door);
// Takes every key waiting at the local keyboard; the ASCII code of the last one (0 for a key
// without one), nothing when no key was waiting.
std::optional<uint8_t> PollLocalKeys(Door& door);
void SaveCursor(Door& door);
void RestoreScreen(Door& door);
// The marks under "Upd: S T F P L " for the upgrades the configuration asks for.
void SetUpdateMarks(Door& door);

// Direct mode: "Phone: " + ChosenNumber at row 25, column 36 of page 0 in DisplayAttribute;
// teletype mode: nothing.
void WritePhoneField(Door& door);
// The chat's and the shell's screen: page 1 active and visible, cleared, the text window the
// whole page, the cursor at row 1, column 1 and shown. Page 0 keeps its contents.
void ShowPageOne(Door& door);
// Status line 1 and 2 as the status rows show them (78 characters each).
Text StatusLine1(Door& door);
Text StatusLine2(Door& door);
}  // namespace rv
