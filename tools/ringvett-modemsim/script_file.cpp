/*
 * Turns the text of a script file into a ScriptFile, loads that into a modem model, and prints it
 * back as readable text. ParseScript cuts the text into lines, Tokenise splits a line into bare
 * and quoted tokens, and the first token picks the branch that fills in a setting or adds a step
 * to the current caller script. Modem settings have to come before the first caller directive, and
 * steps need one before them. Parsing stops at the first bad line. Apply and DescribeScript both
 * work from the finished ScriptFile.
 */
#include "script_file.h"

#include <cstdio>
#include <cstdlib>

namespace rv::modemsim {

using sim::DialOutcome;
using sim::Script;
using sim::ScriptStep;
using sim::Us;

namespace {

// The flag keeps a string apart from a bare word with the same characters: in a dial line, busy is
// an outcome, while "busy" in quotes is a result text.
struct Token {
  std::string text;
  bool quoted = false;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the tokens of one line to out; on failure the message has no line number, because
// ParseScript adds it. A quote or # ends a bare word even without a space, so type"a" gives two
// tokens, while # inside quotes is plain text. An empty or comment-only line succeeds with no
// tokens.
bool Tokenise(const std::string& line, std::vector<Token>& out, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // Carriage return counts as a blank so that files with CRLF line ends parse the same, since
    // ParseScript splits only at \n.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Token t{"", true};
      ++i;
      for (;;) {
        if (i >= line.size()) {
          error = "a string without its closing quote";
          return false;
        }
        char ch = line[i++];
        if (ch == '"') break;
        if (ch == '\\') {
          if (i >= line.size()) {
            error = "a backslash at the end of the line";
            return false;
          }
          const char e = line[i++];
          switch (e) {
            case 'r':
              ch = '\r';
              break;
            case 'n':
              ch = '\n';
              break;
            case 't':
              ch = '\t';
              break;
            case 'e':
              ch = '\x1b';
              break;
            case '\\':
              ch = '\\';
              break;
            case '"':
              ch = '"';
              break;
            case 'x': {
              // Both positions are checked against the line end before they are read. Exactly two
              // digits are taken, so \x1bc is byte 27 (1 * 16 + 11) followed by the letter c.
              const int hi = i < line.size() ? HexDigit(line[i]) : -1;
              const int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
              if (hi < 0 || lo < 0) {
                error = "\\x needs two hex digits";
                return false;
              }
              ch = static_cast<char>(hi * 16 + lo);
              i += 2;
              break;
            }
            default:
              error = std::string("unknown escape \\") + e;
              return false;
          }
        }
        t.text.push_back(ch);
      }
      out.push_back(std::move(t));
    } else {
      Token t;
      // The stop characters are those the branches above handle, so a bare word holds at least one
      // character and the outer loop moves on. A stop character added here without its own branch
      // would push empty tokens forever.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
             line[i] != '#' && line[i] != '"') {
        t.text.push_back(line[i++]);
      }
      out.push_back(std::move(t));
    }
  }
  return true;
}

// Takes a bare number from 0 up to but not including 1000000, and also serves values that are not
// times, such as the speed. The whole token must convert, so 5s fails. strtod accepts nan and inf
// too, and the comparisons turn both down. After a failure out may already be overwritten.
bool Seconds(const Token& t, double& out) {
  if (t.quoted || t.text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(t.text.c_str(), &end);
  return *end == '\0' && out >= 0 && out < 1e6;
}

}  // namespace

// Resets out first, so nothing survives from an earlier parse; after a failure it holds what the
// lines before the bad one set.
bool ParseScript(const std::string& text, ScriptFile& out, std::string& error) {
  out = ScriptFile{};
  // Points at the script begun last, inside out.callers. Growing that vector can move its
  // elements, so the caller directive sets the pointer anew at each script.
  Script* caller = nullptr;
  int number = 0;
  size_t at = 0;
  // The <= makes an empty text count as one empty line. For "echo\n", size 5, the first pass ends
  // at 4 and sets at to 5; the second reads an empty line and sets at to 6, which ends the loop.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    std::vector<Token> t;
    std::string why;
    // Always returns false, so a branch can set the numbered message and leave in one statement;
    // no_args and need_caller pass that false on.
    auto fail = [&](const std::string& message) {
      error = "line " + std::to_string(number) + ": " + message;
      return false;
    };
    if (!Tokenise(line, t, why)) return fail(why);
    if (t.empty()) continue;
    if (t[0].quoted) return fail("a directive must come first, not a string");
    const std::string& word = t[0].text;
    const size_t args = t.size() - 1;
    auto no_args = [&] { return args == 0 ? true : fail(word + " takes nothing after it"); };
    auto need_caller = [&] {
      return caller != nullptr
                 ? true
                 : fail(word + " belongs to a caller script: begin one with \"caller\"");
    };
    double secs = 0;
    // A modem setting after a caller script began would read as if it were one of its steps.
    if (caller != nullptr &&
        (word == "offline" || word == "lowercase" || word == "echo" || word == "no-modem" ||
         word == "quiet-hangup" || word == "speed" || word == "dial" || word == "network" ||
         word == "gsm" || word == "phone")) {
      return fail(word + " is a modem setting: put it before the first \"caller\"");
    }

    if (word == "offline") {
      if (!no_args()) return false;
      out.options.caller_on_line = false;
    } else if (word == "lowercase") {
      if (!no_args()) return false;
      out.options.lowercase_results = true;
    } else if (word == "echo") {
      if (!no_args()) return false;
      out.options.echo = true;
    } else if (word == "no-modem") {
      if (!no_args()) return false;
      out.options.responds = false;
    } else if (word == "quiet-hangup") {
      if (!no_args()) return false;
      out.options.no_carrier_on_hangup = false;
    } else if (word == "speed") {
      double bps = 0;
      // The order matters: the count is checked before t[1] is read, and Seconds bounds the value
      // before the cast to unsigned. A fraction is refused because 2400.5 differs from its cast,
      // 2400.
      if (args != 1 || !Seconds(t[1], bps) || bps < 50 || bps != static_cast<unsigned>(bps)) {
        return fail("speed needs a rate in bit/s");
      }
      out.speed = static_cast<unsigned>(bps);
    } else if (word == "dial") {
      if (args < 1 || t[1].quoted) return fail("dial needs an outcome");
      const std::string& kind = t[1].text;
      DialOutcome d;
      if (kind == "connect") {
        d = DialOutcome::Connect();
      } else if (kind == "busy") {
        d = DialOutcome::Busy();
      } else if (kind == "no-dial-tone") {
        d = DialOutcome::NoDialTone();
      } else if (kind == "voice") {
        d = DialOutcome::Voice();
      } else if (kind == "no-answer") {
        d = DialOutcome::NoAnswer();
      } else if (kind == "silence") {
        d = DialOutcome::Silence();
        if (args > 1) return fail("silence takes nothing after it");
      } else {
        return fail("unknown dial outcome \"" + kind +
                    "\" (connect, busy, no-dial-tone, voice, no-answer, silence)");
      }
      // The optional parts start after the directive and the outcome. For dial connect 4 "CONNECT
      // 2400" the delay moves next to 3 and the text moves it to 4, the size of t. A part left out
      // keeps the value from the DialOutcome factory; a number after the string leaves next short
      // of the size and is refused.
      size_t next = 2;
      if (next < t.size() && !t[next].quoted) {
        if (!Seconds(t[next], secs)) return fail("the delay must be seconds");
        d.delay_us = sim::Us(secs);
        ++next;
      }
      if (next < t.size() && t[next].quoted) d.result = t[next++].text;
      if (next != t.size()) return fail("dial OUTCOME [SECONDS] [\"RESULT\"]");
      out.dials.push_back(std::move(d));
    } else if (word == "network") {
      if (!no_args()) return false;
      out.network = true;
    } else if (word == "phone") {
      const std::string phone = args == 1 ? t[1].text : "";
      if (phone.size() < 2 || phone[0] != '+' ||
          phone.find_first_not_of("0123456789", 1) != std::string::npos) {
        return fail("phone needs the caller's number in E.164 form (+12175550101)");
      }
      out.phone = phone;
    } else if (word == "gsm") {
      using Fault = sim::GsmOptions::Fault;
      const std::string fault = args >= 1 && !t[1].quoted ? t[1].text : "";
      const bool valued = fault == "cms-error" || fault == "slow" || fault == "long-line";
      if (args < 1 || args > (valued ? 2u : 1u)) {
        return fail(
            "gsm no-sim | pin | not-registered | roaming | cms-error [N] | slow [SECONDS] "
            "| no-answer | drops | repeats-text | long-line [BYTES]");
      }
      double value = 0;
      if (args == 2 && !Seconds(t[2], value)) return fail("gsm " + fault + " needs a number");
      // Several gsm lines add up, but those that write fault replace one another: after pin and
      // then drops, only drops remains. roaming, slow, repeats-text and long-line have fields of
      // their own.
      if (fault == "no-sim") {
        out.gsm.fault = Fault::kNoSim;
      } else if (fault == "pin") {
        out.gsm.fault = Fault::kPinNeeded;
      } else if (fault == "not-registered") {
        out.gsm.fault = Fault::kNotRegistered;
      } else if (fault == "roaming") {
        out.gsm.roaming = true;
      } else if (fault == "cms-error") {
        out.gsm.fault = Fault::kNetworkError;
        if (args == 2) out.gsm.cms_error = static_cast<int>(value);
      } else if (fault == "slow") {
        out.gsm.send_seconds = args == 2 ? value : 20;
      } else if (fault == "no-answer") {
        out.gsm.fault = Fault::kNoAnswer;
      } else if (fault == "drops") {
        out.gsm.fault = Fault::kDrops;
      } else if (fault == "repeats-text") {
        out.gsm.repeats_text = true;
      } else if (fault == "long-line") {
        if (args == 2 && (value < 1 || value > 64e6 || value != static_cast<size_t>(value))) {
          return fail("gsm long-line needs a number of bytes from 1 to 64000000");
        }
        out.gsm.long_line = args == 2 ? static_cast<size_t>(value) : size_t{1} << 20;
      } else {
        return fail("unknown gsm fault \"" + fault +
                    "\" (no-sim, pin, not-registered, roaming, cms-error, slow, no-answer, "
                    "drops, repeats-text, long-line)");
      }
    } else if (word == "caller") {
      if (!no_args()) return false;
      caller = &out.callers.emplace_back();
    } else if (word == "at" || word == "after") {
      if (!need_caller()) return false;
      if (args != 1 || !Seconds(t[1], secs)) return fail(word + " needs seconds");
      if (word == "at") {
        caller->At(secs);
      } else {
        caller->After(secs);
      }
    } else if (word == "expect") {
      if (!need_caller()) return false;
      if (args != 1 || !t[1].quoted || t[1].text.empty()) return fail("expect needs a \"text\"");
      caller->Expect(t[1].text);
    } else if (word == "type") {
      if (!need_caller()) return false;
      if (args < 1 || args > 2 || !t[1].quoted) return fail("type \"KEYS\" [GAP]");
      double gap = Script::kDefaultKeyGap;
      if (args == 2 && !Seconds(t[2], gap)) return fail("the gap must be seconds");
      caller->Type(t[1].text, gap);
    } else if (word == "hangup") {
      // The caller check runs first and ends the evaluation, so its message is not overwritten by
      // the one about arguments.
      if (!need_caller() || !no_args()) return false;
      caller->HangUp();
    } else if (word == "wait-carrier") {
      if (!need_caller() || !no_args()) return false;
      caller->WaitCarrier();
    } else if (word == "wait-no-carrier") {
      if (!need_caller() || !no_args()) return false;
      caller->WaitNoCarrier();
    } else if (word == "wait-callback") {
      if (!need_caller() || !no_args()) return false;
      caller->WaitCallback();
    } else if (word == "type-code") {
      if (!need_caller()) return false;
      double gap = Script::kDefaultKeyGap;
      if (args > 1 || (args == 1 && !Seconds(t[1], gap))) return fail("type-code [GAP]");
      caller->TypeCode(gap);
    } else {
      return fail("unknown directive \"" + word + "\"");
    }
  }
  return true;
}

// network, phone and gsm are not passed to the model here; code that needs them reads them from
// the ScriptFile. Dials are added in file order, the order in which dial commands are meant to use
// them up.
void ScriptFile::Apply(sim::ModemModel& model) const {
  model.options() = options;
  model.SetLineSpeed(speed);
  for (const DialOutcome& d : dials) model.AddDialOutcome(d);
  for (const Script& s : callers) model.AddCaller() = s;
}

namespace {

// Writes a string in the notation Tokenise reads, so it can be pasted into a script. A tab comes
// out as \x09 and an escape as \x1b, not as \t and \e.
std::string Shown(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    // As unsigned char, byte 0xe9 stays 233. Where char is signed it would be -23, and %02x would
    // print ffffffe9.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// %g keeps six significant digits and drops trailing zeros: 300000 gives 0.3 and 2000000 gives 2.
std::string Secs(int64_t us) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(us) / 1e6);
  return buf;
}

}  // namespace

std::string DescribeScript(const ScriptFile& s) {
  // Indexed by d.kind, so the texts must keep the order of those values, and a new outcome needs
  // an entry here.
  static const char* kKinds[] = {"connect", "busy",      "no-dial-tone",
                                 "voice",   "no-answer", "silence"};
  std::string out;
  out += std::string("caller on line at the start: ") +
         (s.options.caller_on_line.value_or(true) ? "yes" : "no") + "\n";
  out += std::string("modem: ") + (s.options.responds ? "answers" : "none") +
         (s.options.lowercase_results ? ", lower-case results" : "") +
         (s.options.echo ? ", echo" : "") +
         (s.options.no_carrier_on_hangup ? "" : ", no NO CARRIER at a hang-up") + "\n";
  if (s.network) out += "line: a network connection, no modem\n";
  if (!s.phone.empty()) out += "the caller's phone: " + s.phone + "\n";
  const sim::GsmOptions plain;
  // The gsm line appears only when something differs from a default-built GsmOptions, so a script
  // without gsm settings lists none.
  if (s.gsm.fault != plain.fault || s.gsm.roaming || s.gsm.send_seconds != plain.send_seconds ||
      s.gsm.repeats_text || s.gsm.long_line != 0) {
    // Indexed by the numeric value of Fault, so the order must match it. The +CMS ERROR entry ends
    // open because the error number is appended to it.
    static const char* kFaults[] = {"no fault",
                                    "no SIM",
                                    "PIN needed",
                                    "not registered",
                                    "+CMS ERROR: ",
                                    "no answer",
                                    "the connection dropped at the text"};
    const auto fault = s.gsm.fault;
    out += std::string("gsm: ") + kFaults[static_cast<int>(fault)] +
           (fault == sim::GsmOptions::Fault::kNetworkError ? std::to_string(s.gsm.cms_error) : "") +
           (s.gsm.repeats_text ? ", the error repeats the text" : "") +
           (s.gsm.long_line != 0
                ? ", a line of " + std::to_string(s.gsm.long_line) + " bytes before the answer"
                : "") +
           (s.gsm.roaming ? ", roaming" : "") + ", the network answers after " +
           Secs(Us(s.gsm.send_seconds)) + " s\n";
  }
  out += "speed " + std::to_string(s.speed) + "\n";
  for (const DialOutcome& d : s.dials) {
    out += std::string("dial ") + kKinds[d.kind] + " after " + Secs(d.delay_us) +
           " s: " + Shown(d.result) + "\n";
  }
  for (size_t i = 0; i < s.callers.size(); ++i) {
    out += "caller " + std::to_string(i + 1) + "\n";
    for (const ScriptStep& step : s.callers[i].steps()) {
      switch (step.kind) {
        case ScriptStep::kAt:
          out += "  at " + Secs(step.us) + "\n";
          break;
        case ScriptStep::kAfter:
          out += "  after " + Secs(step.us) + "\n";
          break;
        case ScriptStep::kExpect:
          out += "  expect " + Shown(step.text) + "\n";
          break;
        case ScriptStep::kType:
          out += "  type " + Shown(step.text) + " gap " + Secs(step.us) + "\n";
          break;
        case ScriptStep::kHangUp:
          out += "  hangup\n";
          break;
        case ScriptStep::kWaitCarrier:
          out += "  wait-carrier\n";
          break;
        case ScriptStep::kWaitNoCarrier:
          out += "  wait-no-carrier\n";
          break;
        case ScriptStep::kTypeCode:
          out += "  type-code gap " + Secs(step.us) + "\n";
          break;
        // A kind without a case of its own still gets a line, so no step drops out of the listing.
        default:
          out += "  (local step)\n";
          break;
      }
    }
  }
  return out;
}

}  // namespace rv::modemsim
