#include "modem/modem.h"

#include <algorithm>

#include "console/hotkeys.h"
#include "door/door.h"
#include "door/termination.h"
#include "files/bad_numbers.h"
#include "session/io.h"
#include "session/port.h"
#include "util/fileio.h"
#include "util/timing.h"

namespace rv {

namespace {

// The caller's name as the phone-log record holds it: a length byte, then 35 name bytes.
Text RecordName(const Door& door) {
  const auto& record = door.validation.PhoneLogRecord;
  const size_t length = std::min<size_t>(record[12], 35);
  return Text(record.begin() + 13, record.begin() + 13 + static_cast<long>(length));
}

[[noreturn]] void VoiceLockout(Door& door) {
  ShowLocal(door, Text("VOICE Connection... Aborting with Lockout.") + kCRLF);
  const Text& number = door.validation.ChosenNumber;
  Text error;
  const Text file = door.files().ResolveFileName(door.settings.BadNumberPath);
  if (!AppendBadNumber(door.files(), file, number, error)) {
    // The lockout still ends the run: the number just is not barred for the next call.
    ShowLocal(door, Text(kCRLF) + "Could not add the number to the bad-number file " + file + ": " +
                        error + kCRLF);
  }
  LogAbort(door, "Voice Connection - " + number,
           RecordName(door) + " at " + door.validation.DialNumber);
  FossilClose(door);
  ExitDoor(door, 10);
}

// A modem that keeps answering NO DIAL TONE would otherwise be dialled without end.
void NoDialTone(Door& door, bool& given_back) {
  DialerState& dialer = door.dialer;
  if (given_back) return;  // one attempt is given back at most once
  given_back = true;
  if (dialer.NoDialToneInARow < kNoDialToneGiveBacks) {
    ++dialer.NoDialToneInARow;
    --dialer.AttemptCount;
    return;
  }
  ShowLocal(door, Text(kCRLF) + "The line gives no dial tone: this attempt counts." + kCRLF);
}

}  // namespace

void ResetModem(Door& door) {
  const Settings& s = door.settings;
  Clock& clock = door.clock();
  if (s.ModemReset != "NOATZ") {
    SendModem(door, s.ModemReset);
    PauseSeconds(clock, 1);
  }
  if (s.SlowModem == "OFF") {
    SendModem(door, s.ModemInit);
    PauseSeconds(clock, 1);
  } else {
    for (const char c : s.ModemInit) {
      SendModem(door, Text(1, c));
      PauseTicks(clock, 3);
    }
  }
}

void WaitModemResult(Door& door) {
  DialerState& dialer = door.dialer;
  SerialPort& port = door.port();
  Clock& clock = door.clock();
  bool got_text = false;
  bool gave_back = false;
  // Elapsed time on the monotonic clock: a wait across midnight still ends.
  const int64_t start_us = clock.MonotonicUs();
  const double limit_us = static_cast<double>(door.settings.ModemTimeout) * 1e6;
  // The first moment at which out_of_time() holds: the wait's deadline.
  int64_t deadline_us = kNoDeadline;
  if (limit_us < 0) {
    deadline_us = start_us;
  } else if (limit_us < 1e18) {
    deadline_us = start_us + static_cast<int64_t>(limit_us) + 1;
    while (static_cast<double>(deadline_us - start_us) <= limit_us) ++deadline_us;
  }
  auto finish = [&] {
    if (!gave_back) dialer.NoDialToneInARow = 0;
  };
  PurgeInput(door);
  for (;;) {
    auto out_of_time = [&] {
      return static_cast<double>(clock.MonotonicUs() - start_us) > limit_us;
    };
    if (out_of_time()) return finish();
    Text response;
    // The modem's text is untrusted: a burst keeps a bounded head, the rest is read and dropped.
    // A stream that overflows the head and outlasts the limit is no result text: it is cut
    // there, so that a modem sending without end cannot hold the wait.
    while (port.PeekInput()) {
      if (response.size() >= kMaxModemBurst && out_of_time()) break;
      const uint8_t c = port.ReceiveChar();
      if (response.size() < kMaxModemBurst) response.push_back(static_cast<char>(c));
      got_text = true;
      PauseTicks(clock, 1);
    }
    if (got_text) {
      UpperCase(response);
      ShowLocal(door, response);
      if (door.settings.BadNumberGiven && response.find("VOICE") != Text::npos) {
        VoiceLockout(door);
      }
      if (response.find("NO DIAL TONE") != Text::npos) NoDialTone(door, gave_back);
      if (response.find("BUSY") != Text::npos) return finish();
      got_text = false;
    }
    if (port.Status().Carrier) {
      dialer.Connected = true;
      PauseSeconds(clock, 2);
      return finish();
    }
    dialer.Connected = false;
    WaitPass(door, deadline_us);
  }
}

void DialCaller(Door& door) {
  DialerState& dialer = door.dialer;
  const Text& number = door.validation.DialNumber;
  ShowLocal(door, "Calling " + door.exit_info.UserName() + " at " + number + " : Attempt #" +
                      WithLeadingBlank(dialer.AttemptCount + 1) + " ");
  SendModem(door, door.settings.DialPrefix + number + door.settings.ModemSuffix + kCRLF);
  ++dialer.AttemptCount;
}

}  // namespace rv
