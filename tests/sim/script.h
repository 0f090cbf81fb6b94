// A script of the simulated caller or of the sysop at the local keyboard: a sequence of steps,
// each waiting for its moment (a time, a delay, a text seen) and then acting (keys, a hang-up).
// Steps run one after the other; several scripts run side by side when a second thread of
// events is wanted (for instance a hang-up at a fixed time while a dialogue goes on).
//
// Times are microseconds on the model's own time line (0 = the start of the run); the runner
// is driven by whoever owns the time line, so the same script works on the virtual clock of the
// in-process tests and on the real clock of ringvett-modemsim.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/terminal.h"

namespace rv::sim {

inline constexpr int64_t Us(double seconds) {
  return static_cast<int64_t>(seconds * 1e6 + 0.5);
}

struct ScriptStep {
  enum Kind {
    kAt,             // wait until an absolute time
    kAfter,          // wait a while after the previous step
    kExpect,         // wait until the observed output shows `text` (after the previous match)
    kType,           // `text`, one key every `us` (the first one `us` after the previous step)
    kKey,            // one local key with its scan code (local keyboard only)
    kHotkey,         // F1 or F2 (local keyboard only)
    kHangUp,         // the caller puts the receiver down (caller only)
    kWaitCarrier,    // the caller waits until the line is connected (caller only)
    kWaitNoCarrier,  // the caller waits until the line has been hung up (caller only)
    kDo,             // runs `action` (a fault the test brings about: a file gone, a disk full)
    kTypeCode,       // once a text message has come, the code it holds and CR, a key every `us`
  };
  Kind kind;
  int64_t us = 0;
  std::string text;
  LocalKey key;
  Hotkey hotkey = Hotkey::kNone;
  std::function<void()> action = nullptr;
};

class Script {
 public:
  // The gap before each typed key unless Type is given its own.
  static constexpr double kDefaultKeyGap = 0.1;

  Script& At(double seconds);
  Script& After(double seconds);
  Script& Expect(std::string text);
  Script& Type(std::string keys, double gap_seconds = kDefaultKeyGap);
  Script& Key(LocalKey key);
  Script& Press(Hotkey hotkey);
  Script& HangUp();
  Script& WaitCarrier();
  Script& WaitNoCarrier();
  // Runs `action` at this point of the script, for instance to take a file away while the door
  // waits at a prompt.
  Script& Do(std::function<void()> action);
  // Waits for a text message with a code (from the simulated GSM modem), then types the code
  // it holds (its first run of six digits) and Enter, one key every gap (caller only).
  Script& TypeCode(double gap_seconds = kDefaultKeyGap);
  // The caller's side of a callback: the door hangs up, then the modem's call connects.
  Script& WaitCallback() { return WaitNoCarrier().WaitCarrier(); }

  const std::vector<ScriptStep>& steps() const { return steps_; }

 private:
  std::vector<ScriptStep> steps_;
};

// What a runner needs from its owner: what has been seen so far, the state a step may wait
// for, and the actions.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  virtual std::string_view Observed() const = 0;
  virtual bool Carrier() const { return false; }
  // The code of the newest text message the caller has received; empty while none has come.
  virtual std::string ReceivedCode() const { return {}; }
  // A step acts at time `us`; for kType, `c` is the key typed.
  virtual void Act(const ScriptStep& step, uint8_t c, int64_t us) = 0;
};

class ScriptRunner {
 public:
  // The runner reads the script as it goes: steps may still be added after it starts. The
  // script must outlive the runner.
  explicit ScriptRunner(const Script& script, int64_t start_us = 0)
      : script_(&script), done_us_(start_us) {}

  // Performs every step that is due at or before `now` in order, each at its own time.
  void Advance(int64_t now, ScriptHost& host);
  // When the next step falls due if nothing else happens; nullopt when the runner waits for a
  // condition (a text, the carrier) or has finished.
  std::optional<int64_t> NextUs() const;
  bool Finished() const { return index_ >= script_->steps().size(); }
  // The step the runner waits at (for failure messages); empty when finished.
  std::string Describe() const;

 private:
  void Next(int64_t at);

  const Script* script_;
  size_t index_ = 0;
  size_t key_index_ = 0;  // within a kType step
  int64_t done_us_ = 0;   // when the previous step (or key) finished
  size_t match_pos_ = 0;  // where the next kExpect starts looking
  size_t scan_from_ = 0;  // where the kExpect under way looks again (the text before is seen)
  std::string code_;      // what the kTypeCode under way types, once known
};

}  // namespace rv::sim
