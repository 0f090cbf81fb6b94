// The configuration file: keyword lines read once into Settings, by one table of keywords that
// the door, the configuration check and the manual page's test all read.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "door/settings.h"
#include "util/text.h"

namespace rv {
struct Door;
class Files;

// How a keyword's value becomes its setting.
enum class Conversion {
  kText,         // as written, blanks and case kept
  kUpper,        // upper-cased
  kModemString,  // upper-cased, each "|" a CR
  kInteger,      // ParseInteger
  kReal,         // ParseReal
  kFlags,        // a flag string for one flag set (AFLAG ... DFLAG), read against EXITINFO.BBS
  kSpecial,      // the row's own function
};

// What a second line of the same keyword does.
enum class Repeat {
  kLastWins,  // the later line replaces the earlier value
  kCollects,  // each line adds an entry, up to `limit`; later lines are ignored
  kSticky,    // a later line cannot take back what an earlier one switched on
};

// One keyword: the setting it fills (one of the members, chosen by `conversion`) and the flag
// that says it was given.
struct ConfigKeyword {
  std::string_view keyword;
  Conversion conversion;
  Text Settings::*text = nullptr;
  int16_t Settings::*integer = nullptr;
  float Settings::*real = nullptr;
  bool Settings::*given = nullptr;
  // kSpecial: reads the value into the settings; for a value the door cannot read, leaves
  // them as they were and gives why (the line is ignored).
  Text (*special)(Settings&, const Text&) = nullptr;
  Text (*shown)(const Settings&) = nullptr;  // kSpecial: the effective value
  int flag_set = 0;                          // kFlags: 0 for A ... 3 for D
  Repeat repeat = Repeat::kLastWins;
  int limit = 0;  // kCollects
  // A keyword that takes one of a few words (compared in capitals): the words, and what the door
  // makes of any other value ("the other choice"), null where the door itself refuses one. The
  // door reads such a value as it always has; the configuration check holds it to the words.
  std::span<const std::string_view> choices = {};
  const char* otherwise = nullptr;
};

// Every keyword the door reads, in the order the manual lists them.
std::span<const ConfigKeyword> ConfigKeywords();
// The row of `keyword` (upper case), null for a word the door does not know.
const ConfigKeyword* FindKeyword(std::string_view keyword);
// Applies the value to the settings as the door reads it; a kFlags row only marks its set as
// given (its byte depends on EXITINFO.BBS: see ApplySetting). The door's own keywords (DEVICE,
// DIALLIMIT, CALLWINDOW, NUMBERREGION, LDBYAREACODE ...) are read strictly: for a value that is
// not exactly what the keyword takes it returns why, and the line changes nothing. Empty when
// the value was read.
Text ApplyToSettings(Settings& settings, const ConfigKeyword& row, const Text& value);

// One keyword line taken apart as the door reads it: the keyword (upper-cased) before the
// first blank and the value after it. False for a comment or a line without a blank.
bool SplitConfigLine(const Text& line, Text& keyword, Text& value);

// The configuration file that the door reads for `name` (the command-line word as typed, else
// "rv.cfg"): the name as given, else in capitals, each found in any letter case. Empty when
// neither can be read.
Text FindConfigFile(Files& files, const Text& name);
// Reads the configuration file `found` as the door reads it, line by line (a line ends at LF,
// CR LF or CR), and hands `each` every line with its number, from 1. False when it cannot be
// opened or read to its end.
bool ReadConfigLines(Files& files, const Text& found,
                     const std::function<void(int number, const Text& line)>& each);

// The door's reading of its configuration into Settings; a missing or unreadable file raises the
// ending of a missing file, unlogged.
void LoadConfiguration(Door& door);
// The door's reading of one line: a value read strictly that makes no sense is said on the local
// screen (ShowPendingNotices), and the line is ignored.
void ApplySetting(Door& door, const Text& keyword, const Text& value);
Text ExpandModemString(Text text);
// Integer conversion: decimal with optional sign and fraction, half to even, 16-bit saturated.
int16_t ParseInteger(const Text& value);
// The number ParseInteger reads before it saturates (itself bounded far beyond 16 bits), so the
// check can tell a value the door clamps.
long ParseWideInteger(const Text& value);
float ParseReal(const Text& value);
// True when the value begins with a number (after blanks and a sign), as the two conversions
// above read one; without it they give 0.
bool HoldsNumber(const Text& value);
// A value as the check shows it: in double quotes, with \", \\, \r and \xNN for the bytes that
// are not printable ASCII (a value may carry any byte).
Text QuotedText(const Text& value);
}  // namespace rv
