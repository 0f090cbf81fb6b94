/*
 * Plays the sysop's keyboard from scripts. The clock asks for the next due step and advances the
 * runners, whose keystrokes land through Act in two queues, one for keys and one for hotkeys,
 * which the door empties.
 */
#include "sim/fake_terminal.h"

#include <algorithm>

namespace rv::sim {

Script& FakeTerminal::AddKeyboard() {
  // A deque keeps references to its elements valid as more are added at the end, so a caller may
  // go on extending this script after adding another.
  Script& script = scripts_.emplace_back();
  runners_.emplace_back(script, now_);
  return script;
}

LocalKey FakeTerminal::ReadKey() {
  // Never blocks: an empty queue gives a default key.
  if (keys_.empty()) return {};
  const LocalKey key = keys_.front();
  keys_.pop_front();
  return key;
}

Hotkey FakeTerminal::TakeHotkey() {
  if (hotkeys_.empty()) return Hotkey::kNone;
  const Hotkey key = hotkeys_.front();
  hotkeys_.pop_front();
  return key;
}

bool FakeTerminal::RunShell(const std::string& command, const std::string&, std::string& error) {
  shell_commands_.push_back(command);
  // Runs even when the start is set to fail, and the command is recorded either way.
  if (shell_action_) shell_action_();
  if (!shell_starts_) error = shell_error_;
  return shell_starts_;
}

void FakeTerminal::Act(const ScriptStep& step, uint8_t c, int64_t) {
  switch (step.kind) {
    case ScriptStep::kType:
      keys_.push_back(LocalKey{c, 0});
      break;
    case ScriptStep::kKey:
      keys_.push_back(step.key);
      break;
    case ScriptStep::kHotkey:
      hotkeys_.push_back(step.hotkey);
      break;
    default:
      break;  // line steps mean nothing at the keyboard
  }
}

std::optional<int64_t> FakeTerminal::NextEventUs() const {
  std::optional<int64_t> next;
  for (const ScriptRunner& r : runners_) {
    if (auto t = r.NextUs()) next = next ? std::min(*next, *t) : *t;
  }
  // A text the sysop waits for may have appeared since the last step.
  if (next && *next < now_) next = now_;
  return next;
}

void FakeTerminal::AdvanceTo(int64_t us) {
  now_ = std::max(now_, us);
  for (ScriptRunner& r : runners_) r.Advance(now_, *this);
}

}  // namespace rv::sim
