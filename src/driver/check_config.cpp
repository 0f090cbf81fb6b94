#include "driver/check_config.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>
#include <vector>

#include "door/device_address.h"
#include "door/device_probe.h"
#include "door/number_key.h"
#include "driver/config.h"
#include "files/dial_attempts.h"
#include "files/log.h"
#include "files/phone_db.h"
#include "modem/sms.h"
#include "util/fileio.h"
#include "validate/abuse.h"
#include "validate/choose.h"
#include "validate/screening.h"
#include "validate/upgrade.h"
#include "validate/ways.h"

namespace rv {

namespace {

constexpr Severity kError = Severity::kError;
constexpr Severity kWarning = Severity::kWarning;
constexpr Severity kNote = Severity::kNote;

// The kinds of finding, each a row of kRules in this order. A new finding is a new row here and
// a line in rv.cfg(5)'s CHECKS (tests/driver/check_rules_test.cpp reads both).
enum class F {
  kTab,
  kNoValue,
  kLeadingBlank,
  kUnknownKeyword,
  kGivenTwice,
  kNoNumber,
  kBeyondRange,
  kStrictValue,
  kNotAWord,
  kBeyondLimit,
  kSticky,
  kFlagString,
  kQuickPhone,
  kSysopName,
  kGoodbyeMissing,
  kGoodbyeUnreadable,
  kExitInfoUnreadable,
  kExitInfoUnwritable,
  kExitInfoAbsent,
  kNoLog,
  kLogUnwritable,
  kDatabaseUnusable,
  kDatabaseAbsent,
  kBadNumbersUnusable,
  kBadNumbersAbsent,
  kNoAttempts,
  kNoModemTimeout,
  kNoUserTimeout,
  kNoDialPrefix,
  kModemInitLacks,
  kNoModemInit,
  kLdWindowNever,
  kLdStopAlone,
  kBelowZero,
  kDeviceUnparsed,
  kDeviceMissing,
  kDeviceUnreachable,
  kDeviceNoLine,
  kDeviceDenied,
  kDescriptorNotOpen,
  kDescriptorUnreachable,
  kDescriptorNoLine,
  kNetworkPortRange,
  kNetworkUnresolved,
  kNetworkResolverDown,
  kNeedsMissing,
  kAttemptsUnusable,
  kCallWindowAlways,
  kAreaCodeOfNoArea,
  kRegionNoAreaCode,
  kNorthAmericanOnly,
  kGsmTurnUnusable,
  kCount
};

constexpr std::pair<F, CheckRule> kRuleRows[] = {
    {F::kTab,
     {"any line", kWarning, "a tab between the keyword and its value: the door ignores the line"}},
    {F::kNoValue, {"any line", kWarning, "no blank, so no value: the door ignores the line"}},
    {F::kLeadingBlank,
     {"any line", kWarning, "a blank first, so no keyword: the door ignores the line"}},
    {F::kUnknownKeyword,
     {"any line", kWarning,
      "a keyword the door does not know (the nearest one is named): the door ignores the line"}},
    {F::kGivenTwice, {"any keyword", kWarning, "given twice: the later line wins"}},
    {F::kNoNumber,
     {"any keyword", kWarning, "a number or seconds that is no number: the door reads 0"}},
    {F::kBeyondRange,
     {"any keyword", kWarning,
      "a number beyond 32767 or below -32768: the door reads the nearest of the two"}},
    {F::kStrictValue,
     {"DEVICE, NUMBERREGION, DIALLIMIT, CALLWINDOW, LDBYAREACODE, VERIFYBY, SMSDEVICE, SMSTEXT, "
      "SMSCODETIME",
      kError, "not exactly what the keyword takes: the door ignores the line"}},
    {F::kNotAWord,
     {"LONGDISTANCE, YOURCODELD, EDITPHONE, HITANYKEY, SLOWMODEM, DISPLAY", kError,
      "none of the keyword's words: the door reads it as the other choice"}},
    {F::kBeyondLimit,
     {"AREACODE, QUICKPHONE", kWarning,
      "more lines than the door keeps (AREACODE five, QUICKPHONE two): the door ignores the rest"}},
    {F::kSticky,
     {"EDITPHONE, YOURCODELD", kWarning,
      "given twice: a later line cannot take back what an earlier one allowed"}},
    {F::kFlagString,
     {"AFLAG, BFLAG, CFLAG, DFLAG", kWarning, "not a flag string: the flag set stays unchanged"}},
    {F::kQuickPhone,
     {"QUICKPHONE", kError,
      "neither HOMEPHONE nor DATAPHONE nor a number the menu takes: offered, and refused when "
      "picked"}},
    {F::kSysopName,
     {"SYSOPNAME", kError, "missing or empty: every run ends at once with errorlevel 3"}},
    {F::kGoodbyeMissing,
     {"VALIDGOODBYE, INVALIDGOODBYE, LDGOODBYE", kError,
      "not given (LDGOODBYE: where long distance is refused): every run of that verdict ends with "
      "errorlevel 1"}},
    {F::kGoodbyeUnreadable,
     {"VALIDGOODBYE, INVALIDGOODBYE, LDGOODBYE", kError,
      "cannot be read, or is no regular file: every run of that verdict ends with errorlevel 1"}},
    {F::kExitInfoUnreadable,
     {"EXITINFOPATH", kError,
      "there, but cannot be read or is no regular file: every run ends with errorlevel 1"}},
    {F::kExitInfoUnwritable,
     {"EXITINFOPATH", kError,
      "cannot be written, nor can its folder take a new one: every validated run ends with "
      "errorlevel 1"}},
    {F::kExitInfoAbsent,
     {"EXITINFOPATH", kNote, "absent now: the board writes it before it starts the door"}},
    {F::kNoLog, {"LOGPATH", kWarning, "not given: the door keeps no log"}},
    {F::kLogUnwritable,
     {"LOGPATH", kError,
      "cannot be written, or its folder is missing or cannot take it: every entry is lost"}},
    {F::kDatabaseUnusable,
     {"USERDIR", kError,
      "the database or its lock file cannot be read and written, or their folder is missing or "
      "cannot take them: every run ends with errorlevel 1 at the screening"}},
    {F::kDatabaseAbsent, {"USERDIR", kNote, "absent now: the door creates it"}},
    {F::kBadNumbersUnusable,
     {"BADNUMBER", kError,
      "cannot be read, or is absent and its folder is missing or cannot take it: every run ends "
      "with errorlevel 1 at the screening"}},
    {F::kBadNumbersAbsent, {"BADNUMBER", kNote, "absent now: the door creates it"}},
    {F::kNoAttempts,
     {"MAXATTEMPTS", kError,
      "0 or less, or not given: no callback is dialled, every run ends NO CONNECT (errorlevel 2)"}},
    {F::kNoModemTimeout,
     {"MODEMTIMEOUT", kError,
      "0 or less, or not given: every dial is given up at once, every run ends NO CONNECT "
      "(errorlevel 2)"}},
    {F::kNoUserTimeout,
     {"USERTIMEOUT", kError,
      "0 or less, or not given: every prompt times out at once, every run of a caller on line ends "
      "with errorlevel 8"}},
    {F::kNoDialPrefix,
     {"DIALPREFIX", kError,
      "not given: the modem is sent the bare number, no dial command, and no callback connects"}},
    {F::kModemInitLacks,
     {"MODEMINIT", kWarning,
      "without &D2 (or &D3) or &C1: the modem may keep the line when DTR drops, or report a "
      "carrier that is not there"}},
    {F::kNoModemInit,
     {"MODEMINIT", kWarning,
      "not given: nothing sets the modem to hang up when DTR drops (&D2) and to report the real "
      "carrier (&C1)"}},
    {F::kLdWindowNever,
     {"LDSTART, LDSTOP", kWarning,
      "LDSTART not later in the day than LDSTOP: the window never refuses"}},
    {F::kLdStopAlone, {"LDSTOP", kWarning, "without LDSTART: no window applies"}},
    {F::kBelowZero,
     {"SECLEVEL, TIMELIMIT", kWarning, "below 0: EXITINFO.BBS holds it as 65536 less its size"}},
    {F::kDeviceUnparsed, {"DEVICE", kError, "does not parse: every run ends with errorlevel 6"}},
    {F::kDeviceMissing,
     {"DEVICE, SMSDEVICE", kWarning,
      "a device that does not exist now (an adapter not plugged in?)"}},
    {F::kDeviceUnreachable,
     {"DEVICE, SMSDEVICE", kError, "a device that cannot be looked at: it cannot be opened"}},
    {F::kDeviceNoLine,
     {"DEVICE, SMSDEVICE", kError,
      "a regular file, a folder, or a device or file that is no serial line: no modem answers "
      "there"}},
    {F::kDeviceDenied,
     {"DEVICE, SMSDEVICE", kError,
      "a device this user may not read and write (the mend is named): it cannot be opened"}},
    {F::kDescriptorNotOpen,
     {"DEVICE", kWarning,
      "fd:N not open in the check: the board must hand the door its line there"}},
    {F::kDescriptorUnreachable,
     {"DEVICE", kError, "fd:N that cannot be looked at: every run ends with errorlevel 6"}},
    {F::kDescriptorNoLine,
     {"DEVICE", kError, "fd:N open on neither a terminal nor a socket: no modem answers there"}},
    {F::kNetworkPortRange,
     {"DEVICE, SMSDEVICE", kError, "a network port outside 1 to 65535: it cannot be opened"}},
    {F::kNetworkUnresolved,
     {"DEVICE, SMSDEVICE", kError, "a network host that does not resolve: it cannot be opened"}},
    {F::kNetworkResolverDown,
     {"DEVICE, SMSDEVICE", kWarning, "a network host the resolver could not look up now"}},
    {F::kNeedsMissing,
     {"DIALLIMIT, NUMBERREGION, VERIFYBY, SMSDEVICE, SMSTEXT", kError,
      "what the keyword needs is missing or unusable: the door ignores the keyword"}},
    {F::kAttemptsUnusable,
     {"DIALLIMIT, VERIFYBY", kError,
      "the attempts file or its lock file cannot be read and written: every callback or text "
      "message it counts ends with errorlevel 1 before it is made"}},
    {F::kCallWindowAlways, {"CALLWINDOW", kNote, "equal times: callbacks are made at any hour"}},
    {F::kAreaCodeOfNoArea,
     {"AREACODE", kWarning,
      "under a NUMBERREGION outside North America, an entry that is no area code of the region "
      "(what the number library reads is named): no number is local by it"}},
    {F::kRegionNoAreaCode,
     {"LONGDISTANCE, LDSTART", kWarning,
      "NOLDCALL or a window under a NUMBERREGION outside North America without AREACODE: every "
      "callback is long distance, and refused"}},
    {F::kNorthAmericanOnly,
     {"LDBYAREACODE, YOURCODELD", kNote,
      "under a NUMBERREGION outside North America: the keyword does nothing there"}},
    {F::kGsmTurnUnusable,
     {"VERIFYBY", kError,
      "the lock file of the nodes' turns at the GSM modem cannot be written: every text message "
      "ends NOT SENT (errorlevel 2)"}},
};

constexpr bool RowsInOrder() {
  if (std::size(kRuleRows) != static_cast<size_t>(F::kCount)) return false;
  for (size_t i = 0; i < std::size(kRuleRows); ++i) {
    if (kRuleRows[i].first != static_cast<F>(i)) return false;
  }
  return true;
}
static_assert(RowsInOrder(), "kRuleRows holds one row for each kind, in the order of F");

constexpr std::array<CheckRule, std::size(kRuleRows)> kRules = [] {
  std::array<CheckRule, std::size(kRuleRows)> rules{};
  for (size_t i = 0; i < rules.size(); ++i) rules[i] = kRuleRows[i].second;
  return rules;
}();

struct Finding {
  int line;  // 0: no line to blame
  F kind;
  Text text;
  int after = 0;  // listed after this line's findings: those of its cause
};

// Where each keyword was given: its lines and values, in file order.
struct Given {
  int line;
  Text value;
};

class Check {
 public:
  Check(Files& files, Text file, NumberLoader load_numbers, DeviceProbe probe_device)
      : files_(files),
        file_(std::move(file)),
        load_numbers_(std::move(load_numbers)),
        probe_device_(std::move(probe_device)) {}

  void Add(int line, F kind, const Text& text, int after = 0) {
    findings_.push_back({line, kind, text, after});
  }
  const std::vector<Given>& Lines(std::string_view keyword) { return given_[Text(keyword)]; }
  int LastLine(std::string_view keyword) {
    const auto& lines = Lines(keyword);
    return lines.empty() ? 0 : lines.back().line;
  }

  void ReadLine(int number, const Text& line);
  void Judge();
  void Show(Text& out);
  int Status() const;

  Settings settings;

 private:
  void Convert(int number, const ConfigKeyword& row, const Text& value);
  void JudgeWords(int number, const ConfigKeyword& row, const Text& value, const Text& why);
  void JudgeNumbers(int number, const ConfigKeyword& row, const Text& value);
  void JudgeFiles();
  void JudgeWritten();
  void JudgeExitInfo();
  // What a port is for, in a finding's words: the caller's line, or the GSM modem.
  struct PortRole {
    const char* ends;     // what a port that cannot be opened means
    const char* no_line;  // what a port that is no serial line means
    const char* missing;  // what a device that is not there now may be
  };
  static constexpr PortRole kCallerLine = {
      ": the port cannot be opened and every run ends with errorlevel 6",
      "no modem answers there and no callback can be made", "a USB adapter unplugged?"};
  static constexpr PortRole kGsmModem = {
      ": the GSM modem cannot be opened and every text message ends NOT SENT (errorlevel 2)",
      "no GSM modem answers there and no text message can be sent", "the GSM modem unplugged?"};

  void JudgeDevice();
  void JudgeSmsDevice();
  void JudgePath(int line, const Text& what, const DeviceFacts& facts,
                 const PortRole& role = kCallerLine);
  void JudgeDescriptor(int line, const Text& what, int fd, const DeviceFacts& facts);
  void JudgeNetwork(int line, const Text& what, const DeviceAddress& address,
                    const PortRole& role = kCallerLine);
  void JudgeDialling();
  void JudgeAbuse();
  void JudgeRegionPlan(const Settings& judged, const NumberPlan& plan);

  Files& files_;
  Text file_;
  NumberLoader load_numbers_;
  DeviceProbe probe_device_;
  std::map<Text, std::vector<Given>> given_;
  std::vector<Finding> findings_;
  std::set<Text> ignored_;         // keywords the door would turn off: shown without a value
  std::map<Text, Given> applied_;  // the line whose value the door takes, for each keyword
  // The settings as the door runs with them once it has judged the keywords that need each
  // other (JudgeAbuse): a VERIFYBY the door turns back to the callback is a callback here.
  Settings judged_;
};

Text Number(long v) {
  return std::to_string(v);
}

Text Real(float v) {
  std::array<char, 32> buf{};
  const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return Text(buf.data(), result.ptr);
}

Text CountWord(int n) {
  static const char* const kWords[] = {"none", "one", "two", "three", "four", "five"};
  return n >= 0 && n <= 5 ? kWords[n] : Number(n);
}

// The folder a path names its file in, "." for a bare name.
Text FolderOf(const Text& path) {
  const Text folder = FolderPart(path);
  if (folder.empty()) return ".";
  return folder.size() == 1 ? folder : folder.substr(0, folder.size() - 1);
}

// The system's reason alone, where the finding names the folder already ("db/: Permission
// denied" is "Permission denied").
Text ReasonOnly(const Text& why) {
  const size_t colon = why.rfind(": ");
  return colon == Text::npos ? why : why.substr(colon + 2);
}

// "A, B or C".
Text Alternatives(std::span<const std::string_view> words) {
  Text text;
  for (size_t i = 0; i < words.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + Text(words[i]);
  }
  return text;
}

size_t Distance(const Text& a, const Text& b);

// The word of `words` that `value` most likely slipped from: at most two slips, and fewer
// than the word has letters ("Y" for YES, "OF" for OFF, "NOLDCALL " for NOLDCALL, but no "2"
// for "3").
Text NearestWord(const Text& value, std::span<const std::string_view> words) {
  Text best;
  size_t best_distance = 0;
  for (const std::string_view word : words) {
    const size_t d = Distance(value, Text(word));
    if (best.empty() || d < best_distance) {
      best = word;
      best_distance = d;
    }
  }
  if (best.empty() || best_distance > 2 || best_distance >= best.size()) return {};
  return best;
}

void Check::ReadLine(int number, const Text& line) {
  if (line.find_first_not_of(' ') == Text::npos || line[0] == '%') return;
  Text keyword, value;
  if (!SplitConfigLine(line, keyword, value)) {
    // The door skips a line without a blank: whatever it meant to say is lost.
    if (line.find('\t') != Text::npos) {
      Add(number, F::kTab,
          "keyword and value are separated by a tab, not a blank: the door ignores this line");
    } else if (FindKeyword(Upper(line)) != nullptr) {
      Add(number, F::kNoValue, Upper(line) + " has no value: the door ignores this line");
    } else {
      Add(number, F::kNoValue,
          "no blank in this line, so no keyword and value: the door ignores it");
    }
    return;
  }
  if (keyword.empty()) {
    Add(number, F::kLeadingBlank,
        "the line begins with a blank, so it names no keyword: the door ignores it");
    return;
  }
  const ConfigKeyword* row = FindKeyword(keyword);
  if (row == nullptr && keyword.find('\t') != Text::npos) {
    Add(number, F::kTab,
        "keyword and value are separated by a tab, not a blank: the door reads the keyword " +
            QuotedText(keyword) + " and ignores this line");
    return;
  }
  if (row == nullptr) {
    const Text nearest = NearestKeyword(keyword);
    Add(number, F::kUnknownKeyword,
        "unknown keyword " + QuotedText(keyword) + ", ignored" +
            (nearest.empty() ? Text() : "; did you mean " + nearest + "?"));
    return;
  }
  Convert(number, *row, value);
}

void Check::Convert(int number, const ConfigKeyword& row, const Text& value) {
  const Text keyword(row.keyword);
  std::vector<Given>& lines = given_[keyword];
  const bool kept = row.repeat != Repeat::kCollects || static_cast<int>(lines.size()) < row.limit;
  switch (row.repeat) {
    case Repeat::kLastWins:
      if (!lines.empty()) {
        Add(number, F::kGivenTwice,
            keyword + " given twice: this line wins over line " + Number(lines.back().line));
      }
      break;
    case Repeat::kSticky:
      if (!lines.empty()) {
        Add(number, F::kSticky,
            keyword + " given twice (first on line " + Number(lines.front().line) +
                "): a later line cannot take back what an earlier one allowed");
      }
      break;
    case Repeat::kCollects:
      // Every line beyond the limit is one the door ignores.
      if (!kept) {
        Add(number, F::kBeyondLimit,
            keyword + " beyond " + CountWord(row.limit) + ": the door keeps the first " +
                CountWord(row.limit) + " and ignores this line");
      }
      break;
  }
  lines.push_back({number, value});
  // The door's own keywords are read strictly: a value it would ignore is an error, since a
  // typing slip must not turn a protection off unnoticed.
  const Text why = ApplyToSettings(settings, row, value);
  if (!why.empty()) {
    ignored_.insert(keyword);

  } else {
    ignored_.erase(keyword);
    applied_[keyword] = {number, value};
  }
  JudgeWords(number, row, value, why);
  JudgeNumbers(number, row, value);
  // The last flag line decides: a good string after a bad one sets the flags again.
  if (row.conversion == Conversion::kFlags) ignored_.erase(keyword);
  if (row.conversion == Conversion::kFlags && !ComputeFlagByte(value, 0)) {
    ignored_.insert(keyword);
    const char letter = static_cast<char>('A' + row.flag_set);
    Add(number, F::kFlagString,
        keyword + " value " + QuotedText(value) +
            " is not a flag string of X, N, -, 0 and 1: flag set " + letter + " stays unchanged");
  }
  if (keyword == "QUICKPHONE" && kept) {
    // Any other word is offered as the number itself: one the menu then refuses is a dead
    // entry, and most likely a misspelt field.
    if (const Text refusal = QuickPhoneRefusal(Upper(value)); !refusal.empty()) {
      static constexpr std::string_view kFields[] = {"HOMEPHONE", "DATAPHONE"};
      const Text nearest = NearestWord(Upper(value), kFields);
      Add(number, F::kQuickPhone,
          "QUICKPHONE " + QuotedText(value) +
              " is neither HOMEPHONE nor DATAPHONE, so the menu offers it as the number itself, "
              "and " +
              refusal + (nearest.empty() ? Text() : "; did you mean " + nearest + "?"));
    }
  }
}

// A keyword of a few words: the door reads any other value as the other choice (or, for those
// it reads strictly, ignores it); the check holds it to the words, and names the likely one.
void Check::JudgeWords(int number, const ConfigKeyword& row, const Text& value, const Text& why) {
  const Text keyword(row.keyword);
  if (row.choices.empty()) {
    if (!why.empty()) {
      Add(number, F::kStrictValue,
          keyword + " " + QuotedText(value) + ": " + why + "; the door ignores this line");
    }
    return;
  }
  const Text word = Upper(value);
  // A keyword the door reads strictly took the value if it gave no reason.
  if (why.empty() && (row.otherwise == nullptr || std::find(row.choices.begin(), row.choices.end(),
                                                            word) != row.choices.end())) {
    return;
  }
  const Text nearest = NearestWord(word, row.choices);
  const Text mend = nearest.empty() ? Text() : "; did you mean " + nearest + "?";
  if (!why.empty()) {
    Add(number, F::kStrictValue,
        keyword + " " + QuotedText(value) + ": " + why + "; the door ignores this line" + mend);
    return;
  }
  Add(number, F::kNotAWord,
      keyword + " " + QuotedText(value) + ": it takes " + Alternatives(row.choices) +
          "; the door reads any other value " + row.otherwise + mend);
}

// A number the door reads otherwise than it stands: none at all, or one it saturates.
void Check::JudgeNumbers(int number, const ConfigKeyword& row, const Text& value) {
  const Text keyword(row.keyword);
  if (row.conversion != Conversion::kInteger && row.conversion != Conversion::kReal) return;
  if (!HoldsNumber(value)) {
    Add(number, F::kNoNumber,
        keyword + " value " + QuotedText(value) + " holds no number: the door reads 0");
    return;
  }
  if (row.conversion != Conversion::kInteger) return;
  const long wide = ParseWideInteger(value);
  if (wide != ParseInteger(value)) {
    Add(number, F::kBeyondRange,
        keyword + " " + QuotedText(value) + " is outside -32768 to 32767: the door reads " +
            Number(ParseInteger(value)));
  }
}

void Check::Judge() {
  const Settings& s = settings;
  if (s.SysopName.empty()) {
    const int line = LastLine("SYSOPNAME");
    Add(line, F::kSysopName,
        Text(line ? "SYSOPNAME is empty" : "SYSOPNAME missing") +
            ": every run ends at once with errorlevel 3");
  }
  // The keywords that need each other first: what the door then runs with decides the rest.
  JudgeAbuse();
  JudgeFiles();
  JudgeDevice();
  JudgeSmsDevice();
  JudgeDialling();
}

void Check::JudgeFiles() {
  const Settings& s = settings;
  // A goodbye file is opened when its verdict comes: missing, it ends that run with 1.
  const bool ld_refusal = s.LongDistance == "NOLDCALL" || s.LdWindowGiven;
  const struct {
    std::string_view keyword;
    const Text& name;
    bool needed;
    const char* when;
  } goodbyes[] = {
      {"VALIDGOODBYE", s.ValidGoodbye, true, "a validated caller"},
      {"INVALIDGOODBYE", s.InvalidGoodbye, true, "a caller who fails the password"},
      {"LDGOODBYE", s.LdGoodbye, ld_refusal, "a long-distance caller"},
  };
  for (const auto& g : goodbyes) {
    const Text keyword(g.keyword);
    const int line = LastLine(g.keyword);
    if (line == 0) {
      if (g.needed) {
        Add(0, F::kGoodbyeMissing,
            keyword + " missing: the run of " + g.when + " ends with errorlevel 1");
      }
    } else if (!files_.FileExists(files_.ResolveFileName(g.name))) {
      Add(line, F::kGoodbyeUnreadable,
          keyword + " " + QuotedText(g.name) + " cannot be read (" +
              files_.ReadProblem(files_.ResolveFileName(g.name)) + "): the run of " + g.when +
              " ends with errorlevel 1");
    }
  }
  JudgeWritten();
  JudgeExitInfo();
}

// The files the door writes or creates: a file that is there must take what the door does
// with it, and a missing one a folder that takes it.
void Check::JudgeWritten() {
  const Settings& s = settings;
  if (s.LogPath.empty()) {
    Add(LastLine("LOGPATH"), F::kNoLog, "no LOGPATH: the door keeps no log, every entry is lost");
  } else {
    const Text found = files_.ResolveFileName(s.LogPath);
    const Text folder = FolderOf(s.LogPath);
    const Text what = "LOGPATH " + QuotedText(s.LogPath);
    Text why;
    if (files_.PathExists(found)) {
      why = files_.FolderExists(found) ? Text("Is a directory") : files_.WriteProblem(found);
      if (!why.empty()) why = what + " cannot be written (" + why + "), so every log entry is lost";
    } else if (!files_.FolderExists(folder)) {
      why = what + ": the folder " + QuotedText(folder) +
            " does not exist, so every log entry is lost";
    } else if (const Text no = files_.WriteProblem(found); !no.empty()) {
      why = what + " is absent and the folder " + QuotedText(folder) + " cannot take it (" +
            ReasonOnly(no) + "), so every log entry is lost";
    }
    if (!why.empty()) Add(LastLine("LOGPATH"), F::kLogUnwritable, why);
  }

  // The database and the bad-number file are opened when the number is screened; the
  // database's lock file beside it is created there too.
  const struct {
    std::string_view keyword;
    const Text& name;
    bool given;
    bool lock;  // a lock file NAME.lck beside it, written by every lookup and record
    F unusable, absent;
    const char* missing_folder;
    const char* absent_text;
  } screened[] = {
      {"USERDIR", s.UserDir, s.UserDirGiven, true, F::kDatabaseUnusable, F::kDatabaseAbsent,
       "the screening cannot open the phone-number database and the run ends with errorlevel 1",
       "the phone-number database is absent: the door creates it"},
      {"BADNUMBER", s.BadNumberPath, s.BadNumberGiven, false, F::kBadNumbersUnusable,
       F::kBadNumbersAbsent,
       "the screening cannot open the bad-number file and the run ends with errorlevel 1",
       "the bad-number file is absent: the door creates it"},
  };
  const Text ends = ": every run ends with errorlevel 1 when the number is screened";
  for (const auto& w : screened) {
    if (!w.given) continue;
    const int line = LastLine(w.keyword);
    const Text what = Text(w.keyword) + " " + QuotedText(w.name);
    const Text found = files_.ResolveFileName(w.name);
    const Text folder = FolderOf(w.name);
    if (files_.PathExists(found)) {
      // The database is opened for reading and writing even to look a number up.
      Text why = files_.ReadProblem(found);
      if (why.empty() && w.lock) why = files_.WriteProblem(found);
      if (!why.empty()) {
        Add(line, w.unusable,
            what + " cannot be " + (w.lock ? "read and written (" : "read (") + why + ")" + ends);
        continue;
      }
    } else if (!files_.FolderExists(folder)) {
      Add(line, w.unusable,
          what + ": the folder " + QuotedText(folder) + " does not exist, so " + w.missing_folder);
      continue;
    } else if (const Text why = files_.WriteProblem(found); !why.empty()) {
      Add(line, w.unusable,
          what + " is absent and the folder " + QuotedText(folder) + " cannot take it (" +
              ReasonOnly(why) + ")" + ends);
      continue;
    }
    if (w.lock) {
      const Text lock = DatabaseLockName(found);
      Text why = files_.PathExists(lock) ? files_.ReadProblem(lock) : Text();
      if (why.empty()) why = files_.WriteProblem(lock);
      if (!why.empty()) {
        Add(line, w.unusable,
            what + ": its lock file " + QuotedText(lock) + " cannot be " +
                (files_.PathExists(lock) ? "written (" : "created (") + why + ")" + ends);
        continue;
      }
    }
    if (!files_.PathExists(found)) Add(line, w.absent, what + ": " + w.absent_text);
  }
}

// EXITINFO.BBS is read by every run and rewritten for a validated caller: a new file renamed
// over the old one, or in place where the folder takes no new file.
void Check::JudgeExitInfo() {
  const Text& name = settings.ExitInfoPath;
  const Text found = files_.ResolveFileName(name);
  const int line = LastLine("EXITINFOPATH");
  const Text what = "EXITINFOPATH " + QuotedText(name);
  if (!files_.PathExists(found)) {
    Add(line, F::kExitInfoAbsent,
        what + " is absent now: the board writes it when it starts the door");
    return;
  }
  if (!files_.FileExists(found)) {
    Add(line, F::kExitInfoUnreadable,
        what + " cannot be read (" + files_.ReadProblem(found) +
            "): every run ends with errorlevel 1 when it reads the caller's record");
    return;
  }
  // Rewritten only to raise a validated caller's access.
  if (!settings.SecLevelGiven && !settings.FlagsGiven) return;
  const Text file_why = files_.WriteProblem(found);
  const Text folder_why = files_.WriteProblem(FolderOf(found));
  if (!file_why.empty() && !folder_why.empty()) {
    Add(line, F::kExitInfoUnwritable,
        what + " cannot be written (" + file_why + "), nor can its folder take a new one (" +
            folder_why + "): every validated caller's run ends with errorlevel 1");
  }
}

void Check::JudgeDevice() {
  const Settings& s = settings;
  const int line = s.Device ? LastLine("DEVICE") : LastLine("PORT");
  const Text device = s.Device.value_or("/dev/ttyS" + Number(s.PortNumber));
  const DeviceAddress address = ParseDevice(device);
  const Text what = (s.Device ? Text("DEVICE ") : Text("no DEVICE, so the port is ")) +
                    QuotedText(s.Device ? device : address.path);
  switch (address.kind) {
    case DeviceAddress::Kind::kInvalid:
      Add(line, F::kDeviceUnparsed,
          "DEVICE " + QuotedText(device) + " does not parse (" + address.error +
              "): the port cannot be opened and every run ends with errorlevel 6");
      break;
    case DeviceAddress::Kind::kPath:
      if (probe_device_) {
        JudgePath(line, what, probe_device_(address));
      } else if (!files_.PathExists(address.path)) {
        DeviceFacts missing;
        missing.kind = DeviceFacts::Kind::kMissing;
        JudgePath(line, what, missing);
      }
      break;
    case DeviceAddress::Kind::kInherited:
      if (probe_device_) JudgeDescriptor(line, what, address.fd, probe_device_(address));
      break;
    case DeviceAddress::Kind::kNetwork:
      JudgeNetwork(line, what, address);
      break;
    case DeviceAddress::Kind::kNone:
      break;
  }
}

// SMSDEVICE, judged as DEVICE is (never opened, never connected to), for the GSM modem.
void Check::JudgeSmsDevice() {
  if (!settings.SmsDevice) return;
  const int line = LastLine("SMSDEVICE");
  const Text what = "SMSDEVICE " + QuotedText(*settings.SmsDevice);
  const DeviceAddress address = ParseDevice(*settings.SmsDevice);
  if (address.kind == DeviceAddress::Kind::kNetwork) {
    JudgeNetwork(line, what, address, kGsmModem);
  } else if (address.kind == DeviceAddress::Kind::kPath && probe_device_) {
    JudgePath(line, what, probe_device_(address), kGsmModem);
  }
}

// What a file of a kind that is no line is, in a finding's words.
const char* KindWords(const DeviceFacts& facts) {
  const char* words = NoSerialLineWords(facts);
  if (words != nullptr) return words;
  return facts.problem.empty() ? "a special file" : facts.problem.c_str();
}

Text Octal(unsigned mode) {
  const char digits[] = {'0', static_cast<char>('0' + ((mode >> 6) & 7)),
                         static_cast<char>('0' + ((mode >> 3) & 7)),
                         static_cast<char>('0' + (mode & 7)), '\0'};
  return digits;
}

// How this user comes to read and write a device it may not: its group's when the group may
// (never root's group, which would give far more than the line), else a udev rule that gives
// the device to the group dialout.
Text DeviceMend(const DeviceFacts& facts) {
  const bool group_may = (facts.mode & 060) == 060;
  if (group_may && !facts.root_group) {
    if (facts.in_group) return {};
    return "; it belongs to the group " + facts.group + ", which " + facts.user +
           " is not in (adduser " + facts.user + " " + facts.group + ", then log in again)";
  }
  const Text kernel = facts.kernel_name.empty() ? Text("ttyS0") : facts.kernel_name;
  Text mend = "; it belongs to " + facts.owner + " and the group " + facts.group + " with mode " +
              Octal(facts.mode) + ", which lets " + (group_may ? "only root's group" : "no group") +
              " use it: give it to the group dialout with mode 0660 by a udev rule, such as "
              "KERNEL==\"" +
              kernel +
              "\", GROUP=\"dialout\", MODE=\"0660\" in /etc/udev/rules.d/99-ringvett.rules, then "
              "udevadm control --reload and udevadm trigger";
  if (!facts.in_dialout) mend += ", and adduser " + facts.user + " dialout, then log in again";
  return mend;
}

void Check::JudgePath(int line, const Text& what, const DeviceFacts& facts, const PortRole& role) {
  using K = DeviceFacts::Kind;
  const Text ends = role.ends;
  switch (facts.kind) {
    case K::kUnknown:
      return;
    case K::kMissing:
      // An adapter that is not plugged in now may well be at the first call.
      Add(line, F::kDeviceMissing, what + ": it does not exist now (" + role.missing + ")");
      return;
    case K::kUnreachable:
      Add(line, F::kDeviceUnreachable,
          what + " cannot be looked at (" + facts.problem + ")" + ends);
      return;
    case K::kTerminal:
      break;
    default:
      Add(line, F::kDeviceNoLine,
          what + " is " + KindWords(facts) + ", not a serial line: " + role.no_line);
      return;
  }
  if (facts.read_write) return;
  Add(line, F::kDeviceDenied,
      what + ": the user " + facts.user + " may not read and write it (" + facts.access_problem +
          ")" + DeviceMend(facts) + ends);
}

void Check::JudgeDescriptor(int line, const Text& what, int fd, const DeviceFacts& facts) {
  using K = DeviceFacts::Kind;
  // The check sees its own descriptors, which are the board's only when the board runs it.
  const Text here = "descriptor " + Number(fd) + " of this check";
  switch (facts.kind) {
    case K::kTerminal:
    case K::kSocket:
    case K::kUnknown:
      return;
    case K::kNotOpen:
      Add(line, F::kDescriptorNotOpen,
          what + ": " + here +
              " is not open; the board must hand the door its line as "
              "descriptor " +
              Number(fd) + ", or every run ends with errorlevel 6");
      return;
    case K::kUnreachable:
      Add(line, F::kDescriptorUnreachable,
          what + ": " + here + " cannot be looked at (" + facts.problem +
              "): every run ends with errorlevel 6");
      return;
    default:
      Add(line, F::kDescriptorNoLine,
          what + ": " + here + " is open on " + KindWords(facts) +
              ", where the door needs the board's line, a terminal or a socket: no modem "
              "answers there");
      return;
  }
}

void Check::JudgeNetwork(int line, const Text& what, const DeviceAddress& address,
                         const PortRole& role) {
  const Text ends = role.ends;
  const Text& port = address.service;
  if (std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const size_t digits = port.find_first_not_of('0');
    if (digits == Text::npos || port.size() - digits > 5 ||
        std::stol(port.substr(digits)) > 65535) {
      Add(line, F::kNetworkPortRange,
          what + ": port number " + port + " is outside 1 to 65535" + ends);
      return;
    }
  }
  if (!probe_device_) return;
  const DeviceFacts facts = probe_device_(address);
  if (facts.resolves) return;
  const Text text = what + ": " + QuotedText(address.host) + " port " + QuotedText(port) +
                    " cannot be resolved (" + facts.resolve_problem + ")";
  if (facts.resolve_temporary) {
    Add(line, F::kNetworkResolverDown, text + ": the resolver could not answer now");
  } else {
    Add(line, F::kNetworkUnresolved, text + ends);
  }
}

void Check::JudgeDialling() {
  const Settings& s = judged_;
  // The callback's settings count where the door calls back: not where every caller gets a
  // text message, nor on a node without a port (DEVICE NONE: local log-ons only).
  const bool no_port = s.Device && ParseDevice(*s.Device).kind == DeviceAddress::Kind::kNone;
  // CHOICE names no one way, and may call back; the callback is the first way.
  const Way* only_way = WayNamed(s.VerifyBy);
  const bool calls_back = !no_port && (only_way == nullptr || only_way == &Ways().front());
  if (!no_port && s.UserTimeout <= 0) {
    const int line = LastLine("USERTIMEOUT");
    Add(line, F::kNoUserTimeout,
        Text(line ? "USERTIMEOUT " + Real(s.UserTimeout) : "no USERTIMEOUT") +
            ": every prompt times out at once, so every run of a caller on line ends with "
            "errorlevel 8; give the seconds a caller has to answer (such as USERTIMEOUT 60)");
  }
  if (calls_back && s.MaxAttempts <= 0) {
    const int line = LastLine("MAXATTEMPTS");
    Add(line, F::kNoAttempts,
        Text(line ? "MAXATTEMPTS " + Number(s.MaxAttempts) : "no MAXATTEMPTS") +
            ": no callback will ever be made, so every callback ends NO CONNECT (errorlevel 2); "
            "give the dialling attempts (such as MAXATTEMPTS 3)");
  }
  if (calls_back && s.ModemTimeout <= 0) {
    const int line = LastLine("MODEMTIMEOUT");
    Add(line, F::kNoModemTimeout,
        Text(line ? "MODEMTIMEOUT " + Real(s.ModemTimeout) : "no MODEMTIMEOUT") +
            ": every dial is given up before the modem can answer, so every callback ends NO "
            "CONNECT (errorlevel 2); give the seconds to wait for a connection (such as "
            "MODEMTIMEOUT 45)");
  }
  if (calls_back && s.DialPrefix.empty()) {
    const int line = LastLine("DIALPREFIX");
    Add(line, F::kNoDialPrefix,
        Text(line ? "DIALPREFIX is empty" : "no DIALPREFIX") +
            ": the modem is sent the bare number, no dial command, so no callback connects "
            "(errorlevel 2); give the dial command (such as DIALPREFIX ATDT)");
  }

  // The window refuses long distance while the time of day lies between LDSTOP and LDSTART
  // (the way the screening reads the pair): it must run past midnight to apply at all.
  if (s.LdWindowGiven) {
    bool applies = false;
    for (int hour = 0; hour < 24 && !applies; ++hour) {
      for (int minute = 0; minute < 60 && !applies; ++minute) {
        applies = OutsideLongDistanceWindow(hour * 100 + minute, s.LdStart, s.LdStop);
      }
    }
    if (!applies) {
      Add(LastLine("LDSTART"), F::kLdWindowNever,
          "LDSTART " + Number(s.LdStart) + " with LDSTOP " + Number(s.LdStop) +
              " is never enforced: long distance is refused between LDSTOP and LDSTART, so "
              "LDSTART must be later in the day than LDSTOP");
    }
  } else if (const int line = LastLine("LDSTOP")) {
    Add(line, F::kLdStopAlone, "LDSTOP without LDSTART: no long-distance window applies");
  }

  // A level below 0 is written as the word the record holds: 65536 less its size.
  for (const auto& [keyword, value] :
       {std::pair<std::string_view, int16_t>{"SECLEVEL", s.SecLevel}, {"TIMELIMIT", s.TimeLimit}}) {
    if (value < 0) {
      Add(LastLine(keyword), F::kBelowZero,
          Text(keyword) + " " + Number(value) + " is below 0: EXITINFO.BBS holds it as " +
              Number(65536 + value));
    }
  }

  // A modem that ignores DTR keeps the caller's line when the door drops it, and one that
  // always reports carrier hides a caller who hung up.
  if (!calls_back) return;
  const int line = LastLine("MODEMINIT");
  if (line == 0) {
    Add(0, F::kNoModemInit,
        "no MODEMINIT: nothing sets the modem to hang up when DTR drops (&D2) and to report "
        "the real carrier (&C1); give MODEMINIT AT&C1&D2| unless the modem's stored profile "
        "holds them");
    return;
  }
  const Text& init = s.ModemInit;
  const bool dtr = init.find("&D2") != Text::npos || init.find("&D3") != Text::npos;
  const bool dcd = init.find("&C1") != Text::npos;
  if (!dtr || !dcd) {
    Text lacks = !dtr && !dcd ? "&D2 (or &D3) and &C1" : !dtr ? "&D2 (or &D3)" : "&C1";
    Add(line, F::kModemInitLacks,
        "MODEMINIT lacks " + lacks +
            ": a modem that ignores DTR keeps the caller's line, and one without &C1 "
            "reports a carrier when there is none");
  }
}

void Check::JudgeAbuse() {
  // The door's own judgement, on a copy: the settings shown stay the ones the file gives.
  judged_ = settings;
  Settings& judged = judged_;
  std::unique_ptr<NumberClassifier> numbers;
  // The line whose value is judged: the last one the door could read.
  const auto applied = [this](std::string_view keyword) {
    const auto it = applied_.find(Text(keyword));
    return it != applied_.end() ? it->second : Given{LastLine(keyword), Text()};
  };
  for (const AbuseProblem& p : JudgeAbuseSettings(judged, load_numbers_, numbers, probe_device_)) {
    const Given line = applied(p.keyword);
    // VERIFYBY goes back to the callback for the sake of another keyword: listed after that
    // keyword's own finding, which is its cause.
    int after = 0;
    if (Text(p.keyword) == "VERIFYBY") {
      for (const char* cause : {"NUMBERREGION", "SMSDEVICE", "SMSTEXT"}) {
        if (ignored_.count(cause) != 0) after = std::max(after, LastLine(cause));
      }
    }
    ignored_.insert(Text(p.keyword));
    Add(line.line, F::kNeedsMissing,
        Text(p.keyword) + " " + QuotedText(line.value) + ": " + p.reason +
            "; the keyword is ignored" +
            (after != 0 ? " (because of line " + Number(after) + ")" : Text()),
        after);
  }
  // With a limit set, a callback that cannot be counted is not made, and no text is ever sent
  // uncounted: the attempts file and its lock file must be readable and writable by the door.
  const auto unusable = [&](const char* file, Text& name) {
    name = DialAttemptsFile(files_, judged.UserDir, file);
    const Text why = files_.PathExists(name) ? files_.ReadProblem(name) : Text();
    return why.empty() ? files_.WriteProblem(name) : why;
  };
  struct Counted {
    bool in_force;
    const char* keyword;
    const char* what;
  };
  for (const Counted& c :
       {Counted{judged.DialLimit.has_value(), "DIALLIMIT",
                "every callback ends with errorlevel 1 before it dials"},
        Counted{TextsMayBeSent(judged), "VERIFYBY",
                "every text message ends with errorlevel 1 before it is sent"}}) {
    if (!c.in_force) continue;
    for (const char* file : {kDialAttemptsName, kDialAttemptsLockName}) {
      Text name;
      if (const Text why = unusable(file, name); !why.empty()) {
        Add(applied(c.keyword).line, F::kAttemptsUnusable,
            Text(c.keyword) + ": the attempts file " + QuotedText(name) + " cannot be written (" +
                why + "): " + c.what);
        break;
      }
    }
  }
  // The nodes take their turns at the GSM modem through a lock file beside the attempts file.
  Text turn_lock;
  if (const Text why = TextsMayBeSent(judged) ? unusable(kGsmTurnLockName, turn_lock) : Text();
      !why.empty()) {
    Add(applied("VERIFYBY").line, F::kGsmTurnUnusable,
        "VERIFYBY: the lock file of the nodes' turns at the GSM modem " + QuotedText(turn_lock) +
            " cannot be written (" + why + "): every text message ends NOT SENT (errorlevel 2)");
  }
  if (judged.CallWindow && judged.CallWindow->Start == judged.CallWindow->Stop) {
    Add(applied("CALLWINDOW").line, F::kCallWindowAlways,
        "CALLWINDOW " + Number(judged.CallWindow->Start) + " " + Number(judged.CallWindow->Stop) +
            ": start equal to stop means always, so callbacks are made at any hour");
  }
  if (judged.NumberRegion && numbers) {
    const NumberPlan plan = PlanOf(judged, numbers.get());
    if (plan.Rules == NumberPlan::PlanRules::kRegion) JudgeRegionPlan(judged, plan);
  }
}

// A region outside the North American plan: the number decides long distance by the AREACODE
// entries, which are its area codes as the region writes them; the North American keywords
// do nothing there.
void Check::JudgeRegionPlan(const Settings& judged, const NumberPlan& plan) {
  const Text region = *judged.NumberRegion;
  const std::vector<Given>& entries = Lines("AREACODE");
  for (int i = 0; i < judged.AreaCodeCount && i < static_cast<int>(entries.size()); ++i) {
    const Text& entry = judged.AreaCodes[i];
    Text read;
    Text why;
    switch (plan.JudgeAreaCode(entry, read)) {
      case AreaCodeVerdict::kAreaCode:
        continue;
      case AreaCodeVerdict::kOtherAreaCode:
        why = "the number library reads " + read + " as the area code of numbers that begin " +
              "with it (an area code is written with the trunk prefix, as callers there dial it)";
        break;
      case AreaCodeVerdict::kNoArea:
        why =
            "numbers that begin with it have no area (mobiles, non-geographic numbers), so "
            "they are always long distance";
        break;
      case AreaCodeVerdict::kNoNumber:
        why = "the number library knows no number of " + region + " that begins with it";
        break;
    }
    Add(entries[i].line, F::kAreaCodeOfNoArea,
        "AREACODE " + QuotedText(entry) + " is no area code of " + region + ": " + why +
            "; no number is local by this entry");
  }
  if (judged.AreaCodeCount == 0) {
    const Text none = " without AREACODE: under NUMBERREGION " + region +
                      " no number is local, so every callback is long distance";
    if (judged.LongDistance == "NOLDCALL") {
      Add(LastLine("LONGDISTANCE"), F::kRegionNoAreaCode,
          "LONGDISTANCE NOLDCALL" + none + " and refused (errorlevel 7)");
    }
    if (judged.LdWindowGiven) {
      Add(LastLine("LDSTART"), F::kRegionNoAreaCode,
          "LDSTART " + Number(judged.LdStart) + none +
              " and refused outside the window (errorlevel 7)");
    }
  }
  if (const int line = LastLine("LDBYAREACODE")) {
    Add(line, F::kNorthAmericanOnly,
        "LDBYAREACODE is not needed under NUMBERREGION " + region +
            ": the number itself decides long distance (local only in the areas of AREACODE)");
  }
  if (const int line = LastLine("YOURCODELD")) {
    Add(line, F::kNorthAmericanOnly,
        "YOURCODELD does not apply under NUMBERREGION " + region +
            ": a number is dialled in its national form, area code included");
  }
}

Severity SeverityOf(const Finding& f) {
  return kRules[static_cast<size_t>(f.kind)].severity;
}

// The effective value of one keyword, as the check prints it.
Text EffectiveValue(const ConfigKeyword& row, const Settings& s, const std::vector<Given>& lines) {
  switch (row.conversion) {
    case Conversion::kText:
    case Conversion::kUpper:
    case Conversion::kModemString:
      return QuotedText(s.*row.text);
    case Conversion::kInteger:
      return Number(s.*row.integer);
    case Conversion::kReal:
      return Real(s.*row.real);
    case Conversion::kFlags:
      // The new byte depends on the caller's record; the string is what the door reads then.
      return lines.empty() ? Text("(flag set unchanged)") : QuotedText(lines.back().value);
    case Conversion::kSpecial:
      return row.shown(s);
  }
  return {};
}

void Check::Show(Text& out) {
  size_t width = 0;
  for (const ConfigKeyword& row : ConfigKeywords()) width = std::max(width, row.keyword.size());
  // The keywords the file gives in its own order, each where the line its value comes from
  // stands (the last for a keyword whose later line wins); then the door's defaults.
  std::vector<std::pair<int, Text>> given;
  std::vector<Text> defaults;
  for (const ConfigKeyword& row : ConfigKeywords()) {
    const std::vector<Given>& lines = Lines(row.keyword);
    Text line(row.keyword);
    line.resize(width + 2, ' ');
    if (lines.empty()) {
      // A setting that is off by default has no value to show, and says so.
      const Text value = EffectiveValue(row, settings, lines);
      defaults.push_back(line + (value.empty() ? Text("(none)") : value) + "  (default)");
      continue;
    }
    line += ignored_.count(Text(row.keyword)) != 0 ? Text("(ignored)")
                                                   : EffectiveValue(row, settings, lines);
    const bool last_wins = row.repeat == Repeat::kLastWins;
    if (last_wins) {
      line += "  (line " + Number(lines.back().line) + ")";
    } else {
      Text numbers;
      for (const Given& g : lines) numbers += (numbers.empty() ? "" : ", ") + Number(g.line);
      line += "  (line" + Text(lines.size() > 1 ? "s " : " ") + numbers + ")";
    }
    given.push_back({last_wins ? lines.back().line : lines.front().line, line});
  }
  std::stable_sort(given.begin(), given.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [number, line] : given) out += line + "\n";
  for (const Text& line : defaults) out += line + "\n";
  // In the order of the file, as a compiler lists them; what no line is to blame for last; a
  // finding that follows from another after it.
  const auto order = [](const Finding& f) {
    const int line = std::max(f.line, f.after);
    return line == 0 ? 1 << 30 : line;
  };
  std::stable_sort(findings_.begin(), findings_.end(),
                   [&](const Finding& a, const Finding& b) { return order(a) < order(b); });
  if (!findings_.empty()) out += "\n";
  for (const Finding& f : findings_) {
    out += file_ + (f.line ? ":" + Number(f.line) : Text()) + ": " + SeverityName(SeverityOf(f)) +
           ": " + f.text + "\n";
  }
}

int Check::Status() const {
  int status = 0;
  for (const Finding& f : findings_) {
    if (SeverityOf(f) == Severity::kError) status = 2;
    if (SeverityOf(f) == Severity::kWarning) status = std::max(status, 1);
  }
  return status;
}

// Edit distance with adjacent transpositions, so "MODEMINT" and "PROT" are one slip each.
size_t Distance(const Text& a, const Text& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::span<const CheckRule> CheckRules() {
  return kRules;
}

const char* SeverityName(Severity s) {
  switch (s) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
  }
  return "";
}

Text NearestKeyword(const Text& word) {
  Text best;
  size_t best_distance = 0;
  for (const ConfigKeyword& row : ConfigKeywords()) {
    const Text keyword(row.keyword);
    const size_t d = Distance(word, keyword);
    if (best.empty() || d < best_distance) {
      best = keyword;
      best_distance = d;
    }
  }
  // Two slips at most, and fewer than half the word: "XY" is no typing slip of "PORT".
  if (best.empty() || best_distance > 2 || best_distance * 2 >= word.size()) return {};
  return best;
}

int CheckConfig(Files& files, const Text& file, Text& out, const NumberLoader& load_numbers,
                const DeviceProbe& probe_device) {
  // The door's own search: the name as given, then in capitals, each in any letter case.
  const Text name = file.empty() ? Text("rv.cfg") : file;
  const Text found = FindConfigFile(files, name);
  Check check(files, found, load_numbers, probe_device);
  if (found.empty() || !ReadConfigLines(files, found, [&check](int n, const Text& line) {
        check.ReadLine(n, line);
      })) {
    out += name + ": error: cannot read the configuration (" + files.ReadProblem(name) +
           "): every run ends with errorlevel 1\n";
    return 2;
  }
  check.Judge();
  check.Show(out);
  return check.Status();
}

}  // namespace rv
