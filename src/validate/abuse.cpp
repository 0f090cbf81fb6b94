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

// Expects hours * 100 + minutes: 930 gives 9 and 30, shown as "09:30".
Text Clock24(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", v / 100, v % 100);
  return buf;
}

}  // namespace

bool InsideCallWindow(int time, int start, int stop) {
  if (start == stop) return true;
  if (start < stop) return start <= time && time < stop;
  // With start 2200 and stop 600, 2330 passes the first test and 559 the second; 600 passes
  // neither, as the stop is excluded.
  return time >= start || time < stop;  // past midnight
}

Text AreaCodeOf(const Text& number) {
  Text digits = DigitsOf(number);
  // The 1 goes before the length test: 12125551234 leaves ten digits and gives "212", but
  // 1234567890 leaves nine and gives an empty code.
  if (!digits.empty() && digits[0] == '1') digits.erase(0, 1);
  return digits.size() >= 10 ? digits.substr(0, 3) : Text();
}

Text DialAttemptsFile(Files& files, const Text& user_dir, const char* name) {
  // The database name is resolved first so that the folder is taken from its resolved form.
  // FolderPart keeps the slash, so the name can be appended directly; a bare name leaves no folder
  // in front.
  return files.ResolveFileName(FolderPart(files.ResolveFileName(user_dir)) + name);
}

std::vector<AbuseProblem> JudgeAbuseSettings(Settings& s, const NumberLoader& load,
                                             std::unique_ptr<NumberClassifier>& numbers,
                                             const DeviceProbe& probe) {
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
  JudgeVerifyBy(s, problems, probe);
  return problems;
}

void SettleAbuseSettings(Door& door) {
  std::unique_ptr<NumberClassifier> numbers;
  for (const AbuseProblem& p : JudgeAbuseSettings(door.settings, door.platform.LoadNumbers, numbers,
                                                  door.platform.ProbeDevice)) {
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
  // The clock is captured by reference, so the returned function must not outlive the door's
  // clock.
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

// A limit on the texts reached: `whose` is the number's key, the caller's name or the board.
Ending TextLimitReached(const Door& door, const Text& whose) {
  Ending e(EndingKind::kBarred);
  e.CallerLines = {Text(kCRLF) + "Too many codes have been sent. Please try again later." + kCRLF};
  e.Entries = AbortEntries("Text Limit Reached - " + whose,
                           door.exit_info.UserName() + " at " + door.validation.ChosenNumber);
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
  // Reads DialLimit unchecked, so callers must have found it set. Widening before the
  // multiplication keeps it in 64 bits: 48 hours give 172800.
  return int64_t{s.DialLimit->Hours} * 3600;
}

// The longest window in force: every line within it is read.
int64_t LongestWindowSeconds(const Settings& s) {
  int64_t longest = s.DialLimit ? WindowSeconds(s) : 0;
  if (TextsMayBeSent(s)) {
    longest = std::max({longest, int64_t{s.SmsLimit.Hours} * 3600, int64_t{3600}});
  }
  return longest;
}

// The attempts file is read back over the longest window, and its lines are kept for that
// window, and at least a week.
AttemptTimes TimesOf(Door& door) {
  const int64_t now = door.clock().UtcSeconds();
  const int64_t longest = LongestWindowSeconds(door.settings);
  return {now, now - longest, now - std::max(longest, kDialAttemptsKeepSeconds),
          LocalToUtcOf(door)};
}

bool OutsideCallWindow(Door& door) {
  const Settings& s = door.settings;
  if (!s.CallWindow) return false;
  const DateTime now = door.clock().Now();
  // 23:05 becomes 2305, the form in which the window's ends are held.
  return !InsideCallWindow(now.hour * 100 + now.minute, s.CallWindow->Start, s.CallWindow->Stop);
}

}  // namespace

std::optional<Ending> CheckDialLimit(Door& door) {
  const Settings& s = door.settings;
  if (!s.DialLimit) return std::nullopt;
  const NumberPlan plan = PlanOf(s, door.platform.numbers.get());
  const Text key = plan.Key(door.validation.ChosenNumber);
  const AttemptsFile file = AttemptsFileOf(door);
  const AttemptTimes times = TimesOf(door);
  Text lines, error;
  if (!ReadAttempts(door.files(), file.Name, times, lines, error)) {
    return AttemptsUnusable(file.Name + ": " + error, true);
  }
  const int count =
      CountAttempts(lines, key, plan, times.now, WindowSeconds(s), times.local_to_utc);
  if (count >= s.DialLimit->Count) return DialLimitReached(door, key, true);
  return std::nullopt;
}

namespace {

// CheckBeforeDial and CheckBeforeText: the call window, then the run's line written under the
// limits, of its way's kind. `caller_on_line`: the caller is told of a refusal. `again`: a
// further text of the run (a code sent again), claimed as the first one was.
std::optional<Ending> ClaimAttempt(Door& door, bool caller_on_line, bool again = false) {
  const Settings& s = door.settings;
  ValidationState& v = door.validation;
  if (OutsideCallWindow(door)) {
    if (caller_on_line) return CheckCallWindow(door);
    Ending e(EndingKind::kOutsideHours);
    e.Entries = {{' ', " - OUTSIDE HOURS - ", true}};
    return e;
  }
  if ((!s.DialLimit && !TextsMayBeSent(s)) || (v.DialClaimed && !again)) return std::nullopt;
  const AttemptKind kind = WayOf(door).Attempt;
  // In the order a refusal names them when several are reached at once.
  std::vector<AttemptLimit> limits;
  if (s.DialLimit) {
    limits.push_back({AttemptLimit::Of::kNumberDials, s.DialLimit->Count, WindowSeconds(s)});
  }
  if (kind == AttemptKind::kTexted) {
    const int64_t hours = int64_t{s.SmsLimit.Hours} * 3600;
    limits.push_back({AttemptLimit::Of::kNumberTexts, s.SmsLimit.Count, hours});
    limits.push_back({AttemptLimit::Of::kAccountTexts, s.SmsLimit.Count, hours});
    limits.push_back({AttemptLimit::Of::kBoardTexts, s.SmsHourly, 3600});
  }
  if (limits.empty()) return std::nullopt;
  const NumberPlan plan = PlanOf(s, door.platform.numbers.get());
  const AttemptSubject who{plan.Key(v.ChosenNumber), plan, door.exit_info.UserRecordNumber(),
                           door.exit_info.UserName()};
  const AttemptTimes times = TimesOf(door);
  const Text line =
      FormatAttemptLine(times.now, kind, plan.Written(v.ChosenNumber), who.name, who.record);
  const AttemptsFile file = AttemptsFileOf(door);
  Text error;
  size_t reached = 0;
  switch (WriteAttempt(door.files(), file, line, times, error, limits, who, &reached)) {
    case AttemptWrite::kWritten:
      v.DialClaimed = true;
      return std::nullopt;
    case AttemptWrite::kLimitReached:
      switch (limits[reached].of) {
        case AttemptLimit::Of::kNumberDials:
          return DialLimitReached(door, who.key, caller_on_line);
        case AttemptLimit::Of::kNumberTexts:
          return TextLimitReached(door, who.key);
        case AttemptLimit::Of::kAccountTexts:
          return TextLimitReached(door, who.name);
        case AttemptLimit::Of::kBoardTexts:
          return TextLimitReached(door, "the board");
      }
      break;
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

std::optional<Ending> CheckBeforeNewCode(Door& door) {
  return ClaimAttempt(door, true, true);
}

bool TextsMayBeSent(const Settings& s) {
  const Way* way = WayNamed(s.VerifyBy);
  return way == nullptr || way->Attempt == AttemptKind::kTexted;  // CHOICE, or a way that texts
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
  // A validated line only for a run that has its dialled or texted one.
  if (!door.validation.DialClaimed) return;
  const AttemptTimes times = TimesOf(door);
  const Text line = FormatAttemptLine(
      times.now, AttemptKind::kValidated,
      PlanOf(door.settings, door.platform.numbers.get()).Written(door.validation.ChosenNumber),
      door.exit_info.UserName(), door.exit_info.UserRecordNumber());
  const AttemptsFile file = AttemptsFileOf(door);
  Text error;
  if (WriteAttempt(door.files(), file, line, times, error) != AttemptWrite::kWritten) {
    Warn(door, "Could not write " + error + " - this validation is not noted.");
  }
}

}  // namespace rv
