/*
 * Defines both handlers as a bare RV_NOT_BUILT carrying the function's name.
 */
#include "console/chat.h"
#include "console/shell.h"
#include "util/placeholder.h"

namespace rv {
void SysopChat(Door&) {
  RV_NOT_BUILT("SysopChat");
}
void DosShell(Door&) {
  RV_NOT_BUILT("DosShell");
}
}  // namespace rv
