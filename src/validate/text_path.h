// Verification by a one-time code sent as a text message through the board's own GSM modem
// (VERIFYBY SMS or CHOICE), beside the callback: the choice of the way, the number's checks for
// a text message, the message, the code's prompt and the verdict. Steps of the run; each of
// the text path's steps runs only when the run has taken that way.
#pragma once

#include <optional>
#include <vector>

#include "door/device_probe.h"
#include "door/ending.h"
#include "util/text.h"
#include "validate/abuse.h"

namespace rv {
struct Door;
struct Settings;

// The way this run verifies the caller (ValidationState::VerifyPath): VERIFYBY SMS the text
// message; CHOICE asks "Verify by (C)allback or (T)ext message? " until the answer is C or T,
// except on a line with no modem on it (a network connection), which takes the text message at
// once; CALLBACK the callback.
void ChooseVerification(Door& door);
bool OnTextPath(const Door& door);

// The text path's own checks of the number, completed as the number key completes it (a
// seven-digit number gets AREACODE entry 1) and read in E.164 form: one the library does not
// hold valid or types as a fixed line only ("Not a Mobile Number"), and one of another country
// than NUMBERREGION's ("Foreign Number"), are refused as a barred number is (11).
[[nodiscard]] std::optional<Ending> CheckTextNumber(Door& door);
// Draws the code; CALLWINDOW again and, with DIALLIMIT, the message counted in the attempts
// file (kind T, under the lock, the limit checked); then the message sent through SMSDEVICE. A
// message the modem did not send ends the run: NOT SENT and the modem's answer line (2),
// nothing raised.
[[nodiscard]] std::optional<Ending> SendCode(Door& door);
// The code's prompt, three tries echoed as "*", until SMSCODETIME has passed since the message
// went; the right code is the verdict of a callback's right password (ConcludeValidated, 0),
// three wrong ones or an expired one NOT VALIDATED with INVALIDGOODBYE (2).
[[nodiscard]] Ending VerifyCode(Door& door);

// The callback path's check of the line: one with no modem on it (a network connection) ends
// the run before anything of a callback is said or sent (errorlevel 6).
[[nodiscard]] std::optional<Ending> CheckModemLine(Door& door);

// SMSTEXT filled in: %c the code, %s SYSNAME1, %% a percent sign.
Text FillTextMessage(const Text& pattern, const Text& code, const Text& system_name);
// JudgeAbuseSettings' part for VERIFYBY and its keywords: SMSDEVICE naming the caller's line is
// turned off (written alike, or, through `probe`, resolved to the same device or the same
// address and port), an SMSTEXT whose message (filled in) a GSM modem cannot send goes back to
// the default, and SMS or CHOICE without NUMBERREGION or SMSDEVICE (or with no message that can
// be sent) go back to CALLBACK, each with its problem.
void JudgeTextMessageSettings(Settings& s, std::vector<AbuseProblem>& problems,
                              const DeviceProbe& probe = nullptr);
}  // namespace rv
