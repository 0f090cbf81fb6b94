// Session output and input: MessageBuffer to the local screen, the caller or both; ReadLine.
#pragma once

#include "util/text.h"

namespace rv {
struct Door;

void ShowLocal(Door& door);
void SendBoth(Door& door);
void SendModem(Door& door);
void ReadLine(Door& door);  // InputLine; may end the run (8 inactivity, 9 carrier)

// The door's usual line to the caller: MessageBuffer := text; SendBoth; WaitSendDone.
void SendLine(Door& door, const Text& text);
// MessageBuffer := text; ShowLocal.
void ShowText(Door& door, const Text& text);
// MessageBuffer := text; SendModem.
void SendModemText(Door& door, const Text& text);
}  // namespace rv
