#include "driver/config.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "door/door.h"
#include "files/exitinfo.h"
#include "files/log.h"
#include "session/io.h"
#include "util/fileio.h"
#include "validate/upgrade.h"

namespace rv {

namespace {

// The number at the start of a value: blanks, an optional sign, digits, an optional fraction.
struct Number {
  bool negative = false;
  Text whole, fraction;  // digits only
  bool found = false;
};

Number ScanNumber(const Text& value) {
  Number n;
  size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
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

void SetFlagKeyword(Door& door, int set, const Text& value) {
  Settings& s = door.settings;
  // The caller's current byte is the one on disk now, under the name known at this line.
  ReadExitInfo(door);
  s.FlagsGiven = true;
  FlagUpdate& update = s.Flags[set];
  update.Given = true;
  const uint8_t current = door.exit_info.UserFlags(set);
  if (const auto byte = ComputeFlagByte(value, current)) {
    update.Byte = *byte;
    return;
  }
  // Never guess an access right: an unreadable string keeps every flag as it is.
  update.Byte = current;
  const char letter = static_cast<char>('A' + set);
  ShowLocal(door, Text(kCRLF) + letter + "FLAG value \"" + value +
                      "\" is not a flag string of X, N, -, 0 and 1 - flag set " + letter +
                      " stays unchanged." + kCRLF);
}

using Apply = void (*)(Door&, const Text&);
struct Row {
  const char* keyword;
  Apply apply;
};

#define RV_TEXT(FIELD) [](Door& d, const Text& v) { d.settings.FIELD = v; }
#define RV_CAPS(FIELD) [](Door& d, const Text& v) { d.settings.FIELD = Upper(v); }
#define RV_INT(FIELD) [](Door& d, const Text& v) { d.settings.FIELD = ParseInteger(v); }
#define RV_REAL(FIELD) [](Door& d, const Text& v) { d.settings.FIELD = ParseReal(v); }

const Row kRows[] = {
    {"SYSOPNAME", RV_TEXT(SysopName)},
    {"SYSNAME1", RV_TEXT(SystemName1)},
    {"SYSNAME2", RV_TEXT(SystemName2)},
    {"PORT", RV_INT(PortNumber)},
    {"DEVICE",
     [](Door& d, const Text& v) {
       d.settings.Device = v;
       d.settings.DeviceGiven = true;
     }},
    {"DIALPREFIX", RV_CAPS(DialPrefix)},
    {"LONGDISTANCE", RV_CAPS(LongDistance)},
    {"MAXATTEMPTS", RV_INT(MaxAttempts)},
    {"MODEMTIMEOUT", RV_REAL(ModemTimeout)},
    {"USERTIMEOUT", RV_REAL(UserTimeout)},
    {"MODEMINIT",
     [](Door& d, const Text& v) { d.settings.ModemInit = ExpandModemString(Upper(v)); }},
    {"MODEMRESET",
     [](Door& d, const Text& v) { d.settings.ModemReset = ExpandModemString(Upper(v)); }},
    {"LOGPATH", RV_TEXT(LogPath)},
    {"USERDIR",
     [](Door& d, const Text& v) {
       d.settings.UserDir = v;
       d.settings.UserDirGiven = true;
     }},
    {"BADNUMBER",
     [](Door& d, const Text& v) {
       d.settings.BadNumberPath = v;
       d.settings.BadNumberGiven = true;
     }},
    {"MODEMSUFFIX", RV_CAPS(ModemSuffix)},
    {"WAITTIME", RV_INT(WaitTime)},
    {"OFFHOOK", RV_CAPS(OffHook)},
    {"ONHOOK", RV_CAPS(OnHook)},
    {"AREACODE",
     [](Door& d, const Text& v) {
       Settings& s = d.settings;
       // Five entries are kept; a sixth line and later ones are ignored.
       if (s.AreaCodeCount < static_cast<int>(s.AreaCodes.size()))
         s.AreaCodes[s.AreaCodeCount++] = v;
     }},
    {"YOURCODELD",
     [](Door& d, const Text& v) {
       if (Upper(v) == "NOSTRIP") d.settings.StripAreaCode = false;
     }},
    {"EDITPHONE",
     [](Door& d, const Text& v) {
       Settings& s = d.settings;
       s.EditPhone = v;
       if (v == "1" || v == "2") s.EditAllowed = true;
       if (v == "2") s.PermanentEdit = true;
     }},
    {"QUICKPHONE",
     [](Door& d, const Text& v) {
       Settings& s = d.settings;
       if (s.QuickPhoneCount < 2) s.QuickPhones[s.QuickPhoneCount++] = Upper(v);
     }},
    {"VALIDGOODBYE", RV_TEXT(ValidGoodbye)},
    {"EXITINFOPATH", RV_TEXT(ExitInfoPath)},
    {"INVALIDGOODBYE", RV_TEXT(InvalidGoodbye)},
    {"LDGOODBYE", RV_TEXT(LdGoodbye)},
    {"YOURCITYST", RV_TEXT(YourCitySt)},
    {"HITANYKEY", RV_CAPS(HitAnyKey)},
    {"SLOWMODEM", RV_CAPS(SlowModem)},
    {"DISPLAY", RV_CAPS(Display)},
    {"FOREGROUND", RV_INT(Foreground)},
    {"BACKGROUND", RV_INT(Background)},
    {"WINDOWFOREGROUND", RV_INT(WindowForeground)},
    {"WINDOWBACKGROUND", RV_INT(WindowBackground)},
    {"WINDOWFRAME", RV_INT(WindowFrame)},
    {"SECLEVEL",
     [](Door& d, const Text& v) {
       d.settings.SecLevel = ParseInteger(v);
       d.settings.SecLevelGiven = true;
     }},
    {"AFLAG", [](Door& d, const Text& v) { SetFlagKeyword(d, 0, v); }},
    {"BFLAG", [](Door& d, const Text& v) { SetFlagKeyword(d, 1, v); }},
    {"CFLAG", [](Door& d, const Text& v) { SetFlagKeyword(d, 2, v); }},
    {"DFLAG", [](Door& d, const Text& v) { SetFlagKeyword(d, 3, v); }},
    {"TIMELIMIT",
     [](Door& d, const Text& v) {
       d.settings.TimeLimit = ParseInteger(v);
       d.settings.TimeLimitGiven = true;
     }},
    {"LDSTART",
     [](Door& d, const Text& v) {
       d.settings.LdStart = ParseInteger(v);
       d.settings.LdWindowGiven = true;
     }},
    {"LDSTOP", RV_INT(LdStop)},
};

#undef RV_TEXT
#undef RV_CAPS
#undef RV_INT
#undef RV_REAL

}  // namespace

int16_t ParseInteger(const Text& value) {
  const Number n = ScanNumber(value);
  if (!n.found) return 0;
  // Whole part, saturating far beyond the 16-bit range so that the rounding cannot bring a
  // saturated value back in.
  long magnitude = 0;
  for (char ch : n.whole) {
    magnitude = magnitude * 10 + (ch - '0');
    if (magnitude > 1000000) magnitude = 1000000;
  }
  // Half to even, decided on the digits themselves so that no binary fraction blurs a half.
  if (!n.fraction.empty()) {
    const int first = n.fraction[0] - '0';
    const bool rest = n.fraction.find_first_not_of('0', 1) != Text::npos;
    if (first > 5 || (first == 5 && (rest || magnitude % 2 == 1))) ++magnitude;
  }
  const long v = n.negative ? -magnitude : magnitude;
  if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(v);
}

float ParseReal(const Text& value) {
  const Number n = ScanNumber(value);
  if (!n.found) return 0;
  const Text digits = (n.whole.empty() ? Text("0") : n.whole) + "." + n.fraction + "0";
  double v = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (result.ec == std::errc::result_out_of_range || v > std::numeric_limits<float>::max()) {
    v = std::numeric_limits<float>::max();
  }
  return static_cast<float>(n.negative ? -v : v);
}

Text ExpandModemString(Text text) {
  for (char& ch : text) {
    if (ch == '|') ch = kCR[0];
  }
  return text;
}

void ApplySetting(Door& door, const Text& keyword, const Text& value) {
  for (const Row& row : kRows) {
    if (keyword == row.keyword) {
      row.apply(door, value);
      return;
    }
  }
}

void LoadConfiguration(Door& door) {
  const DriverState& driver = door.driver;
  const bool typed =
      !driver.ConfigFileTyped.empty() && FileExists(ResolveFileName(driver.ConfigFileTyped));
  const auto file = OpenForReading(door, typed ? driver.ConfigFileTyped : driver.ConfigFileName);
  Text line;
  while (file->ReadLine(line)) {
    if (!line.empty() && line[0] == '%') continue;
    const uint16_t blank = FirstOfClass(line, kClassBlank);
    // A line without a blank has no value: it is not a keyword line.
    if (blank == 0) continue;
    Text keyword = line.substr(0, blank - 1);
    UpperCase(keyword);
    ApplySetting(door, keyword, line.substr(blank));
  }
  file->Close();
}

}  // namespace rv
