// The end of a run as one value: what it says to each side, the log entries it owes, how the
// caller's line is left, and (from its kind) the errorlevel. A routine that finds the run must
// end raises it (throw), wherever the dialogue stands; a step of the run returns it. One module
// (session/ending.h) carries every ending out, in the same order of steps for each kind.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "util/text.h"

namespace rv {

// One entry of the activity log: "<mark> MM-DD HH:MM *RV*<status>", then, when it names the
// caller, the caller's name and " at " + DialNumber once a number is chosen; or, for the ABORTED
// entry of an ending of the door's own, the run's AbortDetail: the caller's name, " at " and
// the chosen number once there is one, else nothing.
struct LogEntry {
  char Mark = ' ';
  Text Status;
  bool NamesCaller = false;
  bool AbortDetail = false;
  bool operator==(const LogEntry&) const = default;
};

// How a run ends, each with its errorlevel for the board (ErrorlevelOf).
enum class EndingKind : uint8_t {
  kValidated,     // 0: the right password; access raised
  kFileMissing,   // 1: a file that must be read, or that the screening needs, cannot be
  kNoConnect,     // 2: no connection within the attempts
  kNotValidated,  // 2: three wrong passwords
  kSysopName,     // 3: SYSOPNAME missing
  kDuplicate,     // 4: the number verified another account
  kUserAbort,     // 5: the caller chose to abort
  kNoPort,        // 6: no port answers, or no port for a caller on line (DEVICE NONE)
  kLongDistance,  // 7: a long-distance callback that is not allowed
  kInactivity,    // 8: a prompt timed out
  kCarrierLost,   // 9: the line went, or nobody is left at the local keyboard
  kStopSignal,    // 9: the board or the system ended the run (SIGTERM, SIGHUP)
  kVoice,         // 10: a voice answered while a bad-number file is kept
  kBarred,        // 11: the number is barred (bad-number file, its class, the dial limit)
  kOutsideHours,  // 12: outside the hours of CALLWINDOW
  kCommandLine,   // 13: more than one word on the command line
  kNotSent,       // 2: the GSM modem did not send the text message with the code
  kNetworkLine,   // 2: the callback was due on a line with no modem on it (a network caller)
  kFault,         // 1: a fault of the door itself (an exception that is no ending)
};

constexpr int ErrorlevelOf(EndingKind kind) {
  switch (kind) {
    case EndingKind::kValidated:
      return 0;
    case EndingKind::kFileMissing:
    case EndingKind::kFault:
      return 1;
    case EndingKind::kNoConnect:
    case EndingKind::kNotValidated:
    case EndingKind::kNotSent:
    case EndingKind::kNetworkLine:
      return 2;
    case EndingKind::kSysopName:
      return 3;
    case EndingKind::kDuplicate:
      return 4;
    case EndingKind::kUserAbort:
      return 5;
    case EndingKind::kNoPort:
      return 6;
    case EndingKind::kLongDistance:
      return 7;
    case EndingKind::kInactivity:
      return 8;
    case EndingKind::kCarrierLost:
    case EndingKind::kStopSignal:
      return 9;
    case EndingKind::kVoice:
      return 10;
    case EndingKind::kBarred:
      return 11;
    case EndingKind::kOutsideHours:
      return 12;
    case EndingKind::kCommandLine:
      return 13;
  }
  return 1;
}

// How the caller's line is left when the port is closed.
enum class LineOnExit : uint8_t {
  kAsItStands,  // whoever ended the run, or the board, decides about the line
  kDropDtr,     // hung up first (a lost carrier, an idle caller)
};

struct Ending {
  Ending() = default;
  explicit Ending(EndingKind kind) : Kind(kind) {}

  EndingKind Kind = EndingKind::kFileMissing;
  // Said before the entries, in this order: a text on the local screen (masked while the
  // password mask is on, as every local echo is), the door's own notice there (never masked),
  // lines to both sides, and the aborting report (the bell to the caller only, then "Ringvett
  // is aborting... Please notify the Sysop." to both).
  Text LocalText;
  Text Notice;
  std::vector<Text> CallerLines;
  bool Aborting = false;
  std::vector<LogEntry> Entries;
  // After the entries: a heading on the local screen, then a text file to both sides.
  Text GoodbyeHeading, Goodbye;
  LineOnExit Line = LineOnExit::kAsItStands;

  int Errorlevel() const { return ErrorlevelOf(Kind); }
  // The verdicts of the call (a callback's, a text message's) close the port before their
  // entry, then pause a second.
  bool AfterCall() const {
    return Kind == EndingKind::kValidated || Kind == EndingKind::kNotValidated ||
           Kind == EndingKind::kNoConnect || Kind == EndingKind::kNotSent;
  }
};

// LogAbort's two entries: " - ABORTED       - " + detail (mark "!"), then " - ERR : " +
// reason; neither names the caller. Without a detail of its own the ABORTED entry carries the
// run's, as the bad-number check's does at the same point (the caller's name at the number
// once it is chosen): every ending the door adds gets it so. The fatal errors of the board's
// own design, which it logs with an empty detail (a missing file, no port, no SYSOPNAME), pass
// an empty one.
inline std::vector<LogEntry> AbortEntries(const Text& reason,
                                          const std::optional<Text>& detail = std::nullopt) {
  return {{'!', " - ABORTED       - " + detail.value_or(Text()), false, !detail},
          {' ', " - ERR : " + reason, false}};
}
// A fatal error as AbortRun reports it: the aborting report, then AbortEntries.
inline Ending AbortEnding(EndingKind kind, const Text& reason,
                          const std::optional<Text>& detail = std::nullopt) {
  Ending e(kind);
  e.Aborting = true;
  e.Entries = AbortEntries(reason, detail);
  return e;
}

}  // namespace rv
