/*
 * Declares the command interpreter look-up and the shell handler that uses its result.
 */
#pragma once

namespace rv {
struct Door;
void FindCommandInterpreter(Door& door);
void DosShell(Door& door);
}  // namespace rv
