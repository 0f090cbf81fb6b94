#include "console/shell.h"

#include "driver/door.h"
#include "util/text.h"

namespace rv {

void FindCommandInterpreter(Door& door) {
  door.console.ShellCommand.clear();
  const auto& env = door.platform.environment;
  for (size_t i = 0; i < env.size() && i < 100; ++i) {
    if (Upper(env[i].substr(0, 7)) != "COMSPEC") continue;
    // Linux paths are case-sensitive, so the value keeps its case; blanks and "=" still go.
    Text value = env[i].substr(7);
    DeleteChar(value, " ");
    DeleteChar(value, "=");
    door.console.ShellCommand = value;
    return;
  }
}

}  // namespace rv
