#include "validate/text_path.h"

#include <algorithm>
#include <stdexcept>

#include "door/device_address.h"
#include "door/door.h"
#include "door/number_key.h"
#include "files/log.h"
#include "modem/sms.h"
#include "session/io.h"
#include "session/port.h"
#include "util/gsm_alphabet.h"
#include "util/one_time_code.h"
#include "validate/abuse.h"
#include "validate/callback.h"
#include "validate/screening.h"
#include "validate/verdict.h"

namespace rv {

namespace {

// A number the text path refuses: the barred number's ending, with words of its own for the
// caller.
Ending RefusedForText(const Door& door, const Text& reason) {
  Ending e = BarredNumber(door, reason);
  // Replaces the BAD number lines BarredNumber put there; its log reason and ending kind stay.
  e.CallerLines = {Text(kCRLF) + "A code can be sent only to a mobile phone number in this " +
                   "country." + kCRLF};
  return e;
}

// The modem's words on the local screen: its text is untrusted, control bytes go.
Text Printable(Text text) {
  DeleteCharRange(text, 0, 0x1F);
  DeleteCharRange(text, 0x7F, 0xFF);
  return text;
}

Ending NotSent(const Text& answer) {
  Ending e(EndingKind::kNotSent);
  e.LocalText = Text(kCRLF) + "Text message not sent: " + Printable(answer) + kCRLF;
  e.CallerLines = {Text(kCRLF) + "The text message could not be sent. Please try again later." +
                   kCRLF};
  e.Entries = {{' ', " - NOT SENT      - ", true}, {' ', " - ERR : " + answer, false}};
  return e;
}

// Two device values that name one line: the same path or the same host and port as written,
// or, as the host resolves them through `probe`, one file (a device by its number, whatever
// link or descriptor reaches it) or one address and port.
bool SameLine(const Text& a, const Text& b, const DeviceProbe& probe) {
  using Kind = DeviceAddress::Kind;
  const DeviceAddress x = ParseDevice(a), y = ParseDevice(b);
  const auto local = [](Kind k) { return k == Kind::kPath || k == Kind::kInherited; };
  if (x.kind == Kind::kNetwork && y.kind == Kind::kNetwork) {
    if (x.host == y.host && x.service == y.service) return true;
    if (!probe) return false;
    const DeviceFacts fx = probe(x), fy = probe(y);
    return std::any_of(fx.endpoints.begin(), fx.endpoints.end(), [&](const Text& e) {
      return std::find(fy.endpoints.begin(), fy.endpoints.end(), e) != fy.endpoints.end();
    });
  }
  if (!local(x.kind) || !local(y.kind)) return false;
  if (x.kind == Kind::kPath && y.kind == Kind::kPath && x.path == y.path) return true;
  if (!probe) return false;
  const Text fx = probe(x).file_id;
  return !fx.empty() && fx == probe(y).file_id;
}

constexpr Step kTextMessageSteps[] = {
    CheckTextNumber,   // not a mobile number, a foreign one: 11
    CheckCallWindow,   // 12
    SendCode,          // not sent: 2
    Ends<VerifyCode>,  // 0 validated, 2 not validated
};

}  // namespace

std::span<const Step> TextMessageSteps() {
  return kTextMessageSteps;
}

std::optional<Ending> CheckTextNumber(Door& door) {
  const Settings& s = door.settings;
  ValidationState& v = door.validation;
  NumberClassifier* numbers = door.platform.numbers.get();
  // The number as the ledger keys it: E.164 once the library reads it.
  const Text number = PlanOf(s, numbers).Key(v.ChosenNumber);
  // With no classifier or no region nothing can be said of the number, so it is refused as not
  // valid.
  const TextReach reach = numbers != nullptr && s.NumberRegion
                              ? numbers->ForText(number, *s.NumberRegion)
                              : TextReach::kNotValid;
  switch (reach) {
    case TextReach::kNotValid:
    case TextReach::kFixedLine:
      return RefusedForText(door, "Not a Mobile Number");
    case TextReach::kForeign:
      return RefusedForText(door, "Foreign Number");
    case TextReach::kMobile:
      break;
  }
  // SendCode texts this form; ChosenNumber stays as it was, and the caller is shown that one.
  v.TextNumber = number;
  // The log's entries name the number the code went to.
  v.DialNumber = number;
  return std::nullopt;
}

namespace {

// A new code drawn and sent through SMSDEVICE, its time limit started once it went; the
// message already counted. A message the modem did not send: NOT SENT, the code cleared.
std::optional<Ending> TextANewCode(Door& door) {
  const Settings& s = door.settings;
  ValidationState& v = door.validation;
  if (!door.platform.Random) throw std::logic_error("no random source for the code");
  v.Code = DrawCode(door.platform.Random);
  TextMessageResult sent;
  {
    Text message = FillTextMessage(s.SmsText, v.Code, s.SystemName1);
    const WipeOnExit wipe_message(message);
    SendLine(door,
             Text(kCRLF) + "Sending a text message with your code to " + v.ChosenNumber + "...");
    SerialPort* gsm = door.platform.sms_port;
    // The nodes' turns at their one GSM modem are taken beside the attempts file.
    const GsmTurn turn{DialAttemptsFile(door.files(), s.UserDir, kGsmTurnLockName), [&door] {
                         SendLine(door, Text(kCRLF) + "Waiting for the text-message modem...");
                       }};
    // The modem's words come back with the code masked: they go to the log and the screen.
    sent = gsm != nullptr ? SendTextMessage(door, *gsm, v.TextNumber, message, v.Code, turn)
                          : TextMessageResult{false, "No GSM modem on this system"};
  }
  if (!sent.Sent) {
    Wipe(v.Code);
    return NotSent(sent.Answer);
  }
  v.CodeExpiresUs = door.clock().MonotonicUs() + int64_t{s.SmsCodeMinutes} * 60 * 1'000'000;
  ShowLocal(door, Text(kCRLF) + "Text message sent to " + v.TextNumber + " (" +
                      Printable(sent.Answer) + ")." + kCRLF);
  return std::nullopt;
}

// R at the code's prompt: a new code in place of the first, counted by every limit as the
// first was. A refusal (a limit reached, CALLWINDOW's end passed) is told to the caller in its
// own words, and the first code still holds; so it does when the GSM modem does not send the
// new one. Only an attempts file that cannot be used ends the run, as before the first text.
std::optional<Ending> SendCodeAgain(Door& door) {
  ValidationState& v = door.validation;
  if (std::optional<Ending> refused = CheckBeforeNewCode(door)) {
    if (refused->Kind == EndingKind::kFileMissing) return refused;
    const Text why = refused->Entries.empty() ? Text() : refused->Entries.back().Status;
    ShowLocal(door, Text(kCRLF) + "No new code sent" + why + "." + kCRLF);
    for (const Text& line : refused->CallerLines) SendLine(door, line);
    return std::nullopt;
  }
  Text first = v.Code;
  const int64_t first_expires_us = v.CodeExpiresUs;
  if (std::optional<Ending> failed = TextANewCode(door)) {
    v.Code = first;
    v.CodeExpiresUs = first_expires_us;
    Wipe(first);
    ShowLocal(door, failed->LocalText);
    SendLine(door,
             Text(kCRLF) + "The new code could not be sent; the first one still holds." + kCRLF);
    return std::nullopt;
  }
  Wipe(first);  // void: only the new code is taken
  return std::nullopt;
}

}  // namespace

std::optional<Ending> SendCode(Door& door) {
  if (auto end = CheckBeforeText(door)) return end;
  return TextANewCode(door);
}

Ending VerifyCode(Door& door) {
  ValidationState& v = door.validation;
  const Text prompt =
      Text(kCRLF) + "A code has been sent to " + v.ChosenNumber + ". Please enter it: ";
  // The offer, a line of its own just before the prompt.
  SendLine(door, Text(kCRLF) + "If no code comes, type R and Enter for a new one.");
  SendLine(door, prompt);
  bool right = false, expired = false, sent_again = false;
  door.session.PasswordMask = true;
  for (int tries = 0; tries < 3 && !right;) {
    std::optional<Text> line = ReadLineBefore(door, v.CodeExpiresUs);
    if (!line || door.clock().MonotonicUs() >= v.CodeExpiresUs) {
      if (line) Wipe(*line);
      expired = true;
      break;
    }
    const WipeOnExit wipe_line(*line);
    std::string_view typed = *line;
    if (!typed.empty() && typed.back() == kCR[0]) typed.remove_suffix(1);
    if (typed == "R" && !sent_again) {
      // Once, and no try spent.
      sent_again = true;
      door.session.PasswordMask = false;
      if (std::optional<Ending> end = SendCodeAgain(door)) {
        Wipe(v.Code);
        return *end;
      }
      SendLine(door, prompt);
      door.session.PasswordMask = true;
      continue;
    }
    right = ConstantTimeEqual(typed, v.Code);
    // A wrong code is answered at once: the code itself cannot be guessed in three tries.
    if (!right && ++tries < 3) SendLine(door, Text(kCRLF) + "Wrong code. Please enter it: ");
  }
  door.session.PasswordMask = false;
  Wipe(v.Code);
  if (expired) SendLine(door, Text(kCRLF) + "The code has expired." + kCRLF);
  if (!right) {
    ShowLocal(door, Text(kCRLF) + "Validation Unsuccessful - Displaying File..." + kCRLF);
    auto file = OpenForReading(door, door.settings.InvalidGoodbye);
    ShowTextFile(door, *file);
    CloseTheCall(door);
    return VerdictOfCall(EndingKind::kNotValidated);
  }
  v.Validated = true;
  if (auto end = ConcludeValidated(door)) return *end;
  return VerdictOfCall(EndingKind::kValidated);
}

Text FillTextMessage(const Text& pattern, const Text& code, const Text& system_name) {
  // Its length first: the text grows in one buffer, so no copy of a part of it is left on the
  // heap (it holds the code).
  size_t length = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (pattern[i] == '%' && (next == 'c' || next == 's' || next == '%')) {
      length += next == 'c' ? code.size() : next == 's' ? system_name.size() : 1;
      ++i;
    } else {
      ++length;
    }
  }
  Text out;
  out.reserve(length);
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (pattern[i] == '%' && (next == 'c' || next == 's' || next == '%')) {
      out += next == 'c' ? code : next == 's' ? system_name : Text("%");
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

Text JudgeTextMessageSettings(Settings& s, std::vector<AbuseProblem>& problems,
                              const DeviceProbe& probe) {
  const Text caller_line = s.Device.value_or("/dev/ttyS" + std::to_string(s.PortNumber));
  if (s.SmsDevice && SameLine(*s.SmsDevice, caller_line, probe)) {
    problems.push_back({"SMSDEVICE", "it names the caller's line (DEVICE), not a GSM modem"});
    s.SmsDevice.reset();
  }
  // What the modem is handed: the text filled in, a code of six digits in place of %c.
  const Text code(kCodeDigits, '0');
  const Text fallback = Settings{}.SmsText;
  Text why = GsmTextProblem(FillTextMessage(s.SmsText, code, s.SystemName1));
  if (!why.empty() && s.SmsText != fallback) {
    problems.push_back({"SMSTEXT", "filled in with the code and SYSNAME1, " + why +
                                       "; the default text is sent instead"});
    s.SmsText = fallback;
    why = GsmTextProblem(FillTextMessage(s.SmsText, code, s.SystemName1));
  }
  if (!s.NumberRegion) return "it needs NUMBERREGION, since the number is sent in E.164 form";
  if (!s.UserDirGiven) {
    return "it needs USERDIR, beside whose file the texts are counted for their limits";
  }
  if (!s.SmsDevice) return "it needs SMSDEVICE, the GSM modem the message is sent through";
  if (!why.empty()) {
    return "no text message can be sent: the default SMSTEXT filled in with SYSNAME1, " + why;
  }
  return {};
}

}  // namespace rv
