#include "console/local_screen.h"
#include "door/door.h"

namespace rv {

void SetUpdateMarks(Door& door) {
  const Settings& s = door.settings;
  Text& marks = door.console.UpdateMarks;
  marks.resize(15, ' ');
  // Positions count from 1, each under its letter of "Upd: S T F P L "; marks are never cleared.
  const auto mark = [&marks](int position, char c) { marks[position - 1] = c; };
  constexpr char kSquare = static_cast<char>(254);
  if (s.SecLevelGiven) {
    mark(2, kSquare);
    mark(6, kSquare);
  }
  if (s.TimeLimitGiven) mark(8, kSquare);
  if (s.FlagsGiven) mark(10, kSquare);
  if (s.EditAllowed && !s.EditPhone.empty()) mark(12, s.EditPhone[0]);
  if (s.LongDistance == "LDCALL") mark(14, kSquare);
  if (s.LdWindowGiven) mark(14, 's');
}

}  // namespace rv
