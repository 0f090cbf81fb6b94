/*
 * Splits the command line into words, decides from them and from the files on disk which command
 * is meant, and builds the texts that the help, version and unknown-option answers print. Nothing
 * is printed or run here: the caller gets a Command or a Text and acts on it. The disk is asked
 * before any option is compared, so the same word can mean different commands in different
 * folders.
 */
#include "driver/command_line.h"

#include "door/door.h"
#include "util/fileio.h"

namespace rv {

std::vector<Text> CommandWords(const Text& command_line) {
  // The length 2 is given because a plain literal would end at its NUL. When neither character
  // occurs, end is npos and substr takes the whole line.
  const size_t end = command_line.find_first_of(Text("\r\0", 2));
  std::vector<Text> words;
  bool in_word = false;
  for (char ch : command_line.substr(0, end)) {
    if (ch == ' ' || ch == '\t') {
      in_word = false;
      continue;
    }
    // A word is opened at its first character, not at a separator, so runs of blanks and blanks at
    // either end yield no empty words.
    if (!in_word) words.emplace_back();
    in_word = true;
    words.back() += ch;
  }
  return words;
}

// The order of the tests carries the rules: no words or an existing file settles it first, then
// the exact options, then unknown ones; whatever is left is the door's run.
Command ChooseCommand(Files& files, const Text& command_line) {
  const std::vector<Text> words = CommandWords(command_line);
  // The door looks for its configuration under several letter cases: a word it would find as a
  // file is a file.
  auto is_file = [&files](const Text& word) {
    return files.FileExists(files.ResolveFileName(word));
  };
  if (words.empty() || is_file(words[0])) return Command::kRunDoor;
  if (words.size() == 1 && words[0] == "--help") return Command::kHelp;
  if (words.size() == 1 && words[0] == "--version") return Command::kVersion;
  if (words.size() <= 2 && words[0] == "--check-config") return Command::kCheckConfig;
  // A known option with too many words, such as "--help me", is not an unknown option: it falls
  // through to the door's run.
  const bool option =
      words[0] == "--help" || words[0] == "--version" || words[0] == "--check-config";
  if (!option && words[0].rfind("--", 0) == 0) return Command::kUnknownOption;
  return Command::kRunDoor;
}

Text UnknownOptionText(const Text& word) {
  return "ringvett: unknown option " + word + "; see ringvett --help\n";
}

Text UsageText() {
  return "Usage: ringvett [CONFIGFILE]\n"
         "       ringvett --help | --version | --check-config [FILE]\n"
         "\n"
         "Ringvett is a verification door for QuickBBS-family bulletin boards. The board starts\n"
         "it while a caller is on line; the caller picks a number on file, and the door proves\n"
         "it in one of two ways (VERIFYBY CALLBACK, SMS or CHOICE):\n"
         "  a callback             it hangs up, calls the number back through the board's\n"
         "                         modem (DEVICE) and asks for the caller's password\n"
         "  a text message         it sends a one-time code through a GSM modem (SMSDEVICE) to\n"
         "                         a mobile number read with NUMBERREGION (the ringvett-numbers\n"
         "                         plugin), and the caller types the code back\n"
         "It raises the access of a verified caller in EXITINFO.BBS and ends with an errorlevel\n"
         "for the board.\n"
         "\n"
         "  CONFIGFILE             the configuration file (default: rv.cfg in the current\n"
         "                         folder); one word only\n"
         "  --help                 show this text\n"
         "  --version              show the door's version and the build's\n"
         "  --check-config [FILE]  check the configuration (FILE, default rv.cfg) before the\n"
         "                         first real call\n"
         "\n"
         "An option counts only when no file of that name exists: then it is the configuration.\n"
         "Any other first word that begins with -- ends with errorlevel 13.\n"
         "Manual pages: ringvett(1), rv.cfg(5) (keywords, files, errorlevels), ringvett-db(1),\n"
         "ringvett-modemsim(1), ringvett-exitinfo(1).\n";
}

Text VersionLine(const Text& program, const Text& build) {
  // Works on a copy, from which the trailing blanks go so that no gap stands before "(build".
  Text version = kVersionText;
  while (!version.empty() && version.back() == ' ') version.pop_back();
  return program + " " + version + " (build " + build + ")\n";
}

}  // namespace rv
