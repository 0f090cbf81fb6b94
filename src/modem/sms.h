// The GSM modem of SMSDEVICE: one text message sent in text mode (3GPP TS 27.005), as a
// sequence of AT commands, each answered by lines up to a final result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "util/text.h"

namespace rv {
struct Door;
class SerialPort;

// How long the modem has to answer one command, and the message itself (the network's answer
// can take many seconds on a weak signal).
inline constexpr int64_t kGsmCommandUs = int64_t{5} * 1'000'000;
inline constexpr int64_t kGsmSendUs = int64_t{60} * 1'000'000;
// Characters of an answer line that are kept: the modem's text is untrusted, the rest of a line
// is read and dropped.
inline constexpr size_t kMaxGsmLine = 120;

struct TextMessageResult {
  bool Sent = false;
  // Not sent: the modem's answer line that ended it, as received ("+CMS ERROR: 38", "+CREG:
  // 0,0", "+CPIN: SIM PIN") but for the secret masked, or why there was none (no answer in
  // time, a port that would not open, a line that went).
  Text Answer;
};

// The nodes of a board take turns at their one GSM modem, each for the exchange of one message
// only: through a lock file of theirs beside the attempts file, held from the port's opening to
// its close (an open-file lock, so a node that dies gives it up), and, for a modem that another
// program may hold as well, by trying the port again while it is another's (SerialPort::InUse:
// a live process's UUCP lock, a network port whose server says it is in use). The wait for the
// turn lasts kGsmTurnUs at most, in all; the modem's own deadlines bound each exchange, and so
// a turn.
inline constexpr int64_t kGsmTurnUs = int64_t{60} * 1'000'000;
inline constexpr char kGsmTurnLockName[] = "rvgsm.lck";
struct GsmTurn {
  Text LockName;  // the turn's lock file; empty: none (a single node)
  // Called once, when this node must wait for its turn, before it waits.
  std::function<void()> Waiting;
};

// Opens `gsm`, checks the modem (AT, ATE0, AT+CMEE=1, AT+CPIN? READY, AT+CREG? registered at
// home or roaming), sets text mode and the GSM character set and sends `text` to `e164`; the
// port is closed again whatever happens, a message begun cancelled (Esc) when an ending is
// raised meanwhile (a stop signal). Nothing but these commands, the number ("+" and digits
// only) and the text in GSM codes (util/gsm_alphabet.h) goes to the modem: a number or a text
// that does not pass is not sent. The caller's line is served meanwhile but not read. The
// modem's answer is read as it comes, however long its lines, until its final result or the
// line's end (a connection closed: the answer says why). `secret` (the code the text holds) is
// masked in every line of the modem's before it goes anywhere, the answer returned included,
// and the buffers that held the text are wiped.
// The port is opened in this node's `turn` and the turn given up once it is closed; no hotkey
// runs meanwhile. A turn not had within kGsmTurnUs is not sent ("No turn at the GSM modem..."); a
// caller who hangs up while the node waits for it ends the run as a lost carrier.
TextMessageResult SendTextMessage(Door& door, SerialPort& gsm, const Text& e164, const Text& text,
                                  const Text& secret = {}, const GsmTurn& turn = {});

}  // namespace rv
