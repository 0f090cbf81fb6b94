/*
 * Builds scripts as lists of steps and plays them against a host. The builder calls only append;
 * ScriptRunner::Advance takes steps for as long as they are due and leaves a waiting one in place
 * for the next call. Timing hangs on done_us_, from which NextUs derives the next due time. Waits
 * for a text, the carrier or a message have no due time, so the owner must call Advance again when
 * one of these may have changed.
 */
#include "sim/script.h"

#include <algorithm>

namespace rv::sim {

Script& Script::At(double seconds) {
  steps_.push_back({ScriptStep::kAt, Us(seconds), {}, {}, Hotkey::kNone});
  return *this;
}
Script& Script::After(double seconds) {
  steps_.push_back({ScriptStep::kAfter, Us(seconds), {}, {}, Hotkey::kNone});
  return *this;
}
Script& Script::Expect(std::string text) {
  steps_.push_back({ScriptStep::kExpect, 0, std::move(text), {}, Hotkey::kNone});
  return *this;
}
Script& Script::Type(std::string keys, double gap_seconds) {
  steps_.push_back({ScriptStep::kType, Us(gap_seconds), std::move(keys), {}, Hotkey::kNone});
  return *this;
}
Script& Script::Key(LocalKey key) {
  steps_.push_back({ScriptStep::kKey, 0, {}, key, Hotkey::kNone});
  return *this;
}
Script& Script::Press(Hotkey hotkey) {
  steps_.push_back({ScriptStep::kHotkey, 0, {}, {}, hotkey});
  return *this;
}
Script& Script::HangUp() {
  steps_.push_back({ScriptStep::kHangUp, 0, {}, {}, Hotkey::kNone});
  return *this;
}
Script& Script::WaitCarrier() {
  steps_.push_back({ScriptStep::kWaitCarrier, 0, {}, {}, Hotkey::kNone});
  return *this;
}

Script& Script::WaitNoCarrier() {
  steps_.push_back({ScriptStep::kWaitNoCarrier, 0, {}, {}, Hotkey::kNone});
  return *this;
}

Script& Script::Do(std::function<void()> action) {
  steps_.push_back({ScriptStep::kDo, 0, {}, {}, Hotkey::kNone, std::move(action)});
  return *this;
}

Script& Script::TypeCode(double gap_seconds) {
  steps_.push_back({ScriptStep::kTypeCode, Us(gap_seconds), {}, {}, Hotkey::kNone});
  return *this;
}

// match_pos_ is left alone, since the next Expect must start looking after the last match.
void ScriptRunner::Next(int64_t at) {
  done_us_ = at;
  ++index_;
  key_index_ = 0;
  code_.clear();
}

std::optional<int64_t> ScriptRunner::NextUs() const {
  if (Finished()) return std::nullopt;
  const ScriptStep& s = script_->steps()[index_];
  switch (s.kind) {
    case ScriptStep::kAt:
      return std::max(s.us, done_us_);
    case ScriptStep::kAfter:
    case ScriptStep::kType:
      // For Type this holds per key, as Advance moves done_us_ on after each: the keys ab with a
      // gap of 0.1 s after 1 s fall at 1.1 s and 1.2 s.
      return done_us_ + s.us;
    case ScriptStep::kTypeCode:
      if (code_.empty()) return std::nullopt;  // waits for the message
      return done_us_ + s.us;
    case ScriptStep::kKey:
    case ScriptStep::kHotkey:
    case ScriptStep::kHangUp:
    case ScriptStep::kDo:
      return done_us_;
    case ScriptStep::kExpect:
    case ScriptStep::kWaitCarrier:
    case ScriptStep::kWaitNoCarrier:
      return std::nullopt;
  }
  return std::nullopt;
}

void ScriptRunner::Advance(int64_t now, ScriptHost& host) {
  while (!Finished()) {
    const ScriptStep& s = script_->steps()[index_];
    if (s.kind == ScriptStep::kExpect) {
      const std::string_view seen = host.Observed();
      // Asked after every byte: what was searched before holds no match, only its last bytes
      // may begin one.
      const size_t from = std::max(match_pos_, scan_from_);
      const size_t pos = seen.find(s.text, std::min(from, seen.size()));
      if (pos == std::string_view::npos) {
        // With a 5-byte text and 20 bytes seen, the search resumes at 16: a match starting at 15
        // or before would already be complete.
        if (seen.size() >= s.text.size()) scan_from_ = seen.size() - s.text.size() + 1;
        return;
      }
      // One showing of a text answers one Expect. Text after it counts for the next Expect even if
      // it arrived before that step began.
      match_pos_ = pos + s.text.size();
      scan_from_ = 0;
      Next(std::max(now, done_us_));
      continue;
    }
    if (s.kind == ScriptStep::kWaitCarrier || s.kind == ScriptStep::kWaitNoCarrier) {
      if (host.Carrier() != (s.kind == ScriptStep::kWaitCarrier)) return;
      Next(std::max(now, done_us_));
      continue;
    }
    if (s.kind == ScriptStep::kTypeCode && code_.empty()) {
      const std::string code = host.ReceivedCode();
      if (code.empty()) return;
      // The caller starts typing once the message has come.
      code_ = code + "\r";
      // Code 123456 known at 5 s with a gap of 0.1 s puts the first digit at 5.1 s and the CR at
      // 5.7 s.
      done_us_ = std::max(now, done_us_);
    }
    // Steps that wait without a due time have been dealt with above, so NextUs holds a value here.
    const int64_t due = *NextUs();
    if (due > now) return;
    switch (s.kind) {
      case ScriptStep::kType:
        // Empty keys make no Act call but still cost one gap.
        if (key_index_ < s.text.size()) {
          host.Act(s, static_cast<uint8_t>(s.text[key_index_]), due);
          done_us_ = due;
          if (++key_index_ < s.text.size()) continue;
        }
        Next(due);
        break;
      case ScriptStep::kTypeCode:
        host.Act(s, static_cast<uint8_t>(code_[key_index_]), due);
        done_us_ = due;
        if (++key_index_ < code_.size()) continue;
        Next(due);
        break;
      case ScriptStep::kKey:
      case ScriptStep::kHotkey:
      case ScriptStep::kHangUp:
        host.Act(s, 0, due);
        Next(due);
        break;
      case ScriptStep::kDo: {
        const std::function<void()> action = s.action;  // it may add steps to the script
        // Moves on before acting, so an Advance entered from within the action finds this step
        // done and does not run it twice.
        Next(due);
        action();
        break;
      }
      default:
        // At and After only let time pass. With After(1) from 2 s and a call at 10 s, the step
        // ends at 3 s, and later steps that are due catch up in the same call.
        Next(due);
        break;
    }
  }
}

std::string ScriptRunner::Describe() const {
  if (Finished()) return {};
  const ScriptStep& s = script_->steps()[index_];
  switch (s.kind) {
    case ScriptStep::kExpect:
      return "waiting to see \"" + s.text + "\"";
    case ScriptStep::kWaitCarrier:
      return "waiting for the carrier";
    case ScriptStep::kWaitNoCarrier:
      return "waiting for the line to be hung up";
    case ScriptStep::kTypeCode:
      return code_.empty() ? "waiting for a text message with a code" : "typing the code";
    default:
      return "step " + std::to_string(index_ + 1) + " of " +
             std::to_string(script_->steps().size());
  }
}

}  // namespace rv::sim
