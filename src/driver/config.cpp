/*
 * Reads the configuration file line by line and stores the values in Settings, steered by one
 * table of keyword rows. LoadConfiguration finds the file, ReadConfigLines hands over its lines,
 * SplitConfigLine cuts each into keyword and value, and ApplySetting looks up the row and converts
 * through ApplyToSettings or, for a flag keyword, SetFlagKeyword. Lines act in file order on the
 * live Settings, so what an earlier line set is in force when a later one is handled. A value that
 * a keyword refuses is told through PendingNotices and does not end the run; a file that cannot be
 * read to its end does.
 */
#include "driver/config.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "door/device_address.h"
#include "door/door.h"
#include "files/exitinfo.h"
#include "files/log.h"
#include "session/io.h"
#include "util/fileio.h"
#include "validate/upgrade.h"
#include "validate/ways.h"

namespace rv {

namespace {

// The number at the start of a value: blanks, an optional sign, digits, an optional fraction.
struct Number {
  bool negative = false;
  Text whole, fraction;  // digits only
  // Tells a written zero from no number at all: set for "0", "5." and ".5", not for "-" or "abc".
  bool found = false;
};

// Stops without complaint at the first character that does not fit, so " -3.50x" gives negative,
// whole "3" and fraction "50". Only spaces are skipped in front, and the digits stay text so that
// the callers can round or convert them exactly.
Number ScanNumber(const Text& value) {
  Number n;
  size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  // The index moves past the sign in the same expression that reads it; a plus is accepted and
  // leaves negative false.
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) n.negative = value[i++] == '-';
  auto digit = [&](size_t at) { return at < value.size() && value[at] >= '0' && value[at] <= '9'; };
  while (digit(i)) n.whole += value[i++];
  if (i < value.size() && value[i] == '.') {
    ++i;
    while (digit(i)) n.fraction += value[i++];
  }
  n.found = !n.whole.empty() || !n.fraction.empty();
  return n;
}

}  // namespace

// Makes a value visible on one line of plain ASCII: a quote or backslash gets a backslash, a CR
// becomes \r, and other control or high bytes become two hex digits, so byte 0x1B shows as \x1B.
// Modem strings need this, as ExpandModemString puts real CRs in them.
Text QuotedText(const Text& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Text quoted = "\"";
  for (const char ch : value) {
    // Without the unsigned type a byte from 0x80 up could be negative, pass for a control
    // character and give a negative index into kHex.
    const auto c = static_cast<uint8_t>(ch);
    if (ch == '"' || ch == '\\') {
      quoted += '\\';
      quoted += ch;
    } else if (ch == '\r') {
      quoted += "\\r";
    } else if (c < 0x20 || c >= 0x7F) {
      quoted += Text("\\x") + kHex[c >> 4] + kHex[c & 15];
    } else {
      quoted += ch;
    }
  }
  return quoted + "\"";
}

namespace {

// Unlike the other conversions this one needs the whole Door, because a flag string may leave bits
// as they are and so has to be worked out against the caller's present byte. The set runs from 0
// to 3, for the letters A to D.
void SetFlagKeyword(Door& door, int set, const Text& value) {
  Settings& s = door.settings;
  // The caller's current byte is the one on disk now, under the name known at this line.
  ReadExitInfo(door);
  s.FlagsGiven = true;
  FlagUpdate& update = s.Flags[set];
  // Marked as given even if the string proves unreadable; the byte stored then is the current one.
  update.Given = true;
  const uint8_t current = door.exit_info.UserFlags(set);
  if (const auto byte = ComputeFlagByte(value, current)) {
    update.Byte = *byte;
    return;
  }
  // Never guess an access right: an unreadable string keeps every flag as it is.
  update.Byte = current;
  const char letter = static_cast<char>('A' + set);
  // Laying out the screen would wipe it: said once the screen stands (ShowPendingNotices).
  door.driver.PendingNotices += Text(kCRLF) + letter + "FLAG value \"" + value +
                                "\" is not a flag string of X, N, -, 0 and 1 - flag set " + letter +
                                " stays unchanged." + kCRLF;
}

// This and the setters below share one contract: an empty result means the value was taken, any
// other text is the reason for refusing it, and a refusal leaves Settings untouched.
// ApplyToSettings relies on both halves.
Text AddAreaCode(Settings& s, const Text& v) {
  // Five entries are kept; a sixth line and later ones are ignored.
  if (s.AreaCodeCount < static_cast<int>(s.AreaCodes.size())) s.AreaCodes[s.AreaCodeCount++] = v;
  return {};
}
Text AddQuickPhone(Settings& s, const Text& v) {
  if (s.QuickPhoneCount < static_cast<int>(s.QuickPhones.size()))
    s.QuickPhones[s.QuickPhoneCount++] = Upper(v);
  return {};
}
// Works in one direction only: once a line has said NOSTRIP, a later STRIP does not turn stripping
// back on. The table marks this as Repeat::kSticky.
Text SetStripAreaCode(Settings& s, const Text& v) {
  if (Upper(v) == "NOSTRIP") s.StripAreaCode = false;
  return {};
}
// The text follows the last line, but the two permissions are only ever raised. After "2" and then
// "0" the text is "0" while both permissions still stand.
Text SetEditPhone(Settings& s, const Text& v) {
  s.EditPhone = v;
  if (v == "1" || v == "2") s.EditAllowed = true;
  if (v == "2") s.PermanentEdit = true;
  return {};
}

Text ShowAreaCodes(const Settings& s) {
  Text shown;
  for (int i = 0; i < s.AreaCodeCount; ++i) shown += (i ? " " : "") + QuotedText(s.AreaCodes[i]);
  return shown;
}
Text ShowQuickPhones(const Settings& s) {
  Text shown;
  for (int i = 0; i < s.QuickPhoneCount; ++i)
    shown += (i ? " " : "") + QuotedText(s.QuickPhones[i]);
  return shown;
}
Text ShowStripAreaCode(const Settings& s) {
  return s.StripAreaCode ? "strip" : "NOSTRIP";
}
Text ShowEditPhone(const Settings& s) {
  // PermanentEdit is tested first because "2" sets EditAllowed as well; the other way round,
  // "kept" would never be shown.
  return QuotedText(s.EditPhone) + (s.PermanentEdit ? " (edits, kept)"
                                    : s.EditAllowed ? " (edits for this call)"
                                                    : " (no edits)");
}

// The door's own keywords are read strictly: a value that is not exactly what the keyword takes
// would otherwise turn a protection off without a word ("DIALLIMIT 3 24h", "CALLWINDOW 8:00").

// The words of a value, blanks between them.
std::vector<Text> Words(const Text& value) {
  std::vector<Text> words;
  size_t at = 0;
  while ((at = value.find_first_not_of(' ', at)) != Text::npos) {
    // The last word has no blank after it; min turns that npos into the end of the value. Only
    // spaces separate, so a tab stays inside a word and the strict readers below then refuse it.
    const size_t end = std::min(value.find(' ', at), value.size());
    words.push_back(value.substr(at, end - at));
    at = end;
  }
  return words;
}

// A word of digits only, from `low` to `high`.
std::optional<int16_t> WholeNumber(const Text& word, int low, int high) {
  // Five digits are enough for 32767 and keep std::stoi from overflowing. The length counts
  // leading zeros too, so "000005" is refused, and a sign is not a digit.
  if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != Text::npos) {
    return std::nullopt;
  }
  const int v = std::stoi(word);
  if (v < low || v > high) return std::nullopt;
  // The cast loses nothing as long as callers pass a high of at most 32767, as those here do.
  return static_cast<int16_t>(v);
}

// A time of day as hours x 100 + minutes (800, 2100) or as H:MM or HH:MM (8:00, 21:00).
std::optional<int16_t> TimeOfDayValue(const Text& word) {
  const size_t colon = word.find(':');
  if (colon == Text::npos) {
    const auto v = WholeNumber(word, 0, 2359);
    // The range check alone would let 860 through; the last two digits must also be minutes below
    // 60. So 859 and 2359 pass, while 860 and 2400 do not.
    return v && *v % 100 < 60 ? v : std::nullopt;
  }
  // One or two characters before the colon and exactly two after it: "8:00" has its colon at 1 and
  // a size of 4, whereas "8:5" and "008:00" are refused.
  if (colon < 1 || colon > 2 || word.size() != colon + 3) return std::nullopt;
  const auto hours = WholeNumber(word.substr(0, colon), 0, 23);
  const auto minutes = WholeNumber(word.substr(colon + 1), 0, 59);
  if (!hours || !minutes) return std::nullopt;
  // Both spellings end as the same number: "8:30" becomes 8 * 100 + 30 = 830.
  return static_cast<int16_t>(*hours * 100 + *minutes);
}

// A count and its hours: two whole numbers from 1 to 32767 and nothing else.
std::optional<Settings::DialLimitValue> CountAndHours(const Text& v) {
  const std::vector<Text> w = Words(v);
  // The word count is tested before either index is used, so an empty value or a single word
  // yields nullopt and never reads past the vector.
  const auto count = w.size() == 2 ? WholeNumber(w[0], 1, 32767) : std::nullopt;
  const auto hours = w.size() == 2 ? WholeNumber(w[1], 1, 32767) : std::nullopt;
  if (!count || !hours) return std::nullopt;
  return Settings::DialLimitValue{*count, *hours};
}
Text SetDialLimit(Settings& s, const Text& v) {
  const auto limit = CountAndHours(v);
  if (!limit) {
    return "it takes two whole numbers and nothing else, the dials and the hours, each from 1 "
           "to 32767 (such as 3 24)";
  }
  s.DialLimit = *limit;
  return {};
}
Text SetCallWindow(Settings& s, const Text& v) {
  const std::vector<Text> w = Words(v);
  const auto start = w.size() == 2 ? TimeOfDayValue(w[0]) : std::nullopt;
  const auto stop = w.size() == 2 ? TimeOfDayValue(w[1]) : std::nullopt;
  if (!start || !stop) {
    return "it takes two times of day and nothing else, each as hours x 100 + minutes or as "
           "H:MM (such as 800 2100, or 8:00 21:00)";
  }
  // The two times are stored as given, without comparing them: a window over midnight such as
  // "2100 800" is accepted.
  s.CallWindow = Settings::CallWindowValue{*start, *stop};
  return {};
}
Text SetNumberRegion(Settings& s, const Text& v) {
  const std::vector<Text> w = Words(v);
  // Checks the form only, not whether such a region exists. The casts are needed because
  // std::isalpha is undefined for negative values, which a high byte in a plain char can have.
  if (w.size() != 1 || w[0].size() != 2 || !std::isalpha(static_cast<unsigned char>(w[0][0])) ||
      !std::isalpha(static_cast<unsigned char>(w[0][1]))) {
    return "it takes one two-letter region code (ISO 3166) and nothing else, such as US";
  }
  s.NumberRegion = Upper(w[0]);
  return {};
}
Text SetDevice(Settings& s, const Text& v) {
  s.Device = v;
  return {};
}
Text SetLdByAreaCode(Settings& s, const Text& v) {
  const std::vector<Text> w = Words(v);
  // Any count of words other than one becomes the empty word, so "YES NO" meets the same refusal
  // as a misspelling.
  const Text word = w.size() == 1 ? Upper(w[0]) : Text();
  if (word != "YES" && word != "NO") return "it takes YES or NO";
  s.LdByAreaCode = word == "YES";
  return {};
}
Text ShowTwo(int16_t a, int16_t b) {
  return std::to_string(a) + " " + std::to_string(b);
}
Text ShowDialLimit(const Settings& s) {
  // Empty text stands for a limit that is not set, as with the other optional settings shown this
  // way.
  return s.DialLimit ? ShowTwo(s.DialLimit->Count, s.DialLimit->Hours) : Text();
}
Text ShowCallWindow(const Settings& s) {
  // Shows the stored form whatever the file used: "8:00 21:00" comes back as "800 2100".
  return s.CallWindow ? ShowTwo(s.CallWindow->Start, s.CallWindow->Stop) : Text();
}
Text ShowNumberRegion(const Settings& s) {
  return s.NumberRegion ? QuotedText(*s.NumberRegion) : Text();
}
Text ShowDevice(const Settings& s) {
  return QuotedText(s.Device.value_or(""));
}
Text ShowLdByAreaCode(const Settings& s) {
  return s.LdByAreaCode ? "YES" : "";
}

// Verification by text message.
Text SetVerifyBy(Settings& s, const Text& v) {
  const std::vector<Text> w = Words(v);
  const Text word = w.size() == 1 ? Upper(w[0]) : Text();
  if (WayNamed(word) == nullptr && word != kChoiceWord) {
    std::vector<std::string_view> words;
    // The words in the message come from Ways() itself, so a way added there is named here without
    // a change.
    for (const Way& way : Ways()) words.push_back(way.Word);
    words.push_back(kChoiceWord);
    return "it takes " + Alternatives(words);
  }
  s.VerifyBy = word;
  return {};
}
Text SetSmsDevice(Settings& s, const Text& v) {
  // The value is parsed only to judge its kind; what is stored is the text as written, so whoever
  // opens the device has to parse it again.
  const DeviceAddress named = ParseDevice(v);
  switch (named.kind) {
    case DeviceAddress::Kind::kPath:
    case DeviceAddress::Kind::kNetwork:
      s.SmsDevice = v;
      return {};
    case DeviceAddress::Kind::kInherited:
    case DeviceAddress::Kind::kNone:
      break;
    case DeviceAddress::Kind::kInvalid:
      return named.error;
  }
  // A descriptor is the line the board hands over, the caller's: never the GSM modem.
  return "it takes the GSM modem's own serial device or rfc2217://host:port, not fd:N or NONE";
}
// Goes through the text in pairs, a percent sign and the letter after it, and refuses the whole
// text at the first pair it does not know. At least one %c must occur, or the message would carry
// no code.
Text SetSmsText(Settings& s, const Text& v) {
  bool code = false;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '%') continue;
    // A percent sign at the very end is paired with NUL, which is none of the three letters, and
    // is refused like any other unknown pair.
    const char next = i + 1 < v.size() ? v[i + 1] : '\0';
    if (next != 'c' && next != 's' && next != '%') {
      return "a % is followed by c (the code), s (SYSNAME1) or % (a percent sign) and nothing "
             "else";
    }
    code = code || next == 'c';
    // Skips the letter just judged. Without it the second sign of "%%c" would start a new pair and
    // count as the code, although that text means a percent sign and a plain c.
    ++i;
  }
  if (!code) return "it must hold %c, where the code goes";
  s.SmsText = v;
  return {};
}
Text SetSmsCodeTime(Settings& s, const Text& v) {
  const std::vector<Text> w = Words(v);
  // The upper bound of 1440 minutes is one day.
  const auto minutes = w.size() == 1 ? WholeNumber(w[0], 1, 1440) : std::nullopt;
  if (!minutes) return "it takes one whole number of minutes from 1 to 1440";
  s.SmsCodeMinutes = *minutes;
  return {};
}
// A limit on the texts that cannot be read leaves the default in force: a typo never switches
// it off.
Text SetSmsLimit(Settings& s, const Text& v) {
  const auto limit = CountAndHours(v);
  if (!limit) {
    // The figures named are those in force now, which may come from an earlier SMSLIMIT line
    // rather than from the default.
    return "it takes two whole numbers and nothing else, the texts and the hours, each from 1 "
           "to 32767 (such as 3 24); the limit stays " +
           std::to_string(s.SmsLimit.Count) + " " + std::to_string(s.SmsLimit.Hours);
  }
  s.SmsLimit = *limit;
  return {};
}
Text SetSmsHourly(Settings& s, const Text& v) {
  const std::vector<Text> w = Words(v);
  const auto count = w.size() == 1 ? WholeNumber(w[0], 1, 32767) : std::nullopt;
  if (!count) {
    return "it takes one whole number of texts from 1 to 32767; the limit stays " +
           std::to_string(s.SmsHourly);
  }
  s.SmsHourly = *count;
  return {};
}
Text ShowVerifyBy(const Settings& s) {
  return s.VerifyBy;
}
Text ShowSmsDevice(const Settings& s) {
  return s.SmsDevice ? QuotedText(*s.SmsDevice) : Text();
}
Text ShowSmsText(const Settings& s) {
  return QuotedText(s.SmsText);
}
Text ShowSmsCodeTime(const Settings& s) {
  return std::to_string(s.SmsCodeMinutes);
}
Text ShowSmsLimit(const Settings& s) {
  return ShowTwo(s.SmsLimit.Count, s.SmsLimit.Hours);
}
Text ShowSmsHourly(const Settings& s) {
  return std::to_string(s.SmsHourly);
}

using S = Settings;
using C = Conversion;

// The words of the keywords that take one of a few: the design's word first, then the one for
// the other choice, which the door also reads any other value as.
constexpr std::string_view kLongDistanceWords[] = {"NOLDCALL", "LDCALL"};
constexpr std::string_view kStripWords[] = {"NOSTRIP", "STRIP"};
constexpr std::string_view kEditWords[] = {"0", "1", "2"};
constexpr std::string_view kSlowModemWords[] = {"OFF", "ON"};
constexpr std::string_view kDisplayWords[] = {"DIRECT", "PLAIN"};
constexpr std::string_view kYesNoWords[] = {"YES", "NO"};
// Kept by hand beside what SetVerifyBy accepts: a new entry in Ways() has to be added here too, or
// the row's list of choices falls behind.
constexpr std::string_view kVerifyWords[] = {"CALLBACK", "SMS", "CHOICE"};

// Takes a row by value and returns it with its choices, so it can wrap any builder below inside
// the table. The text in otherwise says how an unlisted value is read; it stays null for
// LDBYAREACODE and VERIFYBY, whose setters refuse such values.
constexpr ConfigKeyword OneOf(ConfigKeyword row, std::span<const std::string_view> words,
                              const char* otherwise = nullptr) {
  row.choices = words;
  row.otherwise = otherwise;
  return row;
}

// Each builder pairs a conversion with the member pointer that conversion uses. ApplyToSettings
// follows the pointer without testing it, so a row with the wrong pairing would go through a null
// member pointer.
constexpr ConfigKeyword Text_(std::string_view k, Text S::*m, bool S::*given = nullptr) {
  return {.keyword = k, .conversion = C::kText, .text = m, .given = given};
}
constexpr ConfigKeyword Upper_(std::string_view k, Text S::*m) {
  return {.keyword = k, .conversion = C::kUpper, .text = m};
}
constexpr ConfigKeyword Modem_(std::string_view k, Text S::*m) {
  return {.keyword = k, .conversion = C::kModemString, .text = m};
}
constexpr ConfigKeyword Integer_(std::string_view k, int16_t S::*m, bool S::*given = nullptr) {
  return {.keyword = k, .conversion = C::kInteger, .integer = m, .given = given};
}
constexpr ConfigKeyword Real_(std::string_view k, float S::*m) {
  return {.keyword = k, .conversion = C::kReal, .real = m};
}
constexpr ConfigKeyword Flags_(std::string_view k, int set) {
  return {.keyword = k, .conversion = C::kFlags, .flag_set = set};
}
// The setter and the show function work as a pair on the same fields. The limit is passed for the
// collecting keywords only; their setters stop at the size of their arrays and not at this number,
// so the two must be kept equal.
constexpr ConfigKeyword Special_(std::string_view k, Text (*apply)(S&, const Text&),
                                 Text (*shown)(const S&), Repeat repeat, int limit = 0) {
  return {.keyword = k,
          .conversion = C::kSpecial,
          .special = apply,
          .shown = shown,
          .repeat = repeat,
          .limit = limit};
}

// Keywords must be in upper case, since SplitConfigLine raises the typed word and FindKeyword
// compares exactly. The search takes the first match, so a second row of the same name would never
// be reached.
const ConfigKeyword kKeywords[] = {
    Text_("SYSOPNAME", &S::SysopName),
    Text_("SYSNAME1", &S::SystemName1),
    Text_("SYSNAME2", &S::SystemName2),
    Integer_("PORT", &S::PortNumber),
    Special_("DEVICE", SetDevice, ShowDevice, Repeat::kLastWins),
    Upper_("DIALPREFIX", &S::DialPrefix),
    OneOf(Upper_("LONGDISTANCE", &S::LongDistance), kLongDistanceWords,
          "as allowing long-distance callbacks without the status line's mark"),
    Integer_("MAXATTEMPTS", &S::MaxAttempts),
    Real_("MODEMTIMEOUT", &S::ModemTimeout),
    Real_("USERTIMEOUT", &S::UserTimeout),
    Modem_("MODEMINIT", &S::ModemInit),
    Modem_("MODEMRESET", &S::ModemReset),
    Text_("LOGPATH", &S::LogPath),
    Text_("USERDIR", &S::UserDir, &S::UserDirGiven),
    Text_("BADNUMBER", &S::BadNumberPath, &S::BadNumberGiven),
    Upper_("MODEMSUFFIX", &S::ModemSuffix),
    Integer_("WAITTIME", &S::WaitTime),
    Upper_("OFFHOOK", &S::OffHook),
    Upper_("ONHOOK", &S::OnHook),
    Special_("AREACODE", AddAreaCode, ShowAreaCodes, Repeat::kCollects, 5),
    OneOf(Special_("YOURCODELD", SetStripAreaCode, ShowStripAreaCode, Repeat::kSticky), kStripWords,
          "as STRIP: the area codes are stripped"),
    OneOf(Special_("EDITPHONE", SetEditPhone, ShowEditPhone, Repeat::kSticky), kEditWords,
          "as 0: the caller may not edit the number"),
    Special_("QUICKPHONE", AddQuickPhone, ShowQuickPhones, Repeat::kCollects, 2),
    Text_("VALIDGOODBYE", &S::ValidGoodbye),
    Text_("EXITINFOPATH", &S::ExitInfoPath),
    Text_("INVALIDGOODBYE", &S::InvalidGoodbye),
    Text_("LDGOODBYE", &S::LdGoodbye),
    Text_("YOURCITYST", &S::YourCitySt),
    OneOf(Upper_("HITANYKEY", &S::HitAnyKey), kYesNoWords,
          "as NO: the caller is not asked to hit a key"),
    OneOf(Upper_("SLOWMODEM", &S::SlowModem), kSlowModemWords,
          "as ON: MODEMINIT goes one character at a time"),
    OneOf(Upper_("DISPLAY", &S::Display), kDisplayWords,
          "as PLAIN: the local screen scrolls plain text"),
    Integer_("FOREGROUND", &S::Foreground),
    Integer_("BACKGROUND", &S::Background),
    Integer_("WINDOWFOREGROUND", &S::WindowForeground),
    Integer_("WINDOWBACKGROUND", &S::WindowBackground),
    Integer_("WINDOWFRAME", &S::WindowFrame),
    Integer_("SECLEVEL", &S::SecLevel, &S::SecLevelGiven),
    Flags_("AFLAG", 0),
    Flags_("BFLAG", 1),
    Flags_("CFLAG", 2),
    Flags_("DFLAG", 3),
    Integer_("TIMELIMIT", &S::TimeLimit, &S::TimeLimitGiven),
    Integer_("LDSTART", &S::LdStart, &S::LdWindowGiven),
    Integer_("LDSTOP", &S::LdStop),
    OneOf(Special_("LDBYAREACODE", SetLdByAreaCode, ShowLdByAreaCode, Repeat::kLastWins),
          kYesNoWords),
    Special_("NUMBERREGION", SetNumberRegion, ShowNumberRegion, Repeat::kLastWins),
    Special_("DIALLIMIT", SetDialLimit, ShowDialLimit, Repeat::kLastWins),
    Special_("CALLWINDOW", SetCallWindow, ShowCallWindow, Repeat::kLastWins),
    OneOf(Special_("VERIFYBY", SetVerifyBy, ShowVerifyBy, Repeat::kLastWins), kVerifyWords),
    Special_("SMSDEVICE", SetSmsDevice, ShowSmsDevice, Repeat::kLastWins),
    Special_("SMSTEXT", SetSmsText, ShowSmsText, Repeat::kLastWins),
    Special_("SMSCODETIME", SetSmsCodeTime, ShowSmsCodeTime, Repeat::kLastWins),
    Special_("SMSLIMIT", SetSmsLimit, ShowSmsLimit, Repeat::kLastWins),
    Special_("SMSHOURLY", SetSmsHourly, ShowSmsHourly, Repeat::kLastWins),
};

}  // namespace

// Rounds to a whole number without cutting it to 16 bits, so a caller can still see that a value
// was out of range. No number at all gives 0, which only HoldsNumber can tell from a written zero.
long ParseWideInteger(const Text& value) {
  const Number n = ScanNumber(value);
  if (!n.found) return 0;
  // Whole part, saturating far beyond the 16-bit range so that the rounding cannot bring a
  // saturated value back in.
  long magnitude = 0;
  for (char ch : n.whole) {
    magnitude = magnitude * 10 + (ch - '0');
    // Capping at every digit also keeps the product small: it never exceeds 10000009, which fits
    // even a 32-bit long, however many digits the file holds.
    if (magnitude > 1000000) magnitude = 1000000;
  }
  // Half to even, decided on the digits themselves so that no binary fraction blurs a half.
  if (!n.fraction.empty()) {
    // Only an exact half looks at the parity: 2.5 gives 2 and 3.5 gives 4, while 2.51 has a rest
    // and gives 3. Zeros after the 5 are no rest, so 2.50 is still a half.
    const int first = n.fraction[0] - '0';
    const bool rest = n.fraction.find_first_not_of('0', 1) != Text::npos;
    if (first > 5 || (first == 5 && (rest || magnitude % 2 == 1))) ++magnitude;
  }
  // The sign is put back after the rounding, so negative values mirror positive ones: -2.5 gives
  // -2.
  return n.negative ? -magnitude : magnitude;
}

// Clamps instead of wrapping: 40000 becomes 32767, where a bare cast would turn it negative. Since
// rounding comes first, 32767.5 rounds to 32768 and is then brought back to 32767.
int16_t ParseInteger(const Text& value) {
  const long v = ParseWideInteger(value);
  if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(v);
}

bool HoldsNumber(const Text& value) {
  return ScanNumber(value).found;
}

float ParseReal(const Text& value) {
  const Number n = ScanNumber(value);
  if (!n.found) return 0;
  // A digit is supplied on both sides of the point, so ".5" is converted as "0.50" and "3" as
  // "3.0". Only scanned digits get in, which keeps exponents and words like "inf" away from
  // from_chars.
  const Text digits = (n.whole.empty() ? Text("0") : n.whole) + "." + n.fraction + "0";
  double v = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (result.ec == std::errc::result_out_of_range || v > std::numeric_limits<float>::max()) {
    v = std::numeric_limits<float>::max();
  }
  return static_cast<float>(n.negative ? -v : v);
}

// A carriage return cannot stand inside a line of the file, so the file writes | for it: "ATZ|"
// becomes ATZ and a CR. The argument is a copy, so the caller's text stays as it was.
Text ExpandModemString(Text text) {
  for (char& ch : text) {
    if (ch == '|') ch = kCR[0];
  }
  return text;
}

std::span<const ConfigKeyword> ConfigKeywords() {
  return kKeywords;
}

// The pointer leads into the constant table and stays valid for the whole run; null means an
// unknown keyword. Callers pass the word in upper case.
const ConfigKeyword* FindKeyword(std::string_view keyword) {
  for (const ConfigKeyword& row : kKeywords) {
    if (row.keyword == keyword) return &row;
  }
  return nullptr;
}

// Needs nothing but Settings, so a value can be converted without a Door and without reading
// EXITINFO.BBS. The result is empty when the value was taken, else the reason for the refusal.
Text ApplyToSettings(Settings& s, const ConfigKeyword& row, const Text& value) {
  switch (row.conversion) {
    case Conversion::kText:
      s.*row.text = value;
      break;
    case Conversion::kUpper:
      s.*row.text = Upper(value);
      break;
    case Conversion::kModemString:
      s.*row.text = ExpandModemString(Upper(value));
      break;
    case Conversion::kInteger:
      s.*row.integer = ParseInteger(value);
      break;
    case Conversion::kReal:
      s.*row.real = ParseReal(value);
      break;
    case Conversion::kFlags:
      // Only records that the flag set was named; the byte itself needs the caller's current
      // flags. ApplySetting therefore sends flag rows to SetFlagKeyword and never gets here with
      // one.
      s.FlagsGiven = true;
      s.Flags[row.flag_set].Given = true;
      break;
    case Conversion::kSpecial:
      // Returns before the given mark below, so a refused line does not count as having set the
      // keyword.
      if (Text why = row.special(s, value); !why.empty()) return why;
      break;
  }
  if (row.given != nullptr) s.*row.given = true;
  return {};
}

// An unknown keyword is passed over without a notice, so a misspelled line has no effect on the
// run.
void ApplySetting(Door& door, const Text& keyword, const Text& value) {
  const ConfigKeyword* row = FindKeyword(keyword);
  if (row == nullptr) return;
  if (row->conversion == Conversion::kFlags) {
    SetFlagKeyword(door, row->flag_set, value);
  } else if (const Text why = ApplyToSettings(door.settings, *row, value); !why.empty()) {
    // Laying out the screen would wipe it: said once the screen stands (ShowPendingNotices).
    door.driver.PendingNotices +=
        Text(kCRLF) + keyword + " ignored: " + QuotedText(value) + ": " + why + "." + kCRLF;
  }
}

// False means the line sets nothing, and keyword and value are then left unchanged. A line that
// starts with a blank does return true, with an empty keyword that matches no row.
bool SplitConfigLine(const Text& line, Text& keyword, Text& value) {
  if (!line.empty() && line[0] == '%') return false;
  const uint16_t blank = FirstOfClass(line, kClassBlank);
  // A line without a blank has no value: it is not a keyword line.
  if (blank == 0) return false;
  // The position counts from 1, with 0 for none. For "PORT 2" it is 5: the first four characters
  // are the keyword, and the value starts at index 5, just past the blank. Further blanks stay in
  // the value; number and word readers skip them, but a text setting keeps them.
  keyword = line.substr(0, blank - 1);
  UpperCase(keyword);
  value = line.substr(blank);
  return true;
}

// Returns the name as resolved on disk, which may differ from the one typed, or empty text when
// neither spelling leads to a file. The typed spelling wins if both exist.
Text FindConfigFile(Files& files, const Text& name) {
  for (const Text& candidate : {name, Upper(name)}) {
    const Text found = files.ResolveFileName(candidate);
    if (files.FileExists(found)) return found;
  }
  return {};
}

// Line numbers start at 1 and count every line, comments included, so they agree with an editor.
// False covers both a file that did not open and one that failed on the way; in the second case
// the lines before the failure have already gone to the callback.
bool ReadConfigLines(Files& files, const Text& found,
                     const std::function<void(int number, const Text& line)>& each) {
  TextFile file(files, found);
  if (!file.is_open()) return false;
  Text line;
  for (int number = 1; file.ReadLine(line); ++number) each(number, line);
  return !file.failed();
}

// Must run before anything relies on door.settings. It returns normally only after the whole file
// has been read.
void LoadConfiguration(Door& door) {
  const DriverState& driver = door.driver;
  // The word as typed first: on Linux a path's folders keep their case.
  const Text found = FindConfigFile(door.files(), driver.ConfigFileShown());
  auto apply = [&door](int, const Text& line) {
    Text keyword, value;
    if (SplitConfigLine(line, keyword, value)) ApplySetting(door, keyword, value);
  };
  // Not found: the door's own message, with the name as typed and why, and nothing logged.
  if (found.empty()) OpenForReading(door, driver.ConfigFileShown());
  // Found but not read to its end: what was read is no configuration to run on.
  if (!ReadConfigLines(door.files(), found, apply)) {
    // The lines read so far have already changed door.settings and are not taken back, so the run
    // has to be ended by the throw and not merely warned about.
    Ending e(EndingKind::kFileMissing);
    e.LocalText =
        Text(kCRLF) + "Could not read " + driver.ConfigFileShown() + " - aborting run." + kCRLF;
    throw e;
  }
}

}  // namespace rv
