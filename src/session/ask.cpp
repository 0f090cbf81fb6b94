#include "session/ask.h"

#include "door/door.h"
#include "util/timing.h"

namespace rv {

Ending UserAbort() {
  Ending e(EndingKind::kUserAbort);
  e.CallerLines = {Text(kCRLF) + kCRLF + "Returning you to the BBS..." + kCRLF};
  e.Entries = {{'*', " - USER ABORT    - ", true}};
  return e;
}

void RefusedAnswers::Add(Door& door) {
  if (++count_ >= kRefusedAnswers) throw UserAbort();
  // Not shortened by what waits on the line: nothing is read until the question is asked
  // again, and that asking's ReadLine purges what came meanwhile.
  PauseSeconds(door.clock(), 1);
}

}  // namespace rv
