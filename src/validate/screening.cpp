#include "validate/screening.h"

#include "door/door.h"
#include "door/termination.h"
#include "files/bad_numbers.h"
#include "files/log.h"
#include "files/phone_db.h"
#include "session/io.h"
#include "session/port.h"
#include "util/fileio.h"
#include "validate/abuse.h"
#include "validate/callback.h"

namespace rv {

void FileUnusable(Door& door, const Text& name, const Text& why) {
  ShowLocal(door, Text(kCRLF) + "Could not open " + name + ": " + why + " - aborting run." + kCRLF);
  AbortRun(door, name);
  FossilClose(door);
  ExitDoor(door, 1);
}

void RefuseAsBadNumber(Door& door, const Text& reason) {
  SendLine(door, Text(kCRLF) + "Your number has been flagged as a BAD number..." + kCRLF);
  AbortRun(door, reason, door.exit_info.UserName() + " at " + door.validation.ChosenNumber);
  FossilClose(door);
  ExitDoor(door, 11);
}

namespace {

void FillPhoneLogRecord(Door& door) {
  const DateTime now = door.clock().Now();
  const ExitInfo& info = door.exit_info;
  door.validation.PhoneLogRecord =
      MakePhoneLogRecord(&info.Bytes[ExitInfo::kUserName], now.month, now.day, now.year,
                         info.UserRecordNumber(), door.validation.ChosenNumber);
}

bool LeadingCode(const Text& number, const Text& code) {
  return number.compare(0, 3, code) == 0;
}

}  // namespace

void CheckDuplicateNumber(Door& door) {
  if (!door.settings.UserDirGiven) return;
  ValidationState& v = door.validation;
  Files& files = door.files();
  const Text name = files.ResolveFileName(door.settings.UserDir);
  const bool existed = files.FileExists(name);
  Text error;
  v.Database = PhoneDatabase::Open(files, name, error);
  if (!v.Database) FileUnusable(door, name, error);
  if (!door.Remote() || !existed) return;
  if (!v.Database->Contains(v.ChosenNumber)) return;

  WaitSendDone(door);
  SendLine(door,
           Text(kCRLF) + "This Phone Number is already in use.  Please leave a note to" + kCRLF);
  SendLine(door, Text("the Sysop informing him if there is a problem.") + kCRLF);
  SendLine(door, Text(kCRLF) + "Returning you to the BBS..." + kCRLF);
  WriteLogEntry(door, {'#', " - PHONE DUPE    - ", true});
  v.Database.reset();
  FossilClose(door);
  ExitDoor(door, 4);
}

void CheckBadNumber(Door& door) {
  if (!door.settings.BadNumberGiven) return;
  Files& files = door.files();
  const Text name = files.ResolveFileName(door.settings.BadNumberPath);
  Text error;
  switch (CheckBadNumberFile(files, name, door.validation.ChosenNumber, error)) {
    case BadNumberCheck::kClear:
    case BadNumberCheck::kCreated:
      return;
    case BadNumberCheck::kFailed:
      FileUnusable(door, name, error);
    case BadNumberCheck::kBarred:
      break;
  }
  RefuseAsBadNumber(door, "Bad Number Detection");
}

void AskLongDistance(Door& door) {
  char answer = 0;
  while (answer != 'Y' && answer != 'N') {
    SendLine(door, Text(kCRLF) + kCRLF + "Will I need to dial a 1- to call you from " +
                       door.settings.YourCitySt + "? <Y/N>");
    const Text line = ReadLine(door);
    answer = line.empty() ? '\0' : line[0];
  }
  door.validation.LongDistanceAnswer = answer;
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
  v.DialNumber = ReworkDialNumber(v.DialNumber, v.LongDistanceAnswer, door.settings);
}

void ApplyLongDistanceWindow(Door& door) {
  Settings& s = door.settings;
  if (!s.LdWindowGiven) return;
  const DateTime now = door.clock().Now();
  if (OutsideLongDistanceWindow(now.hour * 100 + now.minute, s.LdStart, s.LdStop)) {
    s.LongDistance = "NOLDCALL";
  }
}

void ScreenNumber(Door& door) {
  CheckDuplicateNumber(door);
  CheckBadNumber(door);
  CheckNumberRegion(door);
  CheckDialLimit(door);
  FillPhoneLogRecord(door);
  AskLongDistance(door);
  ApplyLdByAreaCode(door);
  BuildDialNumber(door);
  ApplyLongDistanceWindow(door);
  if (door.settings.LongDistance == "NOLDCALL" && door.validation.LongDistanceAnswer == 'Y') {
    WriteLogEntry(door, {' ', " - LONG DISTANCE - ", true});
    ShowLocal(door, Text(kCRLF) + "Long Distance Checking enabled - informing user...");
    auto file = OpenForReading(door, door.settings.LdGoodbye);
    ShowTextFile(door, *file);
    FossilClose(door);
    ExitDoor(door, 7);
  }
  CheckCallWindow(door);
  CallBackAndVerify(door);
}

}  // namespace rv
