// Which terminal a run gets.

#include "host/host.h"
#include "host/terminal_host.h"

namespace rv {

std::unique_ptr<Terminal> MakeHostTerminal() {
  // Until the display terminal is built, every run writes the text window as plain text.
  return MakePlainTerminal(true);
}

}  // namespace rv
