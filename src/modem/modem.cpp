#include "modem/modem.h"

#include <algorithm>

#include "console/hotkeys.h"
#include "door/door.h"
#include "session/io.h"
#include "session/port.h"
#include "util/timing.h"

namespace rv {

namespace {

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

ModemResult WaitModemResult(Door& door, bool voice_ends_wait) {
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
  // The last result text heard, for a wait that the limit ends.
  ModemResult heard = ModemResult::kTimeout;
  auto finish = [&](ModemResult result) {
    if (!gave_back) dialer.NoDialToneInARow = 0;
    return result;
  };
  PurgeInput(door);
  for (;;) {
    auto out_of_time = [&] {
      return static_cast<double>(clock.MonotonicUs() - start_us) > limit_us;
    };
    if (out_of_time()) return finish(heard);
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
      if (response.find("VOICE") != Text::npos) {
        if (voice_ends_wait) return finish(ModemResult::kVoice);
        heard = ModemResult::kVoice;
      }
      if (response.find("NO CARRIER") != Text::npos) heard = ModemResult::kNoCarrier;
      if (response.find("NO DIAL TONE") != Text::npos) {
        NoDialTone(door, gave_back);
        heard = ModemResult::kNoDialTone;
      }
      if (response.find("BUSY") != Text::npos) return finish(ModemResult::kBusy);
      got_text = false;
    }
    if (port.Status().Carrier) {
      dialer.Connected = true;
      PauseSeconds(clock, 2);
      return finish(ModemResult::kConnect);
    }
    dialer.Connected = false;
    WaitPass(door, deadline_us, kWakeForInput);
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
