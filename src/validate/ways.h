// The ways of verifying a caller (VERIFYBY), as one table: each row is a way, with the words
// that name it, what it needs, and its own list of steps, from its checks of the number to its
// verdict. The run goes through the start-up and the number's checks common to every way, then
// through the chosen way's list and nothing else. A new way is a row here and a file of its own
// holding its steps.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "door/device_probe.h"
#include "door/ending.h"
#include "door/step.h"
#include "files/dial_attempts.h"
#include "util/text.h"
#include "validate/abuse.h"

namespace rv {
struct Door;
struct Settings;

struct Way {
  std::string_view Word;    // VERIFYBY's word for it
  char Letter;              // the answer that takes it at CHOICE's question
  std::string_view Words;   // its words in CHOICE's question, its letter in brackets
  AttemptKind Attempt;      // how a run that takes it is counted in the attempts file (DIALLIMIT)
  std::string_view Window;  // what CALLWINDOW's hours bound, as the caller is told outside them
  // What the way needs of the settings, judged at start-up and by --check-config whenever
  // VERIFYBY may take it: turns off each keyword of its own that makes no sense (with its
  // problem) and returns why the way cannot be taken at all, empty when it can. Null: it needs
  // nothing.
  // `probe` tells what a device value names as the host resolves it (may be empty).
  Text (*JudgeSettings)(Settings& s, std::vector<AbuseProblem>& problems, const DeviceProbe& probe);
  // Whether the way can be taken on the caller's line. Null: on any line.
  bool (*TakesLine)(const Door& door);
  // Its steps, in order; the last one always ends the run.
  std::span<const Step> (*Steps)();
};

// The ways, in the order CHOICE offers them; the first is the default, the callback.
std::span<const Way> Ways();
// VERIFYBY's word that lets the caller choose among the ways.
inline constexpr std::string_view kChoiceWord = "CHOICE";
// The way VERIFYBY's `word` (in capitals) names; null for none (CHOICE among them).
const Way* WayNamed(std::string_view word);
// The way the run has taken (ChooseVerification): a step of a way asks which it is by this.
const Way& WayOf(const Door& door);
// "a", "a or b", "a, b or c".
Text Alternatives(const std::vector<std::string_view>& items);

// Takes the run's way (ValidationState::ChosenWay): the one VERIFYBY names; for CHOICE, the
// one the caller's line alone can take without a question, else the one whose letter begins the
// caller's answer to "Verify by (C)allback or (T)ext message? <C/T>", asked until it names one
// (at most ten times: RefusedAnswers).
void ChooseVerification(Door& door);
// The chosen way's steps, in order, until one ends the run.
[[nodiscard]] std::optional<Ending> RunChosenWay(Door& door);
// JudgeAbuseSettings' part for VERIFYBY: each way it may take judges its own settings
// (Way::JudgeSettings); one that cannot be taken turns VERIFYBY back to the default way, with
// its problem.
void JudgeVerifyBy(Settings& s, std::vector<AbuseProblem>& problems, const DeviceProbe& probe);
}  // namespace rv
