// The door context: all state of one run, grouped by subsystem, and the platform seams.
// Routines are free functions taking Door&; their effects on this state are their contract.
// What a routine is only handed for one call is a parameter, never a field here.
//
// Names: the groups of the context and the platform's seams are lowercase members
// (door.settings, door.log, door.platform.port), and so are the accessors of Door that stand
// for the seams (door.port(), door.terminal(), door.clock()). Every data field, here, in the
// types these groups hold (Settings, ExitInfo, Screen, Cell) and in the values the seams hand
// over (PortStatus, LocalKey), is PascalCase, under the design's names where it has one
// (ChosenNumber, DialNumber, AttemptCount, ...); other functions and methods are PascalCase as
// well. A class keeps its private members lowercase with a trailing underscore.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/device_probe.h"
#include "door/exit_info.h"
#include "door/number_classifier.h"
#include "door/screen.h"
#include "door/serial_port.h"
#include "door/settings.h"
#include "door/terminal.h"
#include "util/clock.h"
#include "util/fileio.h"
#include "util/one_time_code.h"
#include "util/text.h"

namespace rv {

// Constant texts of the door.
inline constexpr char kCR[] = "\r";
inline constexpr char kCRLF[] = "\r\n";
inline constexpr char kFF[] = "\f";
inline constexpr char kESC[] = "\x1b";
inline constexpr char kBS[] = "\b";
inline constexpr char kVersionText[] = "1.15Q ";
inline constexpr char kVersionLabel[] = " QuickBBS Version     ";
inline constexpr char kHotkeyLegend[] = " <F1>Chat <F2>DOS     ";
inline constexpr char kUpdateLabels[] = "Upd: S T F P L ";

// The platform seams a run talks to; none of the door's logic touches the host otherwise.
struct Platform {
  SerialPort& port;
  Terminal& terminal;
  Clock& clock;
  Files& files;
  // The process environment as NAME=value strings (for the shell's interpreter).
  std::vector<std::string> Environment;
  // The name of the signal by which the board or the system asked the run to end (SIGTERM,
  // SIGHUP), null while none has; asked once a pass by every waiting loop.
  std::function<const char*()> StopSignal = nullptr;
  // Loads the numbering database for NUMBERREGION.
  NumberLoader LoadNumbers = nullptr;
  // The loaded database, a seam of its own: null unless NUMBERREGION is set and it loaded.
  std::shared_ptr<NumberClassifier> numbers = nullptr;
  // The GSM modem of SMSDEVICE, a port of its own beside the caller's line, opened only while a
  // text message is sent; null on a platform without one.
  SerialPort* sms_port = nullptr;
  // The system's random source, for the code of a text message.
  RandomSource Random = nullptr;
  // What the host finds of the port a DEVICE or SMSDEVICE value names (the file it resolves
  // to, the addresses of a host): null on a platform that cannot tell.
  DeviceProbe ProbeDevice = nullptr;
};

struct DriverState {
  Text CommandLine;  // as the board passed it
  Text ConfigFileName = "rv.cfg";
  // The command-line word as typed: on Linux a path's folders keep their case, so the file is
  // looked for under this name before the upper-cased ConfigFileName.
  Text ConfigFileTyped;
  // The configuration's name as the sysop wrote it, for every message and entry that names it.
  const Text& ConfigFileShown() const {
    return ConfigFileTyped.empty() ? ConfigFileName : ConfigFileTyped;
  }
  uint8_t SpeedCode = 0;
  Text CallerPassword;
  bool HotkeysArmed = false;
  bool InHotkey = false;         // a handler runs: further hotkeys are dropped
  bool PortOpen = false;         // between OpenFossil and FossilClose
  bool ScreenLaidOut = false;    // DrawLocalScreen has run; before it, notices go to stderr
  Text PendingNotices;           // the configuration reader's, shown once the screen stands
  bool Stopping = false;         // a stop signal is ending the run
  bool ShortRecordSaid = false;  // the warning of a short EXITINFO.BBS has been given
};

struct SessionState {
  bool PasswordMask = false;
  int64_t InputStartUs = 0;  // ReadLine's start, monotonic
  // What the door's lock wait says on the local screen when it must wait, once (LockWaitNotice).
  Text LockWaitNotice;
};

struct DialerState {
  bool Connected = false;
  bool CallerHungUp = false;  // the callback has hung up on the caller (no one on the line until
                              // a call back connects)
  int16_t AttemptCount = 0;
  int NoDialToneInARow = 0;
};

struct LogState {
  Text LogHeaderTitle;
  bool FailureReported = false;  // the local screen has said once that the log can't be written
  int EntriesWritten = 0;  // entries of this run, written or lost: its outcome is being logged
};

struct Way;

// What this run decides on its way; Settings stay as the configuration gave them.
struct ValidationState {
  std::array<Text, 2> MenuNumbers;  // the numbers that the QUICKPHONE entries name
  Text ChosenNumber;
  Text DialNumber;
  char LongDistanceAnswer = 0;
  std::array<uint8_t, 60> PhoneLogRecord{};
  // The database as the duplicate check searched it and found the number free (kept open): the
  // verdict's re-check reads only the records appended since.
  RecordsRead SearchedDatabase;
  int PasswordTries = 0;
  bool Validated = false;
  // This run's dialled or texted line is in the attempts file (written before its first dial or
  // text, under the limits).
  bool DialClaimed = false;
  // The way this run verifies the caller (validate/ways.h), once ChooseVerification has taken it.
  const Way* ChosenWay = nullptr;
  Text TextNumber;  // the E.164 form the code is sent to
  // The one-time code: never shown, logged or written anywhere; cleared once the verdict is in.
  Text Code;
  int64_t CodeExpiresUs = 0;  // monotonic
};

struct Door;
using HotkeyHandler = void (*)(Door&);

struct ConsoleState {
  rv::Screen Screen;
  // The installed F1 and F2 handlers; none installed means SysopChat and DosShell.
  HotkeyHandler ChatHandler = nullptr, ShellHandler = nullptr;
  uint8_t DisplayAttribute = 0;
  Text TitleLine1, TitleLine2;
  Text UpdateMarks = Text(15, ' ');
  int SavedRow = 1, SavedColumn = 1;
  Text ShellCommand;
  // Text window bounds in direct mode (rows 5 to 23); teletype mode uses the whole screen.
  int WindowTop = 1, WindowBottom = 25;
  // What the terminal was last brought up to date with (RefreshTerminal).
  struct Shown {
    uint64_t Generation = ~uint64_t{0};
    int Row = 0, Column = 0, Page = -1;
    bool CursorVisible = false;
    bool operator==(const Shown&) const = default;
  } LastRefresh;
};

struct Door {
  explicit Door(Platform p) : platform(std::move(p)) {}

  Platform platform;
  Settings settings;
  ExitInfo exit_info;
  DriverState driver;
  SessionState session;
  DialerState dialer;
  LogState log;
  ValidationState validation;
  ConsoleState console;

  SerialPort& port() { return platform.port; }
  Terminal& terminal() { return platform.terminal; }
  Clock& clock() { return platform.clock; }
  Files& files() { return platform.files; }
  bool Remote() const { return exit_info.BaudRate() != 0; }
};

}  // namespace rv
