// The bound on the questions asked again after an answer they do not take: the number menu
// (an answer it does not know, a pick it refuses, "Option Not Available!"), the edit dialogue,
// CHOICE and the long-distance question each end the run as the caller's abort after ten such
// answers in a row, with a second's pause after each one; a flood gets one question a pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "door/number_classifier.h"
#include "session/ask.h"
#include "validate/scenario.h"

namespace rv {
namespace {

using scenario::Count;
using scenario::Entries;
using sim::Us;
using Strings = std::vector<std::string>;

// Enough of a numbering database for CHOICE to be offered: every number a mobile one.
class AllMobile : public NumberClassifier {
 public:
  bool KnowsRegion(const Text&) override { return true; }
  NumberClass Classify(const Text&, const Text&) override { return NumberClass::kOther; }
  Text E164(const Text& digits, const Text&) override { return "+1" + digits; }
  TextReach ForText(const Text&, const Text&) override { return TextReach::kMobile; }
};

struct Question {
  const char* name;
  Strings config;
  sim::CallerRecord caller;
  // The caller's way to the question: pairs of a text awaited and the keys typed then.
  Strings before;
  // One answer the question does not take (the same pairs), and one that it takes.
  Strings wrong, right;
  const char* asked;    // stands once in each asking of the question
  const char* refusal;  // the words after each wrong answer, if any
  const char* entry;    // the log's only entry
};

const Question kQuestions[] = {
    {"the menu, an answer it does not know",
     {},
     {},
     {},
     {"<1,2,A,E>: ", "9\r"},
     {"<1,2,A,E>: ", "2\r"},
     "Select a Phone Number",
     nullptr,
     "* 06-15 12:00 *RV* - USER ABORT    - John Doe"},
    {"the menu, a pick it refuses",
     {},
     {.data_phone = "1-217-555-01"},
     {},
     {"<1,2,A,E>: ", "1\r"},
     {"<1,2,A,E>: ", "2\r"},
     "Select a Phone Number",
     "Can't have 1 as a first digit",
     "* 06-15 12:00 *RV* - USER ABORT    - John Doe"},
    {"the menu, Option Not Available!",
     {},
     {},
     {},
     {"<1,2,A,E>: ", "e\r"},
     {"<1,2,A,E>: ", "1\r"},
     "Select a Phone Number",
     "Option Not Available!\a",
     "* 06-15 12:00 *RV* - USER ABORT    - John Doe"},
    {"the edit dialogue, a number not confirmed",
     {"EDITPHONE 1"},
     {},
     {"<1,2,A,E>: ", "E\r"},
     {"Number: ", "555-0147\r", "correct? ", "n\r"},
     {"Number: ", "555-0147\r", "correct? ", "y\r"},
     "Enter New Phone Number: ",
     nullptr,
     "* 06-15 12:00 *RV* - USER ABORT    - John Doe"},
    {"the edit dialogue, a number it refuses",
     {"EDITPHONE 1"},
     {},
     {"<1,2,A,E>: ", "E\r"},
     {"Number: ", "1\r", "correct? ", "y\r"},
     {"Number: ", "555-0147\r", "correct? ", "y\r"},
     "Enter New Phone Number: ",
     "You can't enter a 1 as your first digit",
     "* 06-15 12:00 *RV* - USER ABORT    - John Doe"},
    {"CHOICE",
     {"VERIFYBY CHOICE", "NUMBERREGION US", "SMSDEVICE /dev/ttyUSB2", "USERDIR phones.dat"},
     {},
     {"<1,2,A,E>: ", "1\r"},
     {"<C/T>", "x\r"},
     {"<C/T>", "c\r"},
     "\r\n\r\nVerify by (C)allback or (T)ext message? <C/T>",
     nullptr,
     "* 06-15 12:00 *RV* - USER ABORT    - John Doe at 217-555-0101"},
    {"the long-distance question",
     {},
     {},
     {"<1,2,A,E>: ", "1\r"},
     {"<Y/N>", " yes\r"},
     {"<Y/N>", "n\r"},
     "Will I need to dial a 1- to call you from Springfield, IL? <Y/N>",
     nullptr,
     "* 06-15 12:00 *RV* - USER ABORT    - John Doe at 217-555-0101"},
};

void Play(sim::Script& script, const Strings& steps) {
  for (size_t i = 0; i + 1 < steps.size(); i += 2) script.Expect(steps[i]).Type(steps[i + 1]);
}

sim::Outcome RunTo(sim::SimBench& b, const Strings& config, const sim::CallerRecord& caller = {}) {
  b.door.platform.LoadNumbers = [](Text&) -> std::unique_ptr<NumberClassifier> {
    return std::make_unique<AllMobile>();
  };
  scenario::WriteConfig(b, config);
  b.WriteExitInfo(sim::MakeExitInfo(caller));
  return b.RunDoor();
}

TEST(RefusedAnswers, TheTenthInARowEndsTheRunAsTheCallersAbort) {
  for (const Question& q : kQuestions) {
    SCOPED_TRACE(q.name);
    sim::SimBench b;
    sim::Script& caller = b.modem.AddCaller();
    Play(caller, q.before);
    for (int i = 0; i < kRefusedAnswers; ++i) Play(caller, q.wrong);
    const sim::Outcome out = RunTo(b, q.config, q.caller);
    ASSERT_EQ(out.errorlevel, 5) << b.Report();
    EXPECT_EQ(Entries(out.log), Strings{q.entry});
    EXPECT_EQ(Count(out.to_caller, q.asked), 10u) << out.to_caller;
    if (q.refusal != nullptr) {
      EXPECT_EQ(Count(out.to_caller, q.refusal), 10u);
    }
    const std::string abort = "\r\n\r\nReturning you to the BBS...\r\n";
    EXPECT_EQ(out.to_caller.substr(out.to_caller.size() - abort.size()), abort);
    EXPECT_EQ(Count(out.to_caller, "Returning you"), 1u);
    EXPECT_TRUE(scenario::DialCommands(out).empty());
    // Nine pauses of a second (18 ticks each), each before the question is asked again.
    EXPECT_GE(b.clock.now_us(), Us(9 * 0.989)) << b.clock.now_us();
  }
}

TEST(RefusedAnswers, NineAreBorneAndTheAnswerThatFollowsIsTaken) {
  for (const Question& q : kQuestions) {
    SCOPED_TRACE(q.name);
    sim::SimBench b;
    sim::Script& caller = b.modem.AddCaller();
    Play(caller, q.before);
    for (int i = 0; i < kRefusedAnswers - 1; ++i) Play(caller, q.wrong);
    Play(caller, q.right);
    caller.After(3).HangUp();  // wherever the run has got to
    const sim::Outcome out = RunTo(b, q.config, q.caller);
    EXPECT_EQ(out.errorlevel, 9) << b.Report();
    EXPECT_EQ(Count(out.to_caller, q.asked), 10u) << out.to_caller;
    if (q.refusal != nullptr) {
      EXPECT_EQ(Count(out.to_caller, q.refusal), 9u);
    }
    EXPECT_EQ(Count(out.log, "USER ABORT"), 0u) << out.log;
  }
}

// A caller who sends a wrong answer twenty times a second: each one after the pause is refused,
// and everything typed meanwhile is thrown away, so the door sends one question a pause.
TEST(RefusedAnswers, AFloodGetsOneQuestionAPause) {
  for (const Question& q : kQuestions) {
    // A flood that confirms can make a number of its fragments (an empty line, then Y, goes
    // back to the menu), so that its answers are not all of one kind.
    if (std::ranges::find(q.wrong, "y\r") != q.wrong.end()) continue;
    SCOPED_TRACE(q.name);
    sim::SimBench b;
    sim::Script& caller = b.modem.AddCaller();
    Play(caller, q.before);
    // From the first asking on, twenty wrong answers a second for a minute.
    std::string answer, keys;
    for (size_t i = 1; i < q.wrong.size(); i += 2) answer += q.wrong[i];
    for (int i = 0; i < 60 * 20; ++i) keys += answer;
    caller.Expect(q.wrong[0]).Type(keys, 1.0 / 20 / static_cast<double>(answer.size()));
    const sim::Outcome out = RunTo(b, q.config, q.caller);
    ASSERT_EQ(out.errorlevel, 5) << b.Report();
    EXPECT_EQ(Entries(out.log), Strings{q.entry});
    EXPECT_EQ(Count(out.to_caller, q.asked), 10u);
    EXPECT_LT(b.clock.now_us(), Us(20)) << b.clock.now_us();
  }
}

// Neither goes forward without a number, so the menu's refusals and the dialogue's rounds are
// one count; an empty number confirmed is a round without a number too.
TEST(RefusedAnswers, TheMenuAndItsEditDialogueCountTogether) {
  sim::SimBench b;
  sim::Script& caller = b.modem.AddCaller();
  for (int i = 0; i < 4; ++i) caller.Expect("<1,2,A,E>: ").Type("x\r");
  caller.Expect("<1,2,A,E>: ").Type("E\r");
  for (int i = 0; i < 5; ++i) caller.Expect("Number: ").Type("5\r").Expect("correct? ").Type("\r");
  caller.Expect("Number: ").Type("\r").Expect("correct? ").Type("Y\r");
  const sim::Outcome out = RunTo(b, {"EDITPHONE 1"});
  ASSERT_EQ(out.errorlevel, 5) << b.Report();
  EXPECT_EQ(Count(out.to_caller, "Select a Phone Number"), 5u);
  EXPECT_EQ(Count(out.to_caller, "Enter New Phone Number: "), 6u);
  EXPECT_EQ(Entries(out.log), Strings{"* 06-15 12:00 *RV* - USER ABORT    - John Doe"});
}

}  // namespace
}  // namespace rv
