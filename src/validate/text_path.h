// Verification by a one-time code sent as a text message through the board's own GSM modem
// (VERIFYBY SMS, or T at CHOICE), a way of verifying beside the callback (validate/ways.h): the
// number's checks for a text message, the message, the code's prompt and the verdict.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "door/device_probe.h"
#include "door/ending.h"
#include "door/step.h"
#include "util/text.h"
#include "validate/abuse.h"

namespace rv {
struct Door;
struct Settings;

// The text message's steps, in order, from the number's checks to the verdict.
std::span<const Step> TextMessageSteps();

// The text path's own checks of the number, read in E.164 form as the board's numbering plan
// keys it (NumberPlan::Key: in North America a seven-digit number gets AREACODE entry 1 first;
// elsewhere the number as written in the region): one the library does not
// hold valid or types as a fixed line only ("Not a Mobile Number"), and one of another country
// than NUMBERREGION's ("Foreign Number"), are refused as a barred number is (11).
[[nodiscard]] std::optional<Ending> CheckTextNumber(Door& door);
// CALLWINDOW again and the message counted in the attempts file (kind T, under the lock, the
// limits checked: DIALLIMIT, SMSLIMIT, SMSHOURLY); then a code drawn and the message sent
// through SMSDEVICE in this node's turn (modem/sms.h's GsmTurn: a busy GSM modem is waited for
// up to a minute, the caller told "Waiting for the text-message modem..." once). A message the
// modem did not send ends the run: NOT SENT and the modem's answer line (2), nothing raised.
[[nodiscard]] std::optional<Ending> SendCode(Door& door);
// The code's prompt, after the offer of a new code, three tries echoed as "*", until
// SMSCODETIME has passed since the message went; R, once, sends a new code in place of the
// first (counted as the first was; no try spent; a refusal told and the first code kept). The
// right code is the verdict of a callback's right password (ConcludeValidated, 0), three wrong
// ones or an expired one NOT VALIDATED with INVALIDGOODBYE (2).
[[nodiscard]] Ending VerifyCode(Door& door);

// SMSTEXT filled in: %c the code, %s SYSNAME1, %% a percent sign.
Text FillTextMessage(const Text& pattern, const Text& code, const Text& system_name);
// What the text message needs of the settings (Way::JudgeSettings): SMSDEVICE naming the
// caller's line is turned off (written alike, or, through `probe`, resolved to the same device
// or the same address and port) and an SMSTEXT whose message (filled in) a GSM modem cannot
// send goes back to the default, each with its problem; then why no message can be sent at all
// (no NUMBERREGION, no SMSDEVICE, no text that can be sent), empty when one can.
Text JudgeTextMessageSettings(Settings& s, std::vector<AbuseProblem>& problems,
                              const DeviceProbe& probe);
}  // namespace rv
