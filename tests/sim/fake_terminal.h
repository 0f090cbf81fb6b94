// The local console of the tests: records what the local screen's output wrote (LocalText) and
// plays scripts of the sysop's keyboard (keys and F1/F2 at given times, or in answer to a text
// seen on the local screen).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/screen.h"
#include "door/terminal.h"
#include "sim/event_source.h"
#include "sim/script.h"

namespace rv::sim {

class FakeTerminal : public Terminal, public EventSource, private ScriptHost {
 public:
  // A script of the local keyboard; Type gives keys with scan code 0, Key any key. A script
  // starts when it is added (its At times stay absolute).
  Script& AddKeyboard();
  // What RunShell does: start the command (true) or fail with `error`.
  void SetShellResult(bool started, std::string error = {}) {
    shell_starts_ = started;
    shell_error_ = std::move(error);
  }
  // Runs while the shell has the terminal: the test lets time pass there (the door waits for
  // the shell and serves nothing meanwhile).
  void SetShellAction(std::function<void()> action) { shell_action_ = std::move(action); }

  // Terminal
  bool KeyWaiting() override { return !keys_.empty(); }
  LocalKey ReadKey() override;
  Hotkey TakeHotkey() override;
  void Refresh(const Screen&) override { ++refreshes_; }
  void LocalText(uint8_t c) override { text_.push_back(static_cast<char>(c)); }
  void Beep() override { ++beeps_; }
  void KeepForExit(const Screen& screen) override { kept_ = screen; }
  bool RunShell(const std::string& command, const std::string& banner, std::string& error) override;

  // EventSource
  std::optional<int64_t> NextEventUs() const override;
  void AdvanceTo(int64_t us) override;

  // What happened.
  const std::string& text() const { return text_; }  // every LocalText byte
  int refreshes() const { return refreshes_; }
  int beeps() const { return beeps_; }
  const std::vector<std::string>& shell_commands() const { return shell_commands_; }
  // The screen as the run left it for the sysop to read, before a last clearing of its window.
  const std::optional<Screen>& kept() const { return kept_; }
  size_t keys_left() const { return keys_.size(); }

 private:
  std::string_view Observed() const override { return text_; }
  void Act(const ScriptStep& step, uint8_t c, int64_t us) override;

  std::deque<Script> scripts_;
  std::vector<ScriptRunner> runners_;
  int64_t now_ = 0;
  std::deque<LocalKey> keys_;
  std::deque<Hotkey> hotkeys_;
  std::string text_;
  int refreshes_ = 0, beeps_ = 0;
  bool shell_starts_ = true;
  std::string shell_error_;
  std::function<void()> shell_action_;
  std::vector<std::string> shell_commands_;
  std::optional<Screen> kept_;
};

}  // namespace rv::sim
