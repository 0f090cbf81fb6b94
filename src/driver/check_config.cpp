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
#include "util/fileio.h"
#include "validate/abuse.h"
#include "validate/screening.h"
#include "validate/upgrade.h"

namespace rv {

namespace {

enum class Severity { kError, kWarning, kNote };

struct Finding {
  int line;  // 0: no line to blame
  Severity severity;
  Text text;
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

  void Add(int line, Severity severity, const Text& text) {
    findings_.push_back({line, severity, text});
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
  void JudgeFiles();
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

void Check::ReadLine(int number, const Text& line) {
  if (line.find_first_not_of(' ') == Text::npos || line[0] == '%') return;
  Text keyword, value;
  if (!SplitConfigLine(line, keyword, value)) {
    // The door skips a line without a blank: whatever it meant to say is lost.
    if (line.find('\t') != Text::npos) {
      Add(number, Severity::kWarning,
          "keyword and value are separated by a tab, not a blank: the door ignores this line");
    } else if (FindKeyword(Upper(line)) != nullptr) {
      Add(number, Severity::kWarning, Upper(line) + " has no value: the door ignores this line");
    } else {
      Add(number, Severity::kWarning,
          "no blank in this line, so no keyword and value: the door ignores it");
    }
    return;
  }
  if (keyword.empty()) {
    Add(number, Severity::kWarning,
        "the line begins with a blank, so it names no keyword: the door ignores it");
    return;
  }
  const ConfigKeyword* row = FindKeyword(keyword);
  if (row == nullptr && keyword.find('\t') != Text::npos) {
    Add(number, Severity::kWarning,
        "keyword and value are separated by a tab, not a blank: the door reads the keyword " +
            QuotedText(keyword) + " and ignores this line");
    return;
  }
  if (row == nullptr) {
    const Text nearest = NearestKeyword(keyword);
    Add(number, Severity::kWarning,
        "unknown keyword " + QuotedText(keyword) + ", ignored" +
            (nearest.empty() ? Text() : "; did you mean " + nearest + "?"));
    return;
  }
  Convert(number, *row, value);
}

void Check::Convert(int number, const ConfigKeyword& row, const Text& value) {
  const Text keyword(row.keyword);
  std::vector<Given>& lines = given_[keyword];
  switch (row.repeat) {
    case Repeat::kLastWins:
      if (!lines.empty()) {
        Add(number, Severity::kWarning,
            keyword + " given twice: this line wins over line " + Number(lines.back().line));
      }
      break;
    case Repeat::kSticky:
      if (!lines.empty()) {
        Add(number, Severity::kWarning,
            keyword + " given twice (first on line " + Number(lines.front().line) +
                "): a later line cannot take back what an earlier one allowed");
      }
      break;
    case Repeat::kCollects:
      // Every line beyond the limit is one the door ignores.
      if (static_cast<int>(lines.size()) >= row.limit) {
        Add(number, Severity::kWarning,
            keyword + " beyond " + CountWord(row.limit) + ": the door keeps the first " +
                CountWord(row.limit) + " and ignores this line");
      }
      break;
  }
  lines.push_back({number, value});
  // The door's own keywords are read strictly: a value it would ignore is an error, since a
  // typing slip must not turn a protection off unnoticed.
  if (const Text why = ApplyToSettings(settings, row, value); !why.empty()) {
    ignored_.insert(keyword);
    Add(number, Severity::kError,
        keyword + " " + QuotedText(value) + ": " + why + "; the door ignores this line");
  } else {
    ignored_.erase(keyword);
    applied_[keyword] = {number, value};
  }

  if ((row.conversion == Conversion::kInteger || row.conversion == Conversion::kReal) &&
      !HoldsNumber(value)) {
    Add(number, Severity::kWarning,
        keyword + " value " + QuotedText(value) + " holds no number: the door reads 0");
  }
  // The last flag line decides: a good string after a bad one sets the flags again.
  if (row.conversion == Conversion::kFlags) ignored_.erase(keyword);
  if (row.conversion == Conversion::kFlags && !ComputeFlagByte(value, 0)) {
    ignored_.insert(keyword);
    const char letter = static_cast<char>('A' + row.flag_set);
    Add(number, Severity::kWarning,
        keyword + " value " + QuotedText(value) +
            " is not a flag string of X, N, -, 0 and 1: flag set " + letter + " stays unchanged");
  }
}

void Check::Judge() {
  const Settings& s = settings;
  if (s.SysopName.empty()) {
    const int line = LastLine("SYSOPNAME");
    Add(line, Severity::kError,
        Text(line ? "SYSOPNAME is empty" : "SYSOPNAME missing") +
            ": every run ends at once with errorlevel 3");
  }
  JudgeFiles();
  JudgeDevice();
  JudgeSmsDevice();
  JudgeDialling();
  JudgeAbuse();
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
        Add(0, Severity::kError,
            keyword + " missing: the run of " + g.when + " ends with errorlevel 1");
      }
    } else if (!files_.FileExists(files_.ResolveFileName(g.name))) {
      Add(line, Severity::kError,
          keyword + " " + QuotedText(g.name) + " cannot be read (" +
              files_.ReadProblem(files_.ResolveFileName(g.name)) + "): the run of " + g.when +
              " ends with errorlevel 1");
    }
  }

  // A file the door writes or creates needs its folder; the file itself may come later.
  const struct {
    std::string_view keyword;
    const Text& name;
    bool given;
    const char* missing_folder;
    const char* absent;
  } written[] = {
      {"LOGPATH", s.LogPath, !s.LogPath.empty(), "every log entry is lost", nullptr},
      {"USERDIR", s.UserDir, s.UserDirGiven,
       "the screening cannot open the phone-number database and the run ends with errorlevel 1",
       "the phone-number database is absent: the door creates it"},
      {"BADNUMBER", s.BadNumberPath, s.BadNumberGiven,
       "the screening cannot open the bad-number file and the run ends with errorlevel 1",
       "the bad-number file is absent: the door creates it"},
  };
  for (const auto& w : written) {
    const int line = LastLine(w.keyword);
    if (!w.given) {
      if (w.keyword == "LOGPATH") {
        Add(line, Severity::kWarning, "no LOGPATH: the door keeps no log, every entry is lost");
      }
      continue;
    }
    const Text found = files_.ResolveFileName(w.name);
    if (files_.PathExists(found)) continue;
    const Text folder = FolderOf(w.name);
    if (!files_.FolderExists(folder)) {
      Add(line, Severity::kError,
          Text(w.keyword) + " " + QuotedText(w.name) + ": the folder " + QuotedText(folder) +
              " does not exist, so " + w.missing_folder);
    } else if (w.absent != nullptr) {
      Add(line, Severity::kNote, Text(w.keyword) + " " + QuotedText(w.name) + ": " + w.absent);
    }
  }

  if (!files_.FileExists(files_.ResolveFileName(s.ExitInfoPath))) {
    Add(LastLine("EXITINFOPATH"), Severity::kNote,
        "EXITINFOPATH " + QuotedText(s.ExitInfoPath) +
            " is absent now: the board writes it when it starts the door");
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
      Add(line, Severity::kError,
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

// What a file of each kind is, in a finding's words.
const char* KindWords(const DeviceFacts& facts) {
  using K = DeviceFacts::Kind;
  switch (facts.kind) {
    case K::kRegularFile:
      return "a regular file";
    case K::kFolder:
      return "a folder";
    case K::kOtherCharDevice:
      return "a character device that is no terminal";
    case K::kSocket:
      return "a socket";
    default:
      return facts.problem.empty() ? "a special file" : facts.problem.c_str();
  }
}

void Check::JudgePath(int line, const Text& what, const DeviceFacts& facts, const PortRole& role) {
  using K = DeviceFacts::Kind;
  const Text ends = role.ends;
  switch (facts.kind) {
    case K::kUnknown:
      return;
    case K::kMissing:
      // An adapter that is not plugged in now may well be at the first call.
      Add(line, Severity::kWarning, what + ": it does not exist now (" + role.missing + ")");
      return;
    case K::kUnreachable:
      Add(line, Severity::kError, what + " cannot be looked at (" + facts.problem + ")" + ends);
      return;
    case K::kTerminal:
      break;
    default:
      Add(line, Severity::kError,
          what + " is " + KindWords(facts) + ", not a serial line: " + role.no_line);
      return;
  }
  if (facts.read_write) return;
  Text text = what + ": the user " + facts.user + " may not read and write it (" +
              facts.access_problem + ")";
  if (!facts.in_group) {
    text += "; it belongs to the group " + facts.group + ", which " + facts.user +
            " is not in (adduser " + facts.user + " " + facts.group + ", then log in again)";
  }
  Add(line, Severity::kError, text + ends);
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
      Add(line, Severity::kWarning,
          what + ": " + here +
              " is not open; the board must hand the door its line as "
              "descriptor " +
              Number(fd) + ", or every run ends with errorlevel 6");
      return;
    case K::kUnreachable:
      Add(line, Severity::kError,
          what + ": " + here + " cannot be looked at (" + facts.problem +
              "): every run ends with errorlevel 6");
      return;
    default:
      Add(line, Severity::kError,
          what + ": " + here + " is open on " + KindWords(facts) +
              ", neither a terminal nor a socket: no modem answers there");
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
      Add(line, Severity::kError, what + ": port number " + port + " is outside 1 to 65535" + ends);
      return;
    }
  }
  if (!probe_device_) return;
  const DeviceFacts facts = probe_device_(address);
  if (facts.resolves) return;
  const Text text = what + ": " + QuotedText(address.host) + " port " + QuotedText(port) +
                    " cannot be resolved (" + facts.resolve_problem + ")";
  if (facts.resolve_temporary) {
    Add(line, Severity::kWarning, text + ": the resolver could not answer now");
  } else {
    Add(line, Severity::kError, text + ends);
  }
}

void Check::JudgeDialling() {
  const Settings& s = settings;
  if (s.MaxAttempts <= 0) {
    const int line = LastLine("MAXATTEMPTS");
    Add(line, Severity::kWarning,
        Text(line ? "MAXATTEMPTS " + Number(s.MaxAttempts) : "no MAXATTEMPTS") +
            ": no callback will ever be made");
  }
  if (s.UserTimeout <= 0) {
    const int line = LastLine("USERTIMEOUT");
    Add(line, Severity::kWarning,
        Text(line ? "USERTIMEOUT " + Real(s.UserTimeout) : "no USERTIMEOUT") +
            ": every prompt times out at once");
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
      Add(LastLine("LDSTART"), Severity::kWarning,
          "LDSTART " + Number(s.LdStart) + " with LDSTOP " + Number(s.LdStop) +
              " is never enforced: long distance is refused between LDSTOP and LDSTART, so "
              "LDSTART must be later in the day than LDSTOP");
    }
  } else if (const int line = LastLine("LDSTOP")) {
    Add(line, Severity::kWarning, "LDSTOP without LDSTART: no long-distance window applies");
  }

  // A modem that ignores DTR keeps the caller's line when the door drops it, and one that
  // always reports carrier hides a caller who hung up.
  if (const int line = LastLine("MODEMINIT")) {
    const Text& init = s.ModemInit;
    const bool dtr = init.find("&D2") != Text::npos || init.find("&D3") != Text::npos;
    const bool dcd = init.find("&C1") != Text::npos;
    if (!dtr || !dcd) {
      Text lacks = !dtr && !dcd ? "&D2 (or &D3) and &C1" : !dtr ? "&D2 (or &D3)" : "&C1";
      Add(line, Severity::kWarning,
          "MODEMINIT lacks " + lacks +
              ": a modem that ignores DTR keeps the caller's line, and one without &C1 "
              "reports a carrier when there is none");
    }
  }
}

void Check::JudgeAbuse() {
  // The door's own judgement, on a copy: the settings shown stay the ones the file gives.
  Settings judged = settings;
  std::unique_ptr<NumberClassifier> numbers;
  // The line whose value is judged: the last one the door could read.
  const auto applied = [this](std::string_view keyword) {
    const auto it = applied_.find(Text(keyword));
    return it != applied_.end() ? it->second : Given{LastLine(keyword), Text()};
  };
  for (const AbuseProblem& p : JudgeAbuseSettings(judged, load_numbers_, numbers)) {
    const Given line = applied(p.keyword);
    ignored_.insert(Text(p.keyword));
    Add(line.line, Severity::kError,
        Text(p.keyword) + " " + QuotedText(line.value) + ": " + p.reason +
            "; the keyword is ignored");
  }
  // With a limit set, a callback that cannot be counted is not made: the attempts file and its
  // lock file must be writable by the door.
  if (judged.DialLimit) {
    for (const char* file : {kDialAttemptsName, kDialAttemptsLockName}) {
      const Text name = DialAttemptsFile(files_, judged.UserDir, file);
      if (const Text why = files_.WriteProblem(name); !why.empty()) {
        Add(applied("DIALLIMIT").line, Severity::kError,
            "DIALLIMIT: the attempts file " + QuotedText(name) + " cannot be written (" + why +
                "): every callback ends with errorlevel 1 before it dials");
        break;
      }
    }
  }
  if (judged.CallWindow && judged.CallWindow->Start == judged.CallWindow->Stop) {
    Add(applied("CALLWINDOW").line, Severity::kNote,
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
    Add(entries[i].line, Severity::kWarning,
        "AREACODE " + QuotedText(entry) + " is no area code of " + region + ": " + why +
            "; no number is local by this entry");
  }
  if (judged.AreaCodeCount == 0) {
    const Text none = " without AREACODE: under NUMBERREGION " + region +
                      " no number is local, so every callback is long distance";
    if (judged.LongDistance == "NOLDCALL") {
      Add(LastLine("LONGDISTANCE"), Severity::kWarning,
          "LONGDISTANCE NOLDCALL" + none + " and refused (errorlevel 7)");
    }
    if (judged.LdWindowGiven) {
      Add(LastLine("LDSTART"), Severity::kWarning,
          "LDSTART " + Number(judged.LdStart) + none +
              " and refused outside the window (errorlevel 7)");
    }
  }
  if (const int line = LastLine("LDBYAREACODE")) {
    Add(line, Severity::kNote,
        "LDBYAREACODE is not needed under NUMBERREGION " + region +
            ": the number itself decides long distance (local only in the areas of AREACODE)");
  }
  if (const int line = LastLine("YOURCODELD")) {
    Add(line, Severity::kNote,
        "YOURCODELD does not apply under NUMBERREGION " + region +
            ": a number is dialled in its national form, area code included");
  }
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
  // In the order of the file, as a compiler lists them; what no line is to blame for last.
  std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
    return (a.line == 0 ? 1 << 30 : a.line) < (b.line == 0 ? 1 << 30 : b.line);
  });
  if (!findings_.empty()) out += "\n";
  for (const Finding& f : findings_) {
    out += file_ + (f.line ? ":" + Number(f.line) : Text()) + ": " + SeverityName(f.severity) +
           ": " + f.text + "\n";
  }
}

int Check::Status() const {
  int status = 0;
  for (const Finding& f : findings_) {
    if (f.severity == Severity::kError) status = 2;
    if (f.severity == Severity::kWarning) status = std::max(status, 1);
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
