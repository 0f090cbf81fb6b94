#include "validate/choose.h"

#include <algorithm>

#include "console/local_screen.h"
#include "door/door.h"
#include "door/number_key.h"
#include "files/log.h"
#include "files/phone_db.h"
#include "session/ask.h"
#include "session/io.h"
#include "session/port.h"

namespace rv {

namespace {

constexpr char kInvalidNumber[] = "Invalid character in phone number... Edit your number!!";
constexpr char kFirstDigitOne[] = "Can't have 1 as a first digit... Edit your number!!";
constexpr char kTooLong[] = "That number is too long to keep on file... Edit your number!!";

// Whether the board keeps `number`: the database's record, or with EDITPHONE 2 a typed
// number longer than the data phone's 12 characters.
bool MustBeKept(const Settings& s, const Text& number, bool typed) {
  return s.UserDirGiven || (typed && s.PermanentEdit && number.size() > 12);
}

// The refusal of a number to be called back, empty when it may be called. The first digit is
// looked for past blanks and punctuation: "(1900) 555-1234" is a 1-900 call. A number the
// board keeps must have a form of 12 characters that keys as it does: never one cut short.
Text NumberRefusal(const Settings& s, const NumberPlan& plan, const Text& number,
                   const char* starts_with_one, bool typed) {
  if (!plan.Dialable(number)) return kInvalidNumber;
  if (plan.RefusesLeadingOne(number)) return starts_with_one;
  if (MustBeKept(s, number, typed) && plan.KeptForm(number).empty()) return kTooLong;
  return {};
}

Text NumberRefusal(const Door& door, const Text& number, const char* starts_with_one, bool typed) {
  return NumberRefusal(door.settings, PlanOf(door.settings, door.platform.numbers.get()), number,
                       starts_with_one, typed);
}

// A listed number that the menu takes when it is picked (the refusal's words do not matter).
bool MayBeCalled(const Door& door, const Text& number) {
  return !number.empty() && NumberRefusal(door, number, "refused", false).empty();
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

// Its second's pause is the one every refused answer gets (RefusedAnswers).
void OptionNotAvailable(Door& door) {
  SendLine(door, "Option Not Available!");
  SendModem(door, "\a");
  WaitSendDone(door);
  door.validation.ChosenNumber.clear();
}

// A listed number the caller may pick: ChosenNumber, or the refusal's words and nothing.
bool TakeListedNumber(Door& door, int entry) {
  ValidationState& v = door.validation;
  v.ChosenNumber = v.MenuNumbers[entry];
  // An empty entry is simply not taken; the menu follows again.
  if (v.ChosenNumber.empty()) return false;
  const Text refusal = NumberRefusal(door, v.ChosenNumber, kFirstDigitOne, false);
  if (refusal.empty()) return true;
  SendLine(door, Text(kCRLF) + refusal);
  v.ChosenNumber.clear();
  return false;
}

// The edit dialogue, repeated until the caller confirms a number that may be called; each
// round without one is an answer the menu's dialogue refused. False for an empty number
// confirmed: back to the menu.
bool EditPhoneNumber(Door& door, RefusedAnswers& refused) {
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
    refused.Add(door);
  }
  if (number.empty()) {
    refused.Add(door);
    return false;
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
  return true;
}

}  // namespace

bool StartsWithOne(const Text& text) {
  return !text.empty() && text[0] == '1';
}

Text QuickPhoneRefusal(const Text& entry) {
  if (entry == "HOMEPHONE" || entry == "DATAPHONE") return {};
  if (entry.empty()) return "an empty entry is never taken when it is picked";
  // Judged by the digit rules and as a number nothing keeps: the check reads each line alone.
  const Text refusal = NumberRefusal(Settings{}, NumberPlan{}, entry, kFirstDigitOne, false);
  return refusal.empty() ? Text() : "refuses it when it is picked: \"" + refusal + "\"";
}

std::optional<Ending> ChoosePhoneNumber(Door& door) {
  const Settings& s = door.settings;
  ValidationState& v = door.validation;
  SendLine(door, kCRLF);
  CheckCarrier(door);
  const int count = std::clamp(s.QuickPhoneCount, 0, 2);
  bool any_callable = false;
  for (int i = 0; i < count; ++i) {
    v.MenuNumbers[i] = QuickPhoneNumber(door, s.QuickPhones[i]);
    any_callable |= MayBeCalled(door, v.MenuNumbers[i]);
  }
  // Without editing and without a number that may be called, only A leads anywhere: any
  // other answer ends the run at once, as A would.
  const bool only_abort = !s.EditAllowed && !any_callable;

  // The menu and its edit dialogue count together: neither goes forward without a number.
  RefusedAnswers refused;
  for (;;) {
    const char answer = AskMenu(door, count);
    const bool accepted = answer == 'A' || answer == 'E' || (answer == '1' && count >= 1) ||
                          (answer == '2' && count >= 2);
    SendLine(door, kCRLF);
    if (accepted) {
      if (answer == 'A') return UserAbort();
      if (answer == 'E' && s.EditAllowed) {
        if (EditPhoneNumber(door, refused)) break;
        continue;  // its empty number was counted as its round
      }
      if (answer == 'E') {
        OptionNotAvailable(door);
      } else if (TakeListedNumber(door, answer - '1')) {
        break;
      }
    }
    if (only_abort) return UserAbort();
    refused.Add(door);
  }

  v.DialNumber = v.ChosenNumber;
  WritePhoneField(door);  // direct mode only
  CheckCarrier(door);
  return std::nullopt;
}

}  // namespace rv
