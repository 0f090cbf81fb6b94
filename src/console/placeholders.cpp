#include "console/chat.h"
#include "console/local_screen.h"
#include "console/shell.h"
#include "console/video.h"
#include "driver/door.h"
#include "util/placeholder.h"
#include "validate/upgrade.h"

namespace rv {
// Until the screen model is built, local output reaches the terminal's plain text only.
void LocalPrint(Door& door, uint8_t c) { door.terminal().LocalText(c); }
void ScreenWrite(Door& door, uint8_t c) { door.terminal().LocalText(c); }
void ClearTextWindow(Door&) { RV_NOT_BUILT("ClearTextWindow"); }
void ClearWholeScreen(Door&) { RV_NOT_BUILT("ClearWholeScreen"); }
void RefreshTerminal(Door&) {}
void DrawLocalScreen(Door&) { RV_NOT_BUILT("DrawLocalScreen"); }
void SetTextWindow(Door&) { RV_NOT_BUILT("SetTextWindow"); }
void DrawStatusLine(Door&) { RV_NOT_BUILT("DrawStatusLine"); }
void AdjustCursorRow(Door&) { RV_NOT_BUILT("AdjustCursorRow"); }
void SaveCursor(Door&) { RV_NOT_BUILT("SaveCursor"); }
void RestoreScreen(Door&) { RV_NOT_BUILT("RestoreScreen"); }
uint8_t ColourAttribute(int16_t, int16_t) { RV_NOT_BUILT("ColourAttribute"); }
void DrawWindow(Screen&, int, int, int, int, const Text&, int, int, int16_t, int16_t, int) {
  RV_NOT_BUILT("DrawWindow");
}
void WriteDirect(Screen&, const Text&, int, int, uint8_t, int) { RV_NOT_BUILT("WriteDirect"); }
std::pair<int, int> LocalBackspace(Door&) { RV_NOT_BUILT("LocalBackspace"); }
void SetUpdateMarks(Door&) { RV_NOT_BUILT("SetUpdateMarks"); }
void SysopChat(Door&) { RV_NOT_BUILT("SysopChat"); }
void DosShell(Door&) { RV_NOT_BUILT("DosShell"); }
}  // namespace rv
