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
  e.CallerLines = {Text(kCRLF) + "Your number has been flagged as a BAD number..." + kCRLF};
  return e;
}

void FillPhoneLogRecord(Door& door) {
  const DateTime now = door.clock().Now();
  const ExitInfo& info = door.exit_info;
  door.validation.PhoneLogRecord =
      MakePhoneLogRecord(&info.Bytes[ExitInfo::kUserName], now.month, now.day, now.year,
                         info.UserRecordNumber(), door.validation.ChosenNumber);
}

namespace {

bool LeadingCode(const Text& number, const Text& code) {
  return number.compare(0, 3, code) == 0;
}

}  // namespace

std::optional<Ending> CheckDuplicateNumber(Door& door) {
  if (!door.settings.UserDirGiven) return std::nullopt;
  Files& files = door.files();
  const Text name = files.ResolveFileName(door.settings.UserDir);
  Text error;
  // Read under the shared lock, then let go: nothing of it is held across the dialogue. A
  // missing file is created; a local log-on is not compared with it.
  const Lookup found = LookUpNumber(files, name, door.validation.ChosenNumber,
                                    PlanOf(door.settings, door.platform.numbers.get()), error);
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
    case BadNumberCheck::kCreated:
      return std::nullopt;
    case BadNumberCheck::kFailed:
      return FileUnusable(name + ": " + error);
    case BadNumberCheck::kBarred:
      break;
  }
  return BarredNumber(door, "Bad Number Detection");
}

void AskLongDistance(Door& door) {
  RefusedAnswers refused;
  for (;;) {
    SendLine(door, Text(kCRLF) + kCRLF + "Will I need to dial a 1- to call you from " +
                       door.settings.YourCitySt + "? <Y/N>");
    const Text line = ReadLine(door);
    const char answer = line.empty() ? '\0' : line[0];
    if (answer == 'Y' || answer == 'N') {
      door.validation.LongDistanceAnswer = answer;
      return;
    }
    refused.Add(door);
  }
}

Text ReworkDialNumber(const Text& number, char long_distance_answer, const Settings& s) {
  // Punctuation goes; blanks stay (modems skip them). Nothing but digits and blanks may reach
  // the dial command, whatever the choice of number let through.
  Text dial;
  for (char ch : number) {
    if ((ch >= '0' && ch <= '9') || ch == ' ') dial.push_back(ch);
  }
  const bool answer_no = long_distance_answer == 'N';
  const auto last_seven = [&dial] { dial = dial.substr(dial.size() - 7); };
  if (dial.size() >= 10) {
    if (s.AreaCodeCount >= 1 && LeadingCode(dial, s.AreaCodes[0])) {
      if (answer_no || s.StripAreaCode) last_seven();
    } else {
      // Each later code is tried against the number as the earlier ones left it.
      for (int i = 1; i < s.AreaCodeCount && i < static_cast<int>(s.AreaCodes.size()); ++i) {
        if (LeadingCode(dial, s.AreaCodes[i]) && answer_no && s.StripAreaCode) last_seven();
      }
    }
  }
  if (long_distance_answer == 'Y') dial = "1" + dial;
  return dial;
}

bool OutsideLongDistanceWindow(int time, int ld_start, int ld_stop) {
  return ld_stop < time && time < ld_start;
}

void BuildDialNumber(Door& door) {
  ValidationState& v = door.validation;
  v.DialNumber = ReworkDialNumber(v.ChosenNumber, v.LongDistanceAnswer, door.settings);
}

std::optional<Ending> CheckLongDistance(Door& door) {
  const Settings& s = door.settings;
  bool refused = s.LongDistance == "NOLDCALL";
  if (s.LdWindowGiven) {
    const DateTime now = door.clock().Now();
    refused =
        refused || OutsideLongDistanceWindow(now.hour * 100 + now.minute, s.LdStart, s.LdStop);
  }
  if (!refused || door.validation.LongDistanceAnswer != 'Y') return std::nullopt;
  Ending e(EndingKind::kLongDistance);
  e.Entries = {{' ', " - LONG DISTANCE - ", true}};
  e.GoodbyeHeading = Text(kCRLF) + "Long Distance Checking enabled - informing user...";
  e.Goodbye = s.LdGoodbye;
  return e;
}

}  // namespace rv
