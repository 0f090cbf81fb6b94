#include "validate/verdict.h"

#include "door/door.h"
#include "door/number_key.h"
#include "files/log.h"
#include "files/phone_db.h"
#include "session/io.h"
#include "session/lock_wait.h"
#include "session/port.h"
#include "validate/abuse.h"
#include "validate/screening.h"
#include "validate/upgrade.h"

namespace rv {

void CloseTheCall(Door& door) {
  const Settings& s = door.settings;
  SendBoth(door, s.SystemName1 + kCRLF);
  SendBoth(door, s.SystemName2 + kCRLF + kCRLF);
  // The version line goes to the caller only.
  SendModem(door, door.console.TitleLine1 + kCRLF + kCRLF);
  WaitSendDone(door);
  if (s.HitAnyKey == "YES") {
    SendLine(door, "Hit Any Key...");
    door.session.PasswordMask = false;
    WaitForAnyKey(door);
  }
}

namespace {

// How long the verdict waits for the database's lock: a caller who has proved the number is not
// turned away because other nodes write their verdicts at the same moment.
constexpr int kVerdictLockWaitMs = 60000;

// The number's record and the raised access, each only with the other: the record written
// first and kept only once the access is written.
std::optional<Ending> WriteRecordAndAccess(Door& door) {
  const Settings& s = door.settings;
  if (!s.UserDirGiven || !door.Remote()) {
    // No database kept, or a caller at the board's keyboard: a raise without a record.
    SaveUpgrade(door);
    return std::nullopt;
  }
  Files& files = door.files();
  const Text name = files.ResolveFileName(s.UserDir);
  Text error;
  const LockWaitNotice notice(
      door, Text(kCRLF) + "Waiting up to " + std::to_string(kVerdictLockWaitMs / 1000) + " s for " +
                DatabaseLockName(name) + ", held by another node..." + kCRLF);
  switch (RecordNumber(
      files, name, door.validation.PhoneLogRecord, door.validation.ChosenNumber,
      PlanOf(s, door.platform.numbers.get()), door.validation.SearchedDatabase, kVerdictLockWaitMs,
      [&door] { SaveUpgrade(door); }, error)) {
    case RecordOutcome::kRecorded:
      return std::nullopt;
    case RecordOutcome::kTaken:
      // Another node's caller was validated with this number while ours typed the password.
      return DuplicateNumber();
    case RecordOutcome::kFailed:
      break;
  }
  // `error` names the file it met: the database, or its lock file.
  Ending e = AbortEnding(EndingKind::kFileMissing, error);
  e.LocalText = Text(kCRLF) + "Could not record the number: " + error + " - aborting run." + kCRLF;
  return e;
}

}  // namespace

std::optional<Ending> ConcludeValidated(Door& door) {
  ShowLocal(door, Text(kCRLF) + "Validation Successful - Displaying File...");
  // A missing goodbye file ends the run here, before anything is written.
  auto file = OpenForReading(door, door.settings.ValidGoodbye);
  UpgradeAccess(door);
  if (auto end = WriteRecordAndAccess(door)) return end;
  try {
    // Its lock wait, too, may meet a stop signal: the verdict stands.
    RecordValidatedAttempt(door);
    ShowTextFile(door, *file);
    CloseTheCall(door);
  } catch (const Ending& e) {
    // A caller gone, silent or stopped after the verdict is a validated caller all the same.
    if (e.Kind != EndingKind::kCarrierLost && e.Kind != EndingKind::kInactivity &&
        e.Kind != EndingKind::kStopSignal) {
      throw;
    }
  }
  return std::nullopt;
}

}  // namespace rv
