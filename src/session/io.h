// Session output and input: a text to the local screen, the caller or both; ReadLine.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "util/text.h"

namespace rv {
struct Door;

// The local screen only, masked while PasswordMask is set.
void ShowLocal(Door& door, std::string_view text);
// The door's own notice on the local screen: never masked, the mask stays as it is.
void ShowNotice(Door& door, std::string_view text);
// The local screen and the caller, never masked.
void SendBoth(Door& door, std::string_view text);
// What the configuration reader had to say (an unreadable flag string), on the local screen:
// once it is laid out, or before a run that ends earlier.
void ShowPendingNotices(Door& door);
// The caller (or the modem) only.
void SendModem(Door& door, std::string_view text);
// One line from the caller (or the sysop's keyboard), upper-cased, with the CR that ended it;
// sixteen characters end it too. May raise the ending of an idle caller (8) or a lost line (9).
Text ReadLine(Door& door);
// ReadLine, given up once the monotonic clock reaches `until_us`: nullopt then, whatever has
// been typed (a code that has expired).
std::optional<Text> ReadLineBefore(Door& door, int64_t until_us);

// Waits for one key from the caller (or the sysop's keyboard), any key, echoed as ReadLine
// echoes it; the same limits as ReadLine.
void WaitForAnyKey(Door& door);

// The door's usual line to the caller: SendBoth, then WaitSendDone.
void SendLine(Door& door, std::string_view text);
}  // namespace rv
