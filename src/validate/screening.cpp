/*
 * Screens the number the caller chose and works out how to dial it, with the shared
 * ValidationState carrying the result of one step to the next. The checks read ChosenNumber and
 * return nothing to let the run go on, or the Ending that stops it; they print no refusal
 * themselves but put its words and log entries in that Ending. The long-distance part depends on
 * order: AskLongDistance leaves LongDistanceAnswer, which BuildDialNumber and CheckLongDistance
 * then read. A database or bad-number file that cannot be used stops the run instead of counting
 * as a pass.
 */
#include "validate/screening.h"

#include "door/door.h"
#include "door/number_key.h"
#include "files/bad_numbers.h"
#include "files/log.h"
#include "files/phone_db.h"
#include "session/ask.h"
#include "session/io.h"
#include "session/port.h"
#include "util/fileio.h"
#include "validate/abuse.h"

namespace rv {

Ending FileUnusable(const Text& what) {
  Ending e = AbortEnding(EndingKind::kFileMissing, what);
  e.LocalText = Text(kCRLF) + "Could not open " + what + " - aborting run." + kCRLF;
  return e;
}

Ending BarredNumber(const Door& door, const Text& reason) {
  Ending e = AbortEnding(EndingKind::kBarred, reason,
                         door.exit_info.UserName() + " at " + door.validation.ChosenNumber);
  // The text path's refusal reuses this ending and replaces only these lines, so the kind and the
  // log entries stay the same for both.
  e.CallerLines = {Text(kCRLF) + "Your number has been flagged as a BAD number..." + kCRLF};
  return e;
}

void FillPhoneLogRecord(Door& door) {
  const DateTime now = door.clock().Now();
  const ExitInfo& info = door.exit_info;
  const Text& chosen = door.validation.ChosenNumber;
  // The form that keys as the number chosen; the choice refused a number the record must keep
  // that has none, so only a record never written can lack it.
  Text kept = PlanOf(door.settings, door.platform.numbers.get()).KeptForm(chosen);
  if (kept.empty()) kept = chosen;
  door.validation.PhoneLogRecord =
      MakePhoneLogRecord(&info.Bytes[ExitInfo::kUserName], now.month, now.day, now.year,
                         info.UserRecordNumber(), kept);
}

std::optional<Ending> CheckDuplicateNumber(Door& door) {
  if (!door.settings.UserDirGiven) return std::nullopt;
  Files& files = door.files();
  const Text name = files.ResolveFileName(door.settings.UserDir);
  Text error;
  // Read under the shared lock, then let go: nothing of it is held across the dialogue. A
  // missing file is created; a local log-on is not compared with it.
  const Lookup found = LookUpNumber(files, name, door.validation.ChosenNumber,
                                    PlanOf(door.settings, door.platform.numbers.get()), error,
                                    &door.validation.SearchedDatabase);
  // Tested before the local log-on is let through, so an unusable database ends a local run too.
  if (found == Lookup::kFailed) return FileUnusable(error);
  if (!door.Remote() || found == Lookup::kFree) return std::nullopt;

  WaitSendDone(door);
  return DuplicateNumber();
}

Ending DuplicateNumber() {
  Ending e(EndingKind::kDuplicate);
  e.CallerLines = {
      Text(kCRLF) + "This Phone Number is already in use.  Please leave a note to" + kCRLF,
      Text("the Sysop informing him if there is a problem.") + kCRLF,
      Text(kCRLF) + "Returning you to the BBS..." + kCRLF};
  e.Entries = {{'#', " - PHONE DUPE    - ", true}};
  return e;
}

std::optional<Ending> CheckBadNumber(Door& door) {
  if (!door.settings.BadNumberGiven) return std::nullopt;
  Files& files = door.files();
  const Text name = files.ResolveFileName(door.settings.BadNumberPath);
  Text error;
  switch (CheckBadNumberFile(files, name, door.validation.ChosenNumber,
                             PlanOf(door.settings, door.platform.numbers.get()), error)) {
    case BadNumberCheck::kClear:
    // A file only just created bars nothing yet, so it counts as clear.
    case BadNumberCheck::kCreated:
      return std::nullopt;
    case BadNumberCheck::kFailed:
      // The file's name is put in front here, while CheckDuplicateNumber passes on the lookup's
      // error as it is.
      return FileUnusable(name + ": " + error);
    case BadNumberCheck::kBarred:
      break;
  }
  return BarredNumber(door, "Bad Number Detection");
}

void AskLongDistance(Door& door) {
  ValidationState& v = door.validation;
  using Distance = NumberPlan::Distance;
  const NumberPlan::DistanceVerdict verdict =
      PlanOf(door.settings, door.platform.numbers.get()).LongDistanceOf(v.ChosenNumber);
  if (verdict.Kind != Distance::kAsk) {
    // The number says: nobody is asked about a "1-" the region does not dial.
    v.LongDistanceAnswer = verdict.Kind == Distance::kLocal ? 'N' : 'Y';
    const Text number = DigitsOf(v.ChosenNumber);
    Text why;
    switch (verdict.Kind) {
      case Distance::kOtherArea:
        why = "Area code " + verdict.AreaCode + " is not in the AREACODE list";
        break;
      case Distance::kNoArea:
        why = "Number " + number +
              " has no area code (a mobile, a non-geographic or an unknown number)";
        break;
      case Distance::kAbroad:
        why = "Number " + number + " is in another country";
        break;
      case Distance::kUnread:
        why = "Number " + number + " cannot be read as a number of region " +
              door.settings.NumberRegion.value_or("");
        break;
      default:
        break;
    }
    // A local number has no reason set, so nothing is shown for it.
    if (!why.empty()) {
      ShowNotice(door, Text(kCRLF) + why + " - calling it as long distance." + kCRLF);
    }
    return;
  }
  RefusedAnswers refused;
  for (;;) {
    SendLine(door, Text(kCRLF) + kCRLF + "Will I need to dial a 1- to call you from " +
                       door.settings.YourCitySt + "? <Y/N>");
    const Text line = ReadLine(door);
    // Only the first character counts; an empty line becomes a null character, which is neither Y
    // nor N, and is asked again as a refused answer.
    const char answer = line.empty() ? '\0' : line[0];
    if (answer == 'Y' || answer == 'N') {
      door.validation.LongDistanceAnswer = answer;
      return;
    }
    refused.Add(door);
  }
}

Text ReworkDialNumber(const Text& number, char long_distance_answer, const Settings& s) {
  return PlanOf(s, nullptr).Dial(number, long_distance_answer);
}

bool OutsideLongDistanceWindow(int time, int ld_start, int ld_stop) {
  // With LDSTOP 700 and LDSTART 2300, 1200 is refused, while 2330 and the two limits themselves,
  // 700 and 2300, are allowed.
  return ld_stop < time && time < ld_start;
}

void BuildDialNumber(Door& door) {
  ValidationState& v = door.validation;
  // Replaces the plain copy of the number that ChoosePhoneNumber put in DialNumber. ChosenNumber
  // stays as the caller gave it, for the log and the bad-number file.
  v.DialNumber =
      PlanOf(door.settings, door.platform.numbers.get()).Dial(v.ChosenNumber, v.LongDistanceAnswer);
}

std::optional<Ending> CheckLongDistance(Door& door) {
  const Settings& s = door.settings;
  // NOLDCALL refuses at every hour; the window below can add a refusal but never lift this one.
  bool refused = s.LongDistance == "NOLDCALL";
  if (s.LdWindowGiven) {
    const DateTime now = door.clock().Now();
    // The clock is put in the form of the limits: 14:05 becomes 1405.
    refused =
        refused || OutsideLongDistanceWindow(now.hour * 100 + now.minute, s.LdStart, s.LdStop);
  }
  // A call answered N passes even under NOLDCALL or outside the window.
  if (!refused || door.validation.LongDistanceAnswer != 'Y') return std::nullopt;
  Ending e(EndingKind::kLongDistance);
  e.Entries = {{' ', " - LONG DISTANCE - ", true}};
  e.GoodbyeHeading = Text(kCRLF) + "Long Distance Checking enabled - informing user...";
  e.Goodbye = s.LdGoodbye;
  return e;
}

}  // namespace rv
