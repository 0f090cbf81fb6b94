/*
 * Keeps the ways of verifying in one constant table and does all choosing, judging and running by
 * walking its rows. JudgeVerifyBy may first rewrite VerifyBy; ChooseVerification then stores a
 * pointer to a row in the door, and RunChosenWay follows that row's steps. WayOf throws if no row
 * has been chosen yet, so the choice must come before the run.
 */
#include "validate/ways.h"

#include <stdexcept>

#include "door/door.h"
#include "session/ask.h"
#include "session/io.h"
#include "validate/callback.h"
#include "validate/text_path.h"

namespace rv {

namespace {

// Row 0 is the fallback of both ChooseVerification and JudgeVerifyBy, so it should stay a way with
// no settings to judge.
constexpr Way kWays[] = {
    {.Word = "CALLBACK",
     .Letter = 'C',
     .Words = "(C)allback",
     .Attempt = AttemptKind::kDialled,
     .Window = "Callbacks are made",
     .JudgeSettings = nullptr,
     .TakesLine = CanCallBack,
     .Steps = CallbackSteps},
    {.Word = "SMS",
     .Letter = 'T',
     .Words = "(T)ext message",
     .Attempt = AttemptKind::kTexted,
     .Window = "Codes are sent",
     .JudgeSettings = JudgeTextMessageSettings,
     .TakesLine = nullptr,
     .Steps = TextMessageSteps},
};

}  // namespace

std::span<const Way> Ways() {
  return kWays;
}

const Way* WayNamed(std::string_view word) {
  for (const Way& way : kWays) {
    if (way.Word == word) return &way;
  }
  return nullptr;
}

const Way& WayOf(const Door& door) {
  if (door.validation.ChosenWay == nullptr) throw std::logic_error("no way of verifying taken");
  return *door.validation.ChosenWay;
}

Text Alternatives(const std::vector<std::string_view>& items) {
  Text out;
  for (size_t i = 0; i < items.size(); ++i) {
    // With three items, i = 1 adds ", " and i = 2, the last, adds " or ".
    if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
    out += items[i];
  }
  return out;
}

void ChooseVerification(Door& door) {
  // A reference into the door, so each assignment below is the run's choice at once.
  const Way*& chosen = door.validation.ChosenWay;
  chosen = WayNamed(door.settings.VerifyBy);
  if (chosen != nullptr) return;
  // CHOICE offers what the caller's line can take: with no modem on it, no callback.
  std::vector<const Way*> offered;
  std::vector<std::string_view> words;
  Text letters;
  for (const Way& way : kWays) {
    if (way.TakesLine != nullptr && !way.TakesLine(door)) continue;
    offered.push_back(&way);
    words.push_back(way.Words);
    // The Text wrapper matters: a char added to a bare literal would move the pointer, not join.
    letters += Text(letters.empty() ? "" : "/") + way.Letter;
  }
  // One way left is taken without a question; none, the default, whose steps refuse the line.
  if (offered.size() <= 1) {
    chosen = offered.empty() ? &kWays[0] : offered[0];
    return;
  }
  // Asked as "<Y/N>" is: the answer is the first character of the line Enter ends.
  const Text question =
      Text(kCRLF) + kCRLF + "Verify by " + Alternatives(words) + "? <" + letters + ">";
  RefusedAnswers refused;
  for (;;) {
    SendLine(door, question);
    const Text line = ReadLine(door);
    for (const Way* way : offered) {
      if (!line.empty() && line[0] == way->Letter) chosen = way;
    }
    if (chosen != nullptr) return;
    // The loop has no count of its own; this call is what bounds it.
    refused.Add(door);
  }
}

std::optional<Ending> RunChosenWay(Door& door) {
  for (const Step step : WayOf(door).Steps()) {
    if (std::optional<Ending> end = step(door)) return end;
  }
  return std::nullopt;
}

void JudgeVerifyBy(Settings& s, std::vector<AbuseProblem>& problems, const DeviceProbe& probe) {
  const bool choice = s.VerifyBy == kChoiceWord;
  for (const Way& way : kWays) {
    if (way.JudgeSettings == nullptr || (!choice && s.VerifyBy != way.Word)) continue;
    const Text why = way.JudgeSettings(s, problems, probe);
    if (why.empty()) continue;
    problems.push_back({"VERIFYBY", why + ": the door calls back instead"});
    s.VerifyBy = Text(kWays[0].Word);
    // VERIFYBY no longer allows a choice, so the remaining rows need no judging.
    return;
  }
}

}  // namespace rv
