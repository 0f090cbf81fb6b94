// Abuse protection: a limit on the callbacks to one number (DIALLIMIT) and on the texts
// (SMSLIMIT, SMSHOURLY), the hours in which callbacks are made (CALLWINDOW), the numbering
// database's verdict on a number (NUMBERREGION), and long distance decided by the area code
// (LDBYAREACODE).
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "door/device_probe.h"
#include "door/ending.h"
#include "door/number_classifier.h"
#include "door/settings.h"
#include "util/text.h"

namespace rv {
struct Door;
class Files;

// One of these keywords whose value makes no sense, and why (a clause such as "it needs USERDIR,
// beside whose file the attempts are kept").
struct AbuseProblem {
  std::string_view keyword;
  Text reason;
};

// The one judgement of DIALLIMIT, CALLWINDOW and NUMBERREGION's values (and of VERIFYBY's
// ways' keywords, validate/ways.h), for the run and for the configuration check: turns off in `s`
// each keyword that makes no sense and says why. For NUMBERREGION it loads the numbering database
// through `load` (a null `load` is a platform without one) and hands it over in `numbers` when it
// loaded and knows the region; `probe` resolves the ports DEVICE and SMSDEVICE name, so that the
// caller's line is known however SMSDEVICE writes it (null: as written only).
std::vector<AbuseProblem> JudgeAbuseSettings(Settings& s, const NumberLoader& load,
                                             std::unique_ptr<NumberClassifier>& numbers,
                                             const DeviceProbe& probe = nullptr);

// Once the configuration is read: turns off, with a warning line on the local screen, each of
// these keywords whose value makes no sense, and loads the numbering database for NUMBERREGION
// (turning it off with a warning when it cannot be loaded or does not know the region).
void SettleAbuseSettings(Door& door);

// NUMBERREGION: refuses an impossible, premium-rate or shared-cost number as a barred one is
// refused (errorlevel 11); a number that is possible but not valid only gets a warning.
[[nodiscard]] std::optional<Ending> CheckNumberRegion(Door& door);
// DIALLIMIT: refuses, as a barred number (errorlevel 11), a number dialled DIALLIMIT's n times
// or more within its hours since it was last validated; the caller is told so.
[[nodiscard]] std::optional<Ending> CheckDialLimit(Door& door);
// Just before each dial: CALLWINDOW again (errorlevel 12), and before the run's first dial,
// under one hold of the attempts file's lock, DIALLIMIT again (11) and the run's line written
// (of its way's kind, D for the callback), so that nodes ringing one number at once cannot pass the
// limit. An attempts file that cannot be used then ends the run (1). Nothing goes down the line:
// the caller has been hung up on.
[[nodiscard]] std::optional<Ending> CheckBeforeDial(Door& door);
// CheckBeforeDial's part for a text message, just before it is sent: CALLWINDOW again (12) and,
// under one hold of the attempts file's lock, DIALLIMIT again and the limits on the texts
// (SMSLIMIT for the number, then for the account, SMSHOURLY for the board: 11, "Text Limit
// Reached"), and the run's line written of its way's kind (T), which counts as a dial. The
// caller is still on line and is told.
[[nodiscard]] std::optional<Ending> CheckBeforeText(Door& door);
// CheckBeforeText for a further text of the same run (a code sent again): the same checks, and
// its own line.
[[nodiscard]] std::optional<Ending> CheckBeforeNewCode(Door& door);
// Whether VERIFYBY lets a text be sent (SMS, or CHOICE): the limits on the texts are then in
// force.
bool TextsMayBeSent(const Settings& s);
// LDBYAREACODE: after the long-distance question, an "N" for a number whose area code is none
// of AREACODE's becomes a "Y". Not where the number gave the verdict itself (the numbering plan
// of a region outside North America).
void ApplyLdByAreaCode(Door& door);
// CALLWINDOW: outside the window, the caller is told when to call again (errorlevel 12).
[[nodiscard]] std::optional<Ending> CheckCallWindow(Door& door);

// The attempts file's validation line for this run (a dialled or texted line written): it ends
// the number's count of DIALLIMIT.
void RecordValidatedAttempt(Door& door);

// True when a time of day written hours * 100 + minutes lies in the window from `start`
// (included) to `stop` (excluded), which may run past midnight; equal ends mean always.
bool InsideCallWindow(int time, int start, int stop);
// The area code that decides LDBYAREACODE: the first three digits of a number of 10 or more
// digits after a leading 1 is dropped; empty for a shorter number.
Text AreaCodeOf(const Text& number);
// The attempts file beside the phone-number database named `user_dir`.
Text DialAttemptsFile(Files& files, const Text& user_dir, const char* name);
}  // namespace rv
