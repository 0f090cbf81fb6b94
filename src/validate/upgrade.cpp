/*
 * Gives a validated caller the configured security level, time limit and flags. UpgradeAccess
 * changes door.exit_info in memory and SaveUpgrade writes it out afterwards, which lets the
 * verdict record the phone number between the two.
 */
#include "validate/upgrade.h"

#include "door/door.h"
#include "files/exitinfo.h"
#include "files/log.h"
#include "session/io.h"

namespace rv {

void UpgradeAccess(Door& door) {
  const Settings& s = door.settings;
  ExitInfo& info = door.exit_info;
  if (s.SecLevelGiven) {
    ShowLocal(door, Text(kCRLF) + "Updating User's Security Level and Time Limit...");
    info.SetWord(ExitInfo::kSecurityLevel, static_cast<uint16_t>(s.SecLevel));
    // Zero keeps the caller's present limit; without a security level the limit is not looked at.
    if (s.TimeLimit != 0)
      info.SetWord(ExitInfo::kUserTimeLimit, static_cast<uint16_t>(s.TimeLimit));
  }
  if (s.FlagsGiven) {
    ShowLocal(door, Text(kCRLF) + "Updating User's Flags...");
    for (size_t set = 0; set < s.Flags.size(); ++set) {
      // Each set is one byte from kUserFlags on; one not given keeps its value.
      if (s.Flags[set].Given) info.Bytes[ExitInfo::kUserFlags + set] = s.Flags[set].Byte;
    }
  }
}

void SaveUpgrade(Door& door) {
  const Settings& s = door.settings;
  // Without an upgrade configured the board's record stays as the board wrote it.
  if (!s.SecLevelGiven && !s.FlagsGiven) return;
  ShowLocal(door, Text(kCRLF) + "Updating EXITINFO.BBS...");
  WriteExitInfo(door);
}

}  // namespace rv
