#include "validate/choose.h"

#include <algorithm>

#include "console/local_screen.h"
#include "door/door.h"
#include "door/number_key.h"
#include "files/log.h"
#include "files/phone_db.h"
#include "session/io.h"
#include "session/port.h"
#include "util/timing.h"

namespace rv {

namespace {

constexpr char kInvalidNumber[] = "Invalid character in phone number... Edit your number!!";
constexpr char kTooLong[] = "That number is too long to keep on file... Edit your number!!";

// Whether the board keeps `number`: the database's record, or with EDITPHONE 2 a typed
// number longer than the data phone's 12 characters.
bool MustBeKept(const Door& door, const Text& number, bool typed) {
  const Settings& s = door.settings;
  return s.UserDirGiven || (typed && s.PermanentEdit && number.size() > 12);
}

// The refusal of a number to be called back, empty when it may be called. The first digit is
// looked for past blanks and punctuation: "(1900) 555-1234" is a 1-900 call. A number the
// board keeps must have a form of 12 characters that keys as it does: never one cut short.
Text NumberRefusal(const Door& door, const Text& number, const char* starts_with_one, bool typed) {
  const NumberPlan plan = PlanOf(door.settings, door.platform.numbers.get());
  if (!plan.Dialable(number)) return kInvalidNumber;
  if (plan.RefusesLeadingOne(number)) return starts_with_one;
  if (MustBeKept(door, number, typed) && plan.KeptForm(number).empty()) return kTooLong;
  return {};
}

// The number that a QUICKPHONE entry names.
Text QuickPhoneNumber(const Door& door, const Text& entry) {
  if (entry == "HOMEPHONE") return door.exit_info.HomePhone();
  if (entry == "DATAPHONE") return door.exit_info.DataPhone();
  return entry;
}

// Shows the menu and returns the first character of the answer, upper case.
char AskMenu(Door& door, int count) {
  static const char* const kCountText[] = {"", " one phone number ", " two phone numbers "};
  static const char* const kPromptText[] = {"", "<1,A,E>:", "<1,2,A,E>:"};
  const Settings& s = door.settings;
  SendLine(door, Text(kCRLF) + "I have" + kCountText[count] + "for you:" + kCRLF);
  for (int i = 0; i < count; ++i) {
    SendLine(door, Text(kCRLF) + "<" + static_cast<char>('1' + i) + "> " +
                       door.validation.MenuNumbers[i]);
  }
  SendLine(door, Text(kCRLF) + "<A> Abort Validation Procedure" + kCRLF);
  if (s.EditAllowed) SendLine(door, Text("<E> Edit Phone #") + kCRLF);
  // E is offered in the prompt whether or not editing is allowed.
  SendLine(door, Text(kCRLF) + "Select a Phone Number or Option: " + kPromptText[count] + " ");
  const Text line = ReadLine(door);
  return line.empty() ? '\0' : line[0];
}

Ending UserAbort() {
  Ending e(EndingKind::kUserAbort);
  e.CallerLines = {Text(kCRLF) + kCRLF + "Returning you to the BBS..." + kCRLF};
  e.Entries = {{'*', " - USER ABORT    - ", true}};
  return e;
}

void OptionNotAvailable(Door& door) {
  SendLine(door, "Option Not Available!");
  SendModem(door, "\a");
  WaitSendDone(door);
  door.validation.ChosenNumber.clear();
  PauseSeconds(door.clock(), 1);
}

// The edit dialogue, repeated until the caller confirms a number that may be called.
void EditPhoneNumber(Door& door) {
  Text number;
  for (;;) {
    SendLine(door, Text(kCRLF) + "Enter New Phone Number: ");
    number = ReadLine(door);
    if (!number.empty()) number.pop_back();  // the CR, or the sixteenth character
    SendLine(door, Text(kCRLF) + "You entered " + number);
    SendLine(door, Text(kCRLF) + "Is this correct? ");
    const Text answer = ReadLine(door);
    char confirmation = answer.empty() ? '\0' : answer[0];
    // An empty number is no number to refuse: confirmed, it leads back to the menu.
    const Text refusal =
        number.empty()
            ? Text()
            : NumberRefusal(door, number, "You can't enter a 1 as your first digit... Try again.",
                            true);
    if (!refusal.empty()) {
      SendLine(door, Text(kCRLF) + refusal);
      confirmation = 'N';
    }
    if (confirmation == 'Y') break;
  }
  door.validation.ChosenNumber = number;
  if (door.settings.PermanentEdit) {
    // Longer than the field: the form a record keeps, never the number cut short.
    Text kept = number;
    if (kept.size() > 12) {
      kept = PlanOf(door.settings, door.platform.numbers.get()).KeptForm(number);
    }
    SendLine(door, Text(kCRLF) + "Your DATA Phone number will be changed permanently to " + kept);
    door.exit_info.SetString(ExitInfo::kDataPhone, 12, kept);
  }
}

}  // namespace

bool StartsWithOne(const Text& text) {
  return !text.empty() && text[0] == '1';
}

std::optional<Ending> ChoosePhoneNumber(Door& door) {
  const Settings& s = door.settings;
  ValidationState& v = door.validation;
  SendLine(door, kCRLF);
  CheckCarrier(door);
  const int count = std::clamp(s.QuickPhoneCount, 0, 2);
  for (int i = 0; i < count; ++i) v.MenuNumbers[i] = QuickPhoneNumber(door, s.QuickPhones[i]);

  for (;;) {
    const char answer = AskMenu(door, count);
    const bool accepted = answer == 'A' || answer == 'E' || (answer == '1' && count >= 1) ||
                          (answer == '2' && count >= 2);
    SendLine(door, kCRLF);
    if (!accepted) continue;

    if (answer == 'A') return UserAbort();
    if (answer == 'E') {
      if (s.EditAllowed) {
        EditPhoneNumber(door);
      } else {
        OptionNotAvailable(door);
      }
    } else {
      v.ChosenNumber = v.MenuNumbers[answer - '1'];
      // An empty entry is simply not taken; the menu follows again.
      const Text refusal =
          v.ChosenNumber.empty()
              ? Text()
              : NumberRefusal(door, v.ChosenNumber,
                              "Can't have 1 as a first digit... Edit your number!!", false);
      if (!refusal.empty()) {
        SendLine(door, Text(kCRLF) + refusal);
        v.ChosenNumber.clear();
      }
    }
    if (!v.ChosenNumber.empty()) break;
  }

  v.DialNumber = v.ChosenNumber;
  WritePhoneField(door);  // direct mode only
  CheckCarrier(door);
  return std::nullopt;
}

}  // namespace rv
