#include "validate/callback.h"

#include <algorithm>
#include <cstdio>

#include "console/local_screen.h"
#include "door/door.h"
#include "door/termination.h"
#include "files/log.h"
#include "files/phone_db.h"
#include "modem/modem.h"
#include "session/io.h"
#include "session/port.h"
#include "util/timing.h"
#include "validate/abuse.h"
#include "validate/upgrade.h"

namespace rv {

namespace {

Text ConnectionStamp(const DateTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d at %02d:%02d:%02d", t.month, t.day, t.year, t.hour,
                t.minute, t.second);
  return buf;
}

void ClearWindowIfDirect(Door& door) {
  if (door.settings.Direct()) ClearTextWindow(door);
}

// The greeting of the answered call, the password test, the verdict's texts and the closing
// lines. Everything here reaches the caller; nothing does after it. Returns the verdict's log
// entry, written once the port is released.
LogEntry VerifyConnectedCaller(Door& door) {
  const Settings& s = door.settings;
  ClearWindowIfDirect(door);
  ShowLocal(door, "Connection on " + ConnectionStamp(door.clock().Now()) + kCRLF);
  SendLine(door,
           Text(kCRLF) + kCRLF + kCRLF + "Ringvett - Automatic Validation System" + kCRLF + kCRLF);
  SendLine(door, s.SystemName1 + kCRLF);
  SendLine(door, s.SystemName2 + kCRLF + kCRLF);
  SendLine(door, "Hello " + door.exit_info.UserName() + "..." + kCRLF);
  SendLine(door, Text("You will have 3 chances ONLY!  Be careful with keystrokes.") + kCRLF);
  AskPassword(door);

  LogEntry verdict;
  if (door.validation.Validated) {
    verdict = {'+', " - VALIDATED     - ", true};
    UpgradeAccess(door);
  } else {
    verdict = {' ', " - NOT VALIDATED - ", true};
    ShowLocal(door, Text(kCRLF) + "Validation Unsuccessful - Displaying File..." + kCRLF);
    auto file = OpenForReading(door, s.InvalidGoodbye);
    ShowTextFile(door, *file);
  }

  SendBoth(door, s.SystemName1 + kCRLF);
  SendBoth(door, s.SystemName2 + kCRLF + kCRLF);
  // The version line goes to the caller only.
  SendModem(door, door.console.TitleLine1 + kCRLF + kCRLF);
  WaitSendDone(door);

  if (s.HitAnyKey == "YES") {
    SendLine(door, "Hit Any Key...");
    door.session.PasswordMask = false;
    ReadLine(door);
  }
  // Only now is the caller's part over: one who hangs up or times out at any earlier point
  // ends with the board's record as it was, just as the number is not recorded for them.
  if (door.validation.Validated) SaveUpgrade(door);
  return verdict;
}

}  // namespace

void ReleaseLine(Door& door) {
  DropDtr(door);
  SendModem(door, door.settings.OffHook + kCRLF);
  // A negative WAITTIME is no pause, not a wrapped-around one of many hours.
  PauseSeconds(door.clock(), static_cast<uint16_t>(std::max<int16_t>(door.settings.WaitTime, 0)));
  SendModem(door, door.settings.OnHook + kCRLF);
  DropDtr(door);
}

void PrepareCallback(Door& door) {
  SendLine(door,
           Text(kCRLF) + "Prepare for an incoming call to your system.  If your modem" + kCRLF);
  SendLine(door,
           Text("will not auto-answer then when you see the word RING on your screen") + kCRLF);
  SendLine(door, Text("type ATA and hit your <ENTER> key....") + kCRLF + kCRLF);
  SendLine(door, "When you are ready to start, Press <ENTER>.");
  ReadLine(door);  // only the Enter matters
  ShowLocal(door, Text(kCRLF) + "Proceeding Normally.");
  SendLine(door, Text(kCRLF) + kCRLF + "Click!");
  door.dialer.CallerHungUp = true;
  ReleaseLine(door);  // its first DTR drop hangs up on the caller
  ClearWindowIfDirect(door);
  ShowLocal(door, "Initializing Modem using " + WithLeadingBlank(door.exit_info.BaudRate()) +
                      " baud." + kCRLF);
  SetPortSpeed(door);
  ResetModem(door);

  DialerState& dialer = door.dialer;
  if (!door.Remote()) {
    // The caller sits at the board's keyboard: nothing to dial, the line just goes busy.
    dialer.Connected = true;
    ShowLocal(door, Text("* LOCAL *") + kCRLF);
    SendModem(door, door.settings.OffHook + kCRLF);
  }

  while (!dialer.Connected && door.settings.MaxAttempts > dialer.AttemptCount) {
    DropDtr(door);
    if (dialer.AttemptCount > 0) ClearWindowIfDirect(door);
    // Counted before the dial: a carrier lost, a caller gone idle or a stop after it still
    // rang the number.
    RecordDialAttempt(door, false);
    DialCaller(door);
    WaitModemResult(door);
    if (!dialer.Connected) ReleaseLine(door);
  }
}

void AskPassword(Door& door) {
  ValidationState& v = door.validation;
  const Text& wanted = door.driver.CallerPassword;
  Text typed;
  do {
    typed.clear();
    door.session.PasswordMask = true;
    SendLine(door, Text(kCRLF) + "Please enter your password carefully: ");
    ++v.PasswordTries;
    const Text line = ReadLine(door);
    typed = line.empty() ? Text() : line.substr(0, line.size() - 1);
  } while (typed != wanted && v.PasswordTries < 3);
  door.session.PasswordMask = false;
  v.Validated = typed == wanted;
}

void CallBackAndVerify(Door& door) {
  PrepareCallback(door);
  PauseSeconds(door.clock(), 1);

  const LogEntry verdict = door.dialer.Connected ? VerifyConnectedCaller(door)
                                                 : LogEntry{' ', " - NO CONNECT    - ", true};

  FossilClose(door);
  WriteLogEntry(door, verdict);  // the verdict's one entry, after the port is released
  PauseSeconds(door.clock(), 1);

  if (!door.validation.Validated) ExitDoor(door, 2);

  AppendPhoneLogRecord(door);
  door.validation.Database.reset();
  RecordDialAttempt(door, true);
  ClearWholeScreen(door);
  ShowLocal(door, Text(kCRLF) + "Thanks for using Ringvett." + kCRLF + kCRLF);
  // The normal end: every file is closed, and unlike ExitDoor the screen is left as it is.
  throw DoorExit{0};
}

}  // namespace rv
