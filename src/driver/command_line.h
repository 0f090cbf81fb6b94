// The command line: the one word is the configuration file's name, and a few options a person
// types at a shell prompt, which a board never passes.
#pragma once

#include <vector>

#include "util/text.h"

namespace rv {
class Files;

// The words as typed: the line ends before the first CR or NUL; blanks and tabs separate words.
std::vector<Text> CommandWords(const Text& command_line);

enum class Command {
  kRunDoor,        // the door's run (no word, a configuration file, or a bad command line)
  kHelp,           // --help
  kVersion,        // --version
  kCheckConfig,    // --check-config [FILE]: FILE is the second word, if any
  kUnknownOption,  // a first word that begins with "--" and is none of the options: 13
};

// What the command line asks for. An option is recognised only when it is the only word and no
// file of that name exists, so that a board whose configuration is called "--help" still runs;
// --check-config FILE is the one command line of two words that is not the run's errorlevel 13.
// A first word that begins with "--", names no file and is none of the options is a person's
// slip at a shell prompt, not a configuration's name (a deliberate change: the door would read
// it as one and say it cannot open it).
Command ChooseCommand(Files& files, const Text& command_line);

// Standard output of --help and --version.
Text UsageText();
// Standard error for an unknown option: "ringvett: unknown option WORD; see ringvett --help".
Text UnknownOptionText(const Text& word);
// "PROGRAM 1.15Q (build BUILD)" and a line end.
Text VersionLine(const Text& program, const Text& build);

}  // namespace rv
