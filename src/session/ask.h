// The bound on every question asked again after an answer it does not take (the number menu
// and its edit dialogue, CHOICE, the long-distance question): a second's pause before each new
// asking, and the tenth such answer in a row ends the run as the caller's abort. No caller's
// keys can hold the node, and a flood of wrong answers gets one question a pause.
#pragma once

#include "door/ending.h"

namespace rv {
struct Door;

// The answers in a row that a question may refuse: the last one ends the run.
inline constexpr int kRefusedAnswers = 10;

// The caller's abort ("Returning you to the BBS...", the USER ABORT entry naming the caller,
// errorlevel 5): the caller's A at the number menu, and the end of a question that refused
// kRefusedAnswers answers in a row.
Ending UserAbort();

// The answers one question has refused so far; a question holds one for as long as it asks.
class RefusedAnswers {
 public:
  // Counts an answer the question did not take, once its own words about it (if any) are
  // said: the kRefusedAnswers-th ends the run as the caller's abort (raised); before it, a
  // second's pause before the question is asked again. What the caller types meanwhile is
  // thrown away by the next ReadLine's purge.
  void Add(Door& door);
  int Count() const { return count_; }

 private:
  int count_ = 0;
};
}  // namespace rv
