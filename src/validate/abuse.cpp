#include "validate/abuse.h"

#include <algorithm>
#include <cstdio>

#include "door/door.h"
#include "door/number_key.h"
#include "files/dial_attempts.h"
#include "files/log.h"
#include "files/phone_db.h"
#include "session/io.h"
#include "session/port.h"
#include "util/fileio.h"
#include "validate/screening.h"
#include "validate/ways.h"

namespace rv {

namespace {

void Warn(Door& door, const Text& text) {
  ShowNotice(door, Text(kCRLF) + text + kCRLF);
}

Text Clock24(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", v / 100, v % 100);
  return buf;
}

}  // namespace

bool InsideCallWindow(int time, int start, int stop) {
  if (start == stop) return true;
  if (start < stop) return start <= time && time < stop;
  return time >= start || time < stop;  // past midnight
}

Text AreaCodeOf(const Text& number) {
  Text digits = DigitsOf(number);
  if (!digits.empty() && digits[0] == '1') digits.erase(0, 1);
  return digits.size() >= 10 ? digits.substr(0, 3) : Text();
}

Text DialAttemptsFile(Files& files, const Text& user_dir, const char* name) {
  return files.ResolveFileName(FolderPart(files.ResolveFileName(user_dir)) + name);
}

std::vector<AbuseProblem> JudgeAbuseSettings(Settings& s, const NumberLoader& load,
                                             std::unique_ptr<NumberClassifier>& numbers) {
  std::vector<AbuseProblem> problems;
  // Each value was read strictly already (a line the door could not read set nothing); what is
  // left is what the keywords need of each other and of the system.
  if (s.DialLimit && !s.UserDirGiven) {
    problems.push_back({"DIALLIMIT", "it needs USERDIR, beside whose file the attempts are kept"});
    s.DialLimit.reset();
  }
  numbers.reset();
  if (s.NumberRegion) {
    Text error;
    std::unique_ptr<NumberClassifier> loaded = load ? load(error) : nullptr;
    if (!loaded) {
      if (error.empty()) error = "none on this system";
      problems.push_back(
          {"NUMBERREGION", "the number library could not be loaded (" + error + ")"});
      s.NumberRegion.reset();
    } else if (!loaded->KnowsRegion(*s.NumberRegion)) {
      problems.push_back(
          {"NUMBERREGION", "the number library knows no region \"" + *s.NumberRegion + "\""});
      s.NumberRegion.reset();
    } else {
      numbers = std::move(loaded);
    }
  }
  JudgeVerifyBy(s, problems);
  return problems;
}

void SettleAbuseSettings(Door& door) {
  std::unique_ptr<NumberClassifier> numbers;
  for (const AbuseProblem& p :
       JudgeAbuseSettings(door.settings, door.platform.LoadNumbers, numbers)) {
    Warn(door, Text(p.keyword) + " ignored: " + p.reason + ".");
  }
  door.platform.numbers = std::move(numbers);
}

std::optional<Ending> CheckNumberRegion(Door& door) {
  const Settings& s = door.settings;
  NumberClassifier* numbers = door.platform.numbers.get();
  if (!s.NumberRegion || numbers == nullptr) return std::nullopt;
  // As the library is to read it: a "+" in front kept.
  const Text digits = PlanOf(s, numbers).Written(door.validation.ChosenNumber);
  switch (numbers->Classify(digits, *s.NumberRegion)) {
    case NumberClass::kImpossible:
      return BarredNumber(door, "Impossible Number");
    case NumberClass::kPremiumRate:
      return BarredNumber(door, "Premium-Rate Number");
    case NumberClass::kSharedCost:
      return BarredNumber(door, "Shared-Cost Number");
    case NumberClass::kNotValid:
      // The database's ranges age, and a local 7-digit number is never valid: no refusal.
      Warn(door, "Number " + digits + " is not valid in region " + *s.NumberRegion +
                     " by the number library - calling it all the same.");
      return std::nullopt;
    case NumberClass::kOther:
      return std::nullopt;
  }
  return std::nullopt;
}

namespace {

AttemptsFile AttemptsFileOf(Door& door) {
  Files& files = door.files();
  const Text& user_dir = door.settings.UserDir;
  return {DialAttemptsFile(files, user_dir, kDialAttemptsName),
          DialAttemptsFile(files, user_dir, kDialAttemptsLockName)};
}

LocalToUtc LocalToUtcOf(Door& door) {
  return [&clock = door.clock()](const DateTime& t) { return clock.UtcOfLocal(t); };
}

// The dial limit's refusal: LogAbort's two entries, the number's key in the reason. The caller
// is told only while still on the line; after the hang-up nothing more goes down it.
Ending DialLimitReached(const Door& door, const Text& key, bool caller_on_line) {
  const ValidationState& v = door.validation;
  Ending e(EndingKind::kBarred);
  if (caller_on_line) {
    e.CallerLines = {Text(kCRLF) +
                     "This number has been called back too often. Please try again later." + kCRLF};
  }
  e.Entries = AbortEntries("Dial Limit Reached - " + key,
                           door.exit_info.UserName() + " at " + v.ChosenNumber);
  return e;
}

// The attempts file cannot be read, written or locked: the sysop set a limit, so the run must
// not go on uncounted (errorlevel 1, the file's name and the reason, `what`, in the ERR entry).
Ending AttemptsUnusable(const Text& what, bool caller_on_line) {
  Ending e = AbortEnding(EndingKind::kFileMissing, what);
  e.Aborting = caller_on_line;
  e.LocalText = Text(kCRLF) + "Could not use " + what + " - aborting run." + kCRLF;
  return e;
}

int64_t WindowSeconds(const Settings& s) {
  return int64_t{s.DialLimit->Hours} * 3600;
}

// Lines are kept for the window, and at least a week.
int64_t Cutoff(const Settings& s, int64_t now) {
  return now - std::max<int64_t>(WindowSeconds(s), kDialAttemptsKeepSeconds);
}

bool OutsideCallWindow(Door& door) {
  const Settings& s = door.settings;
  if (!s.CallWindow) return false;
  const DateTime now = door.clock().Now();
  return !InsideCallWindow(now.hour * 100 + now.minute, s.CallWindow->Start, s.CallWindow->Stop);
}

}  // namespace

std::optional<Ending> CheckDialLimit(Door& door) {
  const Settings& s = door.settings;
  if (!s.DialLimit) return std::nullopt;
  const NumberPlan plan = PlanOf(s, door.platform.numbers.get());
  const Text key = plan.Key(door.validation.ChosenNumber);
  const AttemptsFile file = AttemptsFileOf(door);
  Text lines, error;
  if (!ReadAttempts(door.files(), file.Name, lines, error)) {
    return AttemptsUnusable(file.Name + ": " + error, true);
  }
  const int count = CountAttempts(lines, key, plan, door.clock().UtcSeconds(), WindowSeconds(s),
                                  LocalToUtcOf(door));
  if (count >= s.DialLimit->Count) return DialLimitReached(door, key, true);
  return std::nullopt;
}

namespace {

// CheckBeforeDial and CheckBeforeText: the call window, then the run's line written under the
// limit, of its way's kind. `caller_on_line`: the caller is told of a refusal.
std::optional<Ending> ClaimAttempt(Door& door, bool caller_on_line) {
  const Settings& s = door.settings;
  ValidationState& v = door.validation;
  if (OutsideCallWindow(door)) {
    if (caller_on_line) return CheckCallWindow(door);
    Ending e(EndingKind::kOutsideHours);
    e.Entries = {{' ', " - OUTSIDE HOURS - ", true}};
    return e;
  }
  if (!s.DialLimit || v.DialClaimed) return std::nullopt;
  const NumberPlan plan = PlanOf(s, door.platform.numbers.get());
  const Text key = plan.Key(v.ChosenNumber);
  const int64_t now = door.clock().UtcSeconds();
  const Text line = FormatAttemptLine(now, WayOf(door).Attempt, plan.Written(v.ChosenNumber),
                                      door.exit_info.UserName());
  const AttemptsFile file = AttemptsFileOf(door);
  Text error;
  switch (WriteAttempt(door.files(), file, line, Cutoff(s, now), now, LocalToUtcOf(door), error,
                       s.DialLimit->Count, key, plan, WindowSeconds(s))) {
    case AttemptWrite::kWritten:
      v.DialClaimed = true;
      return std::nullopt;
    case AttemptWrite::kLimitReached:
      return DialLimitReached(door, key, caller_on_line);
    case AttemptWrite::kFailed:
      break;
  }
  return AttemptsUnusable(error, caller_on_line);
}

}  // namespace

std::optional<Ending> CheckBeforeDial(Door& door) {
  return ClaimAttempt(door, false);
}

std::optional<Ending> CheckBeforeText(Door& door) {
  return ClaimAttempt(door, true);
}

void ApplyLdByAreaCode(Door& door) {
  const Settings& s = door.settings;
  ValidationState& v = door.validation;
  if (!s.LdByAreaCode || v.LongDistanceAnswer != 'N') return;
  // Only an answer to the "1-" question: where the number gave the verdict, its area code did.
  const NumberPlan plan = PlanOf(s, door.platform.numbers.get());
  if (plan.LongDistanceOf(v.ChosenNumber).Kind != NumberPlan::Distance::kAsk) return;
  const Text code = AreaCodeOf(v.ChosenNumber);
  if (code.empty()) return;
  for (int i = 0; i < s.AreaCodeCount && i < static_cast<int>(s.AreaCodes.size()); ++i) {
    if (s.AreaCodes[i] == code) return;
  }
  v.LongDistanceAnswer = 'Y';
  ShowNotice(door, Text(kCRLF) + "Area code " + code +
                       " is not in the AREACODE list - calling it as long distance." + kCRLF);
}

std::optional<Ending> CheckCallWindow(Door& door) {
  const Settings& s = door.settings;
  if (!OutsideCallWindow(door)) return std::nullopt;
  Ending e(EndingKind::kOutsideHours);
  e.CallerLines = {Text(kCRLF) + Text(WayOf(door).Window) + " only between " +
                   Clock24(s.CallWindow->Start) + " and " + Clock24(s.CallWindow->Stop) +
                   ". Please call again then." + kCRLF};
  e.Entries = {{' ', " - OUTSIDE HOURS - ", true}};
  return e;
}

void RecordValidatedAttempt(Door& door) {
  const Settings& s = door.settings;
  // A validated line only for a run that has its dialled one.
  if (!s.DialLimit || !door.validation.DialClaimed) return;
  const int64_t now = door.clock().UtcSeconds();
  const Text line = FormatAttemptLine(
      now, AttemptKind::kValidated,
      PlanOf(s, door.platform.numbers.get()).Written(door.validation.ChosenNumber),
      door.exit_info.UserName());
  const AttemptsFile file = AttemptsFileOf(door);
  Text error;
  if (WriteAttempt(door.files(), file, line, Cutoff(s, now), now, LocalToUtcOf(door), error) !=
      AttemptWrite::kWritten) {
    Warn(door, "Could not write " + error + " - this validation is not noted.");
  }
}

}  // namespace rv
