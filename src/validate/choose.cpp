#include "validate/choose.h"

#include <algorithm>

#include "console/local_screen.h"
#include "door/door.h"
#include "files/log.h"
#include "files/phone_db.h"
#include "session/io.h"
#include "session/port.h"
#include "util/timing.h"

namespace rv {

namespace {

constexpr char kInvalidNumber[] = "Invalid character in phone number... Edit your number!!";
constexpr char kFirstDigitOne[] = "Can't have 1 as a first digit... Edit your number!!";

// The refusal of a number to be called back, empty when it may be called. The first digit is
// looked for past blanks and punctuation: "(1900) 555-1234" is a 1-900 call.
Text NumberRefusal(const Text& number, const char* starts_with_one) {
  if (!DialableNumber(number)) return kInvalidNumber;
  if (StartsWithOne(DigitsOf(number))) return starts_with_one;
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
            : NumberRefusal(number, "You can't enter a 1 as your first digit... Try again.");
    if (!refusal.empty()) {
      SendLine(door, Text(kCRLF) + refusal);
      confirmation = 'N';
    }
    if (confirmation == 'Y') break;
  }
  door.validation.ChosenNumber = number;
  if (door.settings.PermanentEdit) {
    SendLine(door, Text(kCRLF) + "Your DATA Phone number will be changed permanently to " + number);
    door.exit_info.SetString(ExitInfo::kDataPhone, 12, number);
  }
}

}  // namespace

bool StartsWithOne(const Text& text) {
  return !text.empty() && text[0] == '1';
}

Text QuickPhoneRefusal(const Text& entry) {
  if (entry == "HOMEPHONE" || entry == "DATAPHONE") return {};
  if (entry.empty()) return "an empty entry is never taken when it is picked";
  const Text refusal = NumberRefusal(entry, kFirstDigitOne);
  return refusal.empty() ? Text() : "refuses it when it is picked: \"" + refusal + "\"";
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
          v.ChosenNumber.empty() ? Text() : NumberRefusal(v.ChosenNumber, kFirstDigitOne);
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
