/*
 * Plays a modem and its callers on a time line that the owner moves. Receive passes bytes to the
 * callers while the carrier is up and otherwise gathers them into command lines for Command;
 * replies and typed keys collect in output_ until TakeOutput empties it. Start comes first, since
 * AdvanceTo does nothing before it. AdvanceTo then steps from one due event to the next, and
 * RunScripts gives the callers their turn when time, carrier or received text has changed.
 */
#include "sim/modem_model.h"

#include <algorithm>
#include <cctype>

namespace rv::sim {

namespace {

std::string Upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// The dial string of a command line (what follows D), or nullopt when the line dials nothing.
// Walks the commands after AT: a letter with its digits, &x with digits, Sn=v or Sn?.
std::optional<std::string> DialString(const std::string& upper_line) {
  size_t i = 2;
  const size_t n = upper_line.size();
  auto digits = [&] {
    while (i < n && std::isdigit(static_cast<unsigned char>(upper_line[i]))) ++i;
  };
  while (i < n) {
    const char c = upper_line[i];
    // The rest of the line is returned as it stands: ATS7=45DT5551 skips S7=45 and gives T5551,
    // with the T kept.
    if (c == 'D') return upper_line.substr(i + 1);
    if (c == ' ') {
      ++i;
    } else if (c == '&' || c == '\\' || c == '%') {
      // Steps over the prefix and its letter together, so the D of AT&D2 is not taken for a dial.
      // A line ending at the prefix leaves i past n, which the loop tests allow for.
      i += 2;
      digits();
    } else if (c == 'S') {
      ++i;
      digits();
      if (i < n && upper_line[i] == '?') {
        ++i;
      } else if (i < n && upper_line[i] == '=') {
        ++i;
        digits();
      }
    } else {
      ++i;
      digits();
    }
  }
  return std::nullopt;
}

}  // namespace

DialOutcome DialOutcome::Connect(double delay_s, std::string text) {
  return {kConnect, Us(delay_s), std::move(text)};
}

void ModemModel::AddResultAt(double seconds, std::string text) {
  unasked_.emplace(Us(seconds), std::move(text));
}

Script& ModemModel::AddCaller() {
  Script& script = scripts_.emplace_back();
  runners_.emplace_back(script, now_);
  return script;
}

void ModemModel::Start(int64_t us) {
  if (started_) return;
  started_ = true;
  now_ = us;
  online_ = options_.caller_on_line.value_or(true);
  Event(online_ ? "CARRIER 1" : "CARRIER 0");
  // Runners made by AddCaller before this point counted from the old time; building them again
  // makes their delays run from us.
  runners_.clear();
  for (const Script& script : scripts_) runners_.emplace_back(script, us);
  RunScripts();
}

std::optional<int64_t> ModemModel::NextEventUs() const {
  if (!started_) return std::nullopt;
  std::optional<int64_t> next;
  auto take = [&](int64_t t) { next = next ? std::min(*next, t) : t; };
  // A silent dial has no due time. Its delay of 0 would be reported as due again and again, and
  // AdvanceTo would never leave its loop.
  if (dialing_ && dialing_->kind != DialOutcome::kSilence) take(dial_due_us_);
  if (!unasked_.empty()) take(unasked_.begin()->first);
  for (const ScriptRunner& r : runners_) {
    if (auto t = r.NextUs()) take(*t);
  }
  if (next && *next < now_) next = now_;
  return next;
}

void ModemModel::AdvanceTo(int64_t us) {
  if (!started_) return;
  RunScripts();
  for (;;) {
    const std::optional<int64_t> next = NextEventUs();
    if (!next || *next > us) break;
    now_ = std::max(now_, *next);
    if (dialing_ && dialing_->kind != DialOutcome::kSilence && dial_due_us_ <= now_) {
      DialOutcome outcome = std::move(*dialing_);
      dialing_.reset();
      // The text is queued before the carrier rises, so the door reads CONNECT ahead of anything a
      // caller types on seeing the carrier.
      Result(outcome.result);
      if (outcome.kind == DialOutcome::kConnect) SetOnline(true);
    }
    while (!unasked_.empty() && unasked_.begin()->first <= now_) {
      Result(unasked_.begin()->second);
      unasked_.erase(unasked_.begin());
    }
    RunScripts();
  }
  now_ = std::max(now_, us);
  RunScripts();
}

void ModemModel::RunScripts() {
  // A step may change what another script waits for (the carrier): repeat until all settle.
  for (int round = 0; round < 8; ++round) {
    // Growth in either one means a script did something this round. The cap of 8 stops scripts
    // that keep setting each other off.
    const size_t events = events_.size() + output_.size();
    for (ScriptRunner& r : runners_) r.Advance(now_, *this);
    if (events == events_.size() + output_.size()) break;
  }
}

void ModemModel::ReceiveTextMessage(std::string text) {
  text_messages_.push_back(std::move(text));
  RunScripts();
}

std::string ModemModel::ReceivedCode() const {
  // The first run of exactly six digits in the newest message.
  if (text_messages_.empty()) return {};
  const std::string& text = text_messages_.back();
  for (size_t i = 0; i < text.size();) {
    size_t j = i;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j - i == 6) return text.substr(i, 6);
    // Jumps past a whole run of another length, so 1234567 yields no code; a non-digit moves on by
    // one.
    i = j == i ? i + 1 : j;
  }
  return {};
}

void ModemModel::Act(const ScriptStep& step, uint8_t c, int64_t) {
  switch (step.kind) {
    case ScriptStep::kType:
    case ScriptStep::kTypeCode:
      if (online_) output_.push_back(static_cast<char>(c));
      break;
    case ScriptStep::kHangUp:
      if (online_) {
        Event("HANGUP");
        SetOnline(false);
        if (options_.no_carrier_on_hangup) Result("NO CARRIER");
      }
      break;
    default:
      break;  // local keyboard steps mean nothing on the line
  }
}

void ModemModel::Receive(uint8_t c) {
  // Logged before routing, with the carrier as it was on arrival, because a script run below may
  // hang up.
  sent_.push_back({now_, c, online_});
  if (online_) {
    caller_text_.push_back(static_cast<char>(c));
    RunScripts();
    return;
  }
  if (!options_.responds) return;
  if (options_.echo && dtr_) output_.push_back(static_cast<char>(c));
  if (c == '\n') return;
  if (c != '\r') {
    // Bytes past 256 are dropped, but the CR still ends the line and the shortened command is
    // handled.
    if (line_.size() < 256) line_.push_back(static_cast<char>(c));
    return;
  }
  std::string line = std::move(line_);
  line_.clear();
  commands_.push_back({now_, line});
  if (dtr_) Command(line);
}

void ModemModel::Command(const std::string& line) {
  std::string upper = Upper(line);
  const size_t start = upper.find_first_not_of(' ');
  if (start == std::string::npos) return;
  upper.erase(0, start);
  if (upper.rfind("AT", 0) != 0) return;
  // A dial gets no OK: its answer comes from AdvanceTo at dial_due_us_. Dialled at 3 s, Busy with
  // its default 5 s falls due at 8,000,000 us. A second dial before then replaces the first and
  // uses up another outcome.
  if (std::optional<std::string> number = DialString(upper)) {
    if (outcomes_.empty()) {
      dialing_ = DialOutcome::NoAnswer();
    } else {
      dialing_ = std::move(outcomes_.front());
      outcomes_.pop_front();
    }
    dial_due_us_ = now_ + dialing_->delay_us;
    Event("DIAL " + *number);
    return;
  }
  Result("OK");
}

void ModemModel::Result(const std::string& text) {
  if (text.empty()) return;
  // The event keeps the text as scripted; lowercase_results changes only what the door reads, so
  // BUSY is logged while busy is sent.
  Event("RESULT " + text);
  std::string shown = text;
  if (options_.lowercase_results) {
    for (char& ch : shown) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  output_ += "\r\n" + shown + "\r\n";
}

void ModemModel::SetOnline(bool online) {
  if (online_ == online) return;
  online_ = online;
  Event(online ? "CARRIER 1" : "CARRIER 0");
  RunScripts();
}

void ModemModel::SetDtr(bool raised) {
  if (dtr_ == raised) return;
  dtr_ = raised;
  Event(raised ? "DTR 1" : "DTR 0");
  if (raised) return;
  // Raising DTR later brings back neither the dial nor the half-typed line. The carrier drop is
  // logged, but no NO CARRIER result is sent.
  dialing_.reset();
  line_.clear();
  SetOnline(false);
}

std::string ModemModel::TakeOutput() {
  std::string out = std::move(output_);
  output_.clear();
  return out;
}

std::string ModemModel::ModemText() const {
  std::string text;
  for (const SentByte& b : sent_) {
    // Goes by the carrier at the time of each byte, so bytes sent while responds is off are
    // included.
    if (!b.to_caller) text.push_back(static_cast<char>(b.byte));
  }
  return text;
}

std::vector<std::string> ModemModel::Dials() const {
  std::vector<std::string> dials;
  for (const LineEvent& e : events_) {
    if (e.what.rfind("DIAL ", 0) == 0) dials.push_back(e.what.substr(5));
  }
  return dials;
}

std::string ModemModel::DescribeCallers() const {
  std::string text;
  for (size_t i = 0; i < runners_.size(); ++i) {
    const std::string where = runners_[i].Describe();
    text += "caller script " + std::to_string(i + 1) + ": " + (where.empty() ? "finished" : where) +
            "\n";
  }
  return text;
}

}  // namespace rv::sim
