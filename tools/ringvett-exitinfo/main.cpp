// ringvett-exitinfo: makes an EXITINFO.BBS for a rehearsal and shows one, field by field. It
// uses the door's own layout of the record (door/exit_info.h), so the offsets are written once.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/tool_output.h"
#include "door/exit_info.h"
#include "driver/command_line.h"
#include "host/host.h"
#include "util/fileio.h"
#include "validate/upgrade.h"

namespace {

using rv::ExitInfo;
using rv::Text;

// The command line picks one of two paths, and both work on an ExitInfo image in memory. Make
// fills the image from option and value pairs and turns to the disk only once every argument has
// been accepted, so a bad option leaves the file as it was. Show goes the other way: it copies the
// file's bytes into the image and prints the fields through the record's own accessors. The tables
// tie an option to a field's name and offset, and what Fail returns travels back through main as
// the exit status.
constexpr char kUsage[] =
    R"(Usage: ringvett-exitinfo make FILE [--force] [FIELD VALUE ...]
       ringvett-exitinfo show FILE
       ringvett-exitinfo --help | --version

Makes the EXITINFO.BBS that a board hands Ringvett for a caller on line, for a rehearsal
against ringvett-modemsim, and shows the fields of one that the door reads or changes.

make FILE writes a new record of 644 bytes, zeros but for the fields given:
  --name TEXT        the caller's name (UserName, up to 35 characters)
  --city TEXT        the caller's city (UserCity, up to 25)
  --password TEXT    the password the door asks for (UserPassword, up to 15)
  --dataphone TEXT   the data phone number (DataPhone, up to 12)
  --homephone TEXT   the home phone number (HomePhone, up to 12)
  --security N       the security level (SecurityLevel, 0 to 65535)
  --timelimit N      the time limit (UserTimeLimit, 0 to 65535)
  --baud N           the caller's speed (BaudRate; 0 is a local log-on)
  --record N         the user record number (UserRecordNumber)
  --aflag FLAGS      flag set A, and --bflag, --cflag, --dflag: eight characters, flag 1
                     first, X or 1 set, -, 0 or N clear (read as AFLAG in rv.cfg(5))
  --force            replace FILE when it exists (without it, an existing file is kept)

show FILE prints those fields by name; a file shorter than a record is read as the door
reads it, the rest as zeros.

Exit status 0 on success, 3 for a bad command line or a file that cannot be read or written.
Manual page: ringvett-exitinfo(1).
)";

using rv::tool::HostFiles;
using rv::tool::Out;

int Fail(const Text& text) {
  return rv::tool::Fail("ringvett-exitinfo", text);
}

// A field in quotes, the quote itself escaped as well.
Text Quoted(const Text& field) {
  return "\"" + rv::tool::Escaped(field, "\"") + "\"";
}

struct StringField {
  const char* option;
  const char* name;
  size_t offset, width;
};
// Show prints the strings in the order of these rows, so moving a row changes its output.
const StringField kStrings[] = {
    {"--name", "UserName", ExitInfo::kUserName, ExitInfo::kUserNameWidth},
    {"--city", "UserCity", ExitInfo::kUserCity, ExitInfo::kUserCityWidth},
    {"--password", "UserPassword", ExitInfo::kUserPassword, ExitInfo::kUserPasswordWidth},
    {"--dataphone", "DataPhone", ExitInfo::kDataPhone, ExitInfo::kPhoneWidth},
    {"--homephone", "HomePhone", ExitInfo::kHomePhone, ExitInfo::kPhoneWidth},
};

struct WordField {
  const char* option;
  const char* name;
  size_t offset;
};
// Only Make walks this table. Show names its numbers one by one, so a row added here can be set at
// once but is not shown until Show gets a line for it.
const WordField kWords[] = {
    {"--baud", "BaudRate", ExitInfo::kBaudRate},
    {"--security", "SecurityLevel", ExitInfo::kSecurityLevel},
    {"--timelimit", "UserTimeLimit", ExitInfo::kUserTimeLimit},
    {"--record", "UserRecordNumber", ExitInfo::kUserRecordNumber},
};

// The position is the number of the flag set: Make adds it to kUserFlags to find the byte, so the
// order must stay A to D.
constexpr const char* kFlagOptions[] = {"--aflag", "--bflag", "--cflag", "--dflag"};

// Takes decimal digits only, so a sign or a space is refused; value is left alone unless the
// result is true.
bool ParseWord(const Text& text, uint16_t& value) {
  // Five digits keep n at 99999 or less, so the sum below cannot overflow. Leading zeros count
  // too: 000001 is refused.
  if (text.empty() || text.size() > 5) return false;
  unsigned long n = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    n = n * 10 + static_cast<unsigned long>(ch - '0');
  }
  if (n > 0xFFFF) return false;
  value = static_cast<uint16_t>(n);
  return true;
}

// Flag 1 is the lowest bit and comes first: 0x05 gives X-X-----.
Text Flags(uint8_t byte) {
  Text out;
  for (int bit = 0; bit < 8; ++bit) out += (byte >> bit & 1) ? 'X' : '-';
  return out;
}

int Make(const Text& file, const std::vector<Text>& args) {
  ExitInfo info;
  bool force = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const Text& option = args[i];
    if (option == "--force") {
      force = true;
      continue;
    }
    if (i + 1 >= args.size()) return Fail(option + " needs a value (see --help)");
    // The next argument is the value whatever it looks like: --name --force sets the name to
    // "--force" and does not turn force on.
    const Text& value = args[++i];
    bool known = false;
    for (const StringField& f : kStrings) {
      if (option != f.option) continue;
      known = true;
      if (value.size() > f.width) {
        return Fail(option + ": " + Quoted(value) + " is longer than the " +
                    std::to_string(f.width) + " characters of " + f.name);
      }
      info.SetString(f.offset, f.width, value);
    }
    for (const WordField& f : kWords) {
      if (option != f.option) continue;
      known = true;
      uint16_t word = 0;
      if (!ParseWord(value, word))
        return Fail(option + ": " + Quoted(value) + " is not 0 to 65535");
      info.SetWord(f.offset, word);
    }
    for (int set = 0; set < 4; ++set) {
      if (option != kFlagOptions[set]) continue;
      known = true;
      // The door's own reading of a flag string; N keeps what a new record holds: clear.
      const auto byte = rv::ComputeFlagByte(value, 0);
      // This asks whether there is a result, not whether it is zero: eight dashes give the byte 0,
      // which is accepted.
      if (!byte)
        return Fail(option + ": " + Quoted(value) + " is not a flag string of X, N, -, 0 and 1");
      // The whole byte is replaced, and it was worked out from 0, so a second --aflag does not add
      // to the first.
      info.Bytes[ExitInfo::kUserFlags + static_cast<size_t>(set)] = *byte;
    }
    if (!known) return Fail("unknown option " + option + " (see --help)");
  }
  // The length is passed because the record holds zero bytes; without it the text would end at the
  // first of them.
  const Text bytes(reinterpret_cast<const char*>(info.Bytes.data()), info.Bytes.size());
  Text error;
  if (force) {
    if (!HostFiles().ReplaceFile(file, bytes, error))
      return Fail(file + ": cannot write it (" + error + ")");
    return 0;
  }
  // Whether the file exists is learned from the attempt to create it, and kFailed leaves the
  // switch for the message below.
  switch (HostFiles().CreateWithContent(file, bytes, {}, error)) {
    case rv::CreateOutcome::kCreated:
      return 0;
    case rv::CreateOutcome::kExists:
      return Fail(file + " exists: give --force to replace it");
    case rv::CreateOutcome::kFailed:
      break;
  }
  return Fail(file + ": cannot write it (" + error + ")");
}

int Show(const Text& file) {
  Text bytes, error;
  if (!HostFiles().FileExists(file)) {
    return Fail("cannot read " + file + " (" + HostFiles().ReadProblem(file) + ")");
  }
  // One byte more than the record tells whether the board keeps bytes of its own behind it.
  if (!HostFiles().ReadFilePrefix(file, ExitInfo::kSize + 1, bytes, error)) {
    return Fail("cannot read " + file + " (" + error + ")");
  }
  ExitInfo info;
  // A file of 600 bytes fills the first 600 and leaves the last 44 as the new record has them; one
  // of 645 or more is cut to 644, and the extra byte only changes the heading.
  const size_t n = std::min(bytes.size(), ExitInfo::kSize);
  for (size_t i = 0; i < n; ++i) info.Bytes[i] = static_cast<uint8_t>(bytes[i]);
  Text out = file + ": ";
  if (bytes.size() < ExitInfo::kSize) {
    out += std::to_string(bytes.size()) + " bytes, fewer than the record's " +
           std::to_string(ExitInfo::kSize) + ": the rest reads as zeros";
  } else {
    out += "a record of " + std::to_string(ExitInfo::kSize) + " bytes";
    if (bytes.size() > ExitInfo::kSize) out += ", and more behind it that the door keeps as it is";
  }
  out += "\n";
  auto line = [&out](const Text& name, const Text& value) {
    Text padded = name;
    // The longest name, UserRecordNumber, has 16 characters, so two spaces still part it from its
    // value; a name of more than 18 would be cut.
    padded.resize(18, ' ');
    out += padded + value + "\n";
  };
  line("BaudRate", std::to_string(info.BaudRate()));
  for (const StringField& f : kStrings) line(f.name, Quoted(info.String(f.offset, f.width)));
  line("SecurityLevel", std::to_string(info.Word(ExitInfo::kSecurityLevel)));
  line("UserTimeLimit", std::to_string(info.Word(ExitInfo::kUserTimeLimit)));
  for (int set = 0; set < 4; ++set) {
    line(Text("UserFlags ") + static_cast<char>('A' + set), Flags(info.UserFlags(set)));
  }
  line("UserRecordNumber", std::to_string(info.UserRecordNumber()));
  Out(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Text> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    Out(kUsage);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    Out(rv::VersionLine("ringvett-exitinfo", RINGVETT_BUILD_VERSION));
    return 0;
  }
  // FILE is taken by position, so options must follow it: in "make --force x" the file is
  // "--force" and x fails for want of a value.
  if (args.size() >= 2 && args[0] == "make") {
    return Make(args[1], std::vector<Text>(args.begin() + 2, args.end()));
  }
  if (args.size() == 2 && args[0] == "show") return Show(args[1]);
  if (args.empty()) return Fail("no command (see --help)");
  // Reached by make without a FILE, and by show with none or more than one.
  if (args[0] == "make" || args[0] == "show")
    return Fail(args[0] + ": wrong arguments (see --help)");
  return Fail("unknown command " + args[0] + " (see --help)");
}
