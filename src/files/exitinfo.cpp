#include "files/exitinfo.h"

#include <algorithm>
#include <cstring>

#include "door/door.h"
#include "files/log.h"
#include "session/io.h"
#include "session/port.h"
#include "util/fileio.h"

namespace rv {

namespace {

// A file that passed OpenForReading and still cannot be read or written: said on the local
// screen, then the fatal end of a missing file, with the file name as reason.
[[noreturn]] void FailExitInfo(Door& door, const Text& what, const Text& why) {
  const Text& name = door.settings.ExitInfoPath;
  Ending e = AbortEnding(EndingKind::kFileMissing, name, Text());
  e.LocalText =
      Text(kCRLF) + "Could not " + what + " " + name + " (" + why + ") - aborting run." + kCRLF;
  throw e;
}

}  // namespace

void ReadExitInfo(Door& door) {
  OpenForReading(door, door.settings.ExitInfoPath)->Close();
  Text bytes, error;
  Files& files = door.files();
  if (!files.ReadFilePrefix(files.ResolveFileName(door.settings.ExitInfoPath), ExitInfo::kSize,
                            bytes, error)) {
    FailExitInfo(door, "read", error);
  }
  door.exit_info.Bytes.fill(0);
  std::memcpy(door.exit_info.Bytes.data(), bytes.data(), bytes.size());
  // A flag line of the configuration reads the record before start-up reads it again: the
  // sysop is told once a run, once the screen stands.
  if (bytes.size() < ExitInfo::kSize && !door.driver.ShortRecordSaid) {
    door.driver.ShortRecordSaid = true;
    const Text warning = Text(kCRLF) + "Warning: " + door.settings.ExitInfoPath + " holds only " +
                         std::to_string(bytes.size()) + " of " + std::to_string(ExitInfo::kSize) +
                         " bytes; the rest reads as 0." + kCRLF;
    if (door.driver.ScreenLaidOut) {
      ShowLocal(door, warning);
    } else {
      door.driver.PendingNotices += warning;
    }
  }
}

void WriteExitInfo(Door& door) {
  OpenForReading(door, door.settings.ExitInfoPath)->Close();
  const auto& b = door.exit_info.Bytes;
  Text error;
  Files& files = door.files();
  bool in_place = false;
  if (!files.ReplaceHead(files.ResolveFileName(door.settings.ExitInfoPath),
                         Text(reinterpret_cast<const char*>(b.data()), b.size()), in_place,
                         error)) {
    FailExitInfo(door, "write", error);
  }
  if (in_place) {
    ShowNotice(door, Text(kCRLF) + door.settings.ExitInfoPath +
                         " written in place: its folder takes no new file, so a power cut while "
                         "it is written could leave it half old, half new." +
                         kCRLF);
  }
}

}  // namespace rv
