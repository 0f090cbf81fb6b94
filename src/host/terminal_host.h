// The two host terminals behind MakeHostTerminal (host.h).
#pragma once

#include <memory>

#include "console/terminal.h"

namespace rv {

// No display: the text window's characters as plain UTF-8 on standard output when
// `write_text`, else nowhere.
std::unique_ptr<Terminal> MakePlainTerminal(bool write_text);

}  // namespace rv
