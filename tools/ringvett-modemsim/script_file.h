// The script file of ringvett-modemsim: the modem's settings, the outcome of each dial, and
// the caller's scripts, in a small line-based language (kScriptHelp below is its grammar).
#pragma once

#include <string>
#include <vector>

#include "sim/gsm_model.h"
#include "sim/modem_model.h"
#include "sim/script.h"

namespace rv::modemsim {

// In a raw string, backslashes and quotes are literal, so \r is shown as two characters; a closing
// parenthesis directly followed by a double quote would end the text early. The directives and
// defaults given here are kept by hand: ParseScript holds the accepted words and the values for
// slow and long-line, and ScriptFile holds the 2400 for speed. A change there has to be repeated
// here.
inline constexpr char kScriptHelp[] =
    R"(Script file: one directive a line; "#" begins a comment outside quotes.

Modem settings:
  offline                nobody on the line at the start (a local log-on)
  lowercase              result texts in lower case ("ok", "busy")
  echo                   the modem echoes what it takes in command mode
  no-modem               nothing ever answers: no modem attached
  quiet-hangup           no "NO CARRIER" when the caller hangs up
  speed BPS              the line speed reported before the door sets one (2400)
  dial OUTCOME [SECONDS] ["RESULT"]
                         what the next dial command leads to, one line per dial in order:
                         connect (20 s, "CONNECT 2400"), busy (5), no-dial-tone (2),
                         voice (10), no-answer (45, "NO CARRIER"), silence (never a word).
                         Once they are used up, a dial gets no answer.
  network                the caller is on a network connection (a telnet caller): the port
                         carries the caller's bytes as they are, no RFC 2217 and no modem; the
                         board's side connects to it and hands the door the socket (fd:N)
  phone +NUMBER          the caller's mobile number, in E.164 form: with several scripts (one
                         line each), the GSM modem's messages to it reach this line's caller

The GSM modem (served on the port of --gsm-port, one connection at a time: another is told
"Port already in use" and closed, as ser2net does; it sends every text message to the
caller's phone, or with several lines to the caller whose phone it names, and answers at
once unless told otherwise; with several scripts, the first one's settings):
  gsm FAULT [VALUE]      no-sim (AT+CPIN? +CME ERROR: 10), pin (+CPIN: SIM PIN),
                         not-registered (+CREG: 0,0), roaming (+CREG: 0,5, and it sends),
                         cms-error [N] (the message answered +CMS ERROR: N, 38 unless given),
                         slow [SECONDS] (the network answers after 20 s unless given),
                         no-answer (nothing ever answers), drops (the connection closes
                         once the text is taken), repeats-text (the +CMS ERROR line goes on
                         with the message's text), long-line [BYTES] (a line of that many
                         bytes, 1048576 unless given, before the answer to the message)

The caller (one or more scripts side by side; each begins with "caller"):
  caller                 a new script of the caller
  at SECONDS             wait until that time (0 = the door's connection)
  after SECONDS          wait that long after the previous step
  expect "TEXT"          wait until the caller has received TEXT
  type "KEYS" [GAP]      type KEYS, one key every GAP seconds (0.1); keys reach the door
                         only while the line is connected
  hangup                 put the receiver down
  wait-carrier           wait until the line is connected
  wait-no-carrier        wait until the line has been hung up
  wait-callback          both in turn: the door hangs up, then calls back
  type-code [GAP]        wait for a text message from the GSM modem, then type the code it
                         holds (its first run of six digits) and Enter

Strings are in double quotes, with \r \n \t \e \\ \" and \xHH.

Example: the caller picks the first number, waits for the callback (the first dial finds
the line busy) and gives the password.
  dial busy 2
  dial connect 4 "CONNECT 2400"
  caller
    expect "<1,A,E>:"
    type "1\r" 0.3
    expect "<Y/N>"
    type "N\r" 0.3
    expect "Press <ENTER>."
    type "\r" 0.5
    wait-callback
    expect "password carefully: "
    type "secret\r" 0.2
)";

// A default-built ScriptFile is also what an empty script gives, since ParseScript starts from one
// and changes only what the directives name. It is a valid setup with no dial outcomes and no
// caller scripts.
struct ScriptFile {
  // Changed by offline, lowercase, echo, no-modem and quiet-hangup, each of which flips one
  // member. Apply assigns the whole struct, so options set on the model beforehand are replaced.
  sim::ModemOptions options;
  // Apply does not look at this flag, so the code that sets up the line has to test it.
  bool network = false;  // the caller's line is a plain network connection
  // Kept with its leading plus sign; ParseScript lets through only a plus followed by one or more
  // digits.
  std::string phone;     // the caller's mobile number ("+1..."), empty: none given
  // Settings of the GSM modem, which Apply does not hand to the ModemModel. Only one fault can be
  // held at a time, so a later fault line wins over an earlier one.
  sim::GsmOptions gsm;
  // In bit/s; ParseScript accepts whole numbers from 50 up.
  unsigned speed = 2400;
  // In the order of the dial lines, which has to be kept because the first entry belongs to the
  // first dial command.
  std::vector<sim::DialOutcome> dials;
  // One entry per caller directive, in file order, and possibly without steps. While parsing,
  // steps go to the last entry only, so a script cannot be resumed once the next has begun.
  std::vector<sim::Script> callers;

  // A fresh model with all of it; Start is left to the caller.
  void Apply(sim::ModemModel& model) const;
};

// False with `error` ("line N: ...") when the text is not a valid script.
bool ParseScript(const std::string& text, ScriptFile& out, std::string& error);
// The script as the parser understood it, one line per item (for --check).
std::string DescribeScript(const ScriptFile& script);

}  // namespace rv::modemsim
