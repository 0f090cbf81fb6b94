#include "validate/callback.h"

#include <algorithm>
#include <cstdio>

#include "console/local_screen.h"
#include "door/door.h"
#include "files/bad_numbers.h"
#include "files/log.h"
#include "files/phone_db.h"
#include "modem/modem.h"
#include "session/io.h"
#include "session/port.h"
#include "util/timing.h"
#include "validate/abuse.h"
#include "validate/screening.h"
#include "validate/upgrade.h"
#include "validate/verdict.h"

namespace rv {

namespace {

constexpr Step kCallbackSteps[] = {
    CheckModemLine,  // a network connection: 2, before anything of the callback
    // The number, for a call back.
    Always<AskLongDistance>,    // "Will I need to dial a 1-"
    Always<ApplyLdByAreaCode>,  //
    Always<BuildDialNumber>,    //
    CheckLongDistance,          // 7
    CheckCallWindow,            // 12
    // The call.
    Always<PrepareCallback>,  // Enter, hang up, modem reset
    DialBack,                 // a voice answer locks the number out: 10
    Ends<VerifyCaller>,       // 0 validated, 2 not validated or no connection
};

Text ConnectionStamp(const DateTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d at %02d:%02d:%02d", t.month, t.day, t.year, t.hour,
                t.minute, t.second);
  return buf;
}

void ClearWindowIfDirect(Door& door) {
  if (door.settings.Direct()) ClearTextWindow(door);
}

Ending Verdict(EndingKind kind) {
  Ending e;
  e.Kind = kind;
  switch (kind) {
    case EndingKind::kValidated:
      e.Entries = {{'+', " - VALIDATED     - ", true}};
      break;
    case EndingKind::kNotValidated:
      e.Entries = {{' ', " - NOT VALIDATED - ", true}};
      break;
    default:
      e.Entries = {{' ', " - NO CONNECT    - ", true}};
      break;
  }
  return e;
}

// The lockout of a number that a voice answered: barred in the bad-number file for the next
// call, and the run ends (10).
Ending VoiceLockout(Door& door) {
  const ValidationState& v = door.validation;
  Ending e(EndingKind::kVoice);
  e.LocalText = Text("VOICE Connection... Aborting with Lockout.") + kCRLF;
  // LogAbort's entries, without the bell and the message: nobody of ours is on the line.
  e.Entries = AbortEntries("Voice Connection - " + v.ChosenNumber,
                           RecordName(v.PhoneLogRecord) + " at " + v.DialNumber);
  Files& files = door.files();
  const Text file = files.ResolveFileName(door.settings.BadNumberPath);
  // One bar, one line: a number from EXITINFO.BBS may hold line ends (CR, LF) that would
  // split it into bars of their own, a short one barring whole areas. Its control bytes go, as
  // they went from the number dialled.
  Text bar = v.ChosenNumber;
  DeleteCharRange(bar, 0, 0x1F);
  DeleteCharRange(bar, 0x7F, 0x7F);
  Text error;
  if (!AppendBadNumber(files, file, bar, error)) {
    // The lockout still ends the run: the number just is not barred for the next call.
    e.LocalText += Text(kCRLF) + "Could not add the number to the bad-number file " + file + ": " +
                   error + kCRLF;
  }
  return e;
}

// The greeting of the answered call, the password test, the verdict's texts and the closing
// lines. Everything here reaches the caller; nothing does after it. Returns the verdict's ending.
Ending VerifyConnectedCaller(Door& door) {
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
  if (!door.validation.Validated) {
    ShowLocal(door, Text(kCRLF) + "Validation Unsuccessful - Displaying File..." + kCRLF);
    auto file = OpenForReading(door, s.InvalidGoodbye);
    ShowTextFile(door, *file);
    CloseTheCall(door);
    return Verdict(EndingKind::kNotValidated);
  }
  if (auto end = ConcludeValidated(door)) return *end;
  return Verdict(EndingKind::kValidated);
}

}  // namespace

std::span<const Step> CallbackSteps() {
  return kCallbackSteps;
}

bool CanCallBack(const Door& door) {
  return door.platform.port.IsModemLine();
}

std::optional<Ending> CheckModemLine(Door& door) {
  if (CanCallBack(door)) return std::nullopt;
  const Settings& s = door.settings;
  // A caller the door cannot verify, not a fault of the node: the caller is not validated and
  // the board carries on.
  Ending e(EndingKind::kNetworkLine);
  e.LocalText = Text(kCRLF) + "The caller's line (DEVICE " + s.Device.value_or("") +
                ") is a network connection with no modem on it: no callback can be made. " +
                "VERIFYBY SMS or CHOICE verifies such callers by a text message." + kCRLF;
  e.CallerLines = {Text(kCRLF) + "You are connected over the network: this board cannot call " +
                   "you back." + kCRLF};
  e.Entries = {{' ', " - NETWORK LINE  - ", true}};
  e.GoodbyeHeading = Text(kCRLF) + "Validation Unsuccessful - Displaying File..." + kCRLF;
  e.Goodbye = s.InvalidGoodbye;
  return e;
}

Ending VerdictOfCall(EndingKind kind) {
  return Verdict(kind);
}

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

  if (!door.Remote()) {
    // The caller sits at the board's keyboard: nothing to dial, the line just goes busy.
    door.dialer.Connected = true;
    ShowLocal(door, Text("* LOCAL *") + kCRLF);
    SendModem(door, door.settings.OffHook + kCRLF);
  }
}

std::optional<Ending> DialBack(Door& door) {
  DialerState& dialer = door.dialer;
  while (!dialer.Connected && door.settings.MaxAttempts > dialer.AttemptCount) {
    DropDtr(door);
    if (dialer.AttemptCount > 0) ClearWindowIfDirect(door);
    // Counted before the dial: a carrier lost, a caller gone idle or a stop after it still
    // rang the number.
    if (auto end = CheckBeforeDial(door)) return end;
    DialCaller(door);
    // VOICE is looked for only where a voice answer can be locked out.
    const bool lockout = door.settings.BadNumberGiven;
    if (WaitModemResult(door, lockout) == ModemResult::kVoice && lockout) {
      return VoiceLockout(door);
    }
    if (!dialer.Connected) ReleaseLine(door);
  }
  return std::nullopt;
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

Ending VerifyCaller(Door& door) {
  PauseSeconds(door.clock(), 1);
  if (!door.dialer.Connected) return Verdict(EndingKind::kNoConnect);
  return VerifyConnectedCaller(door);
}

}  // namespace rv
