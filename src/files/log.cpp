#include "files/log.h"

#include <cstdio>

#include "door/door.h"
#include "door/termination.h"
#include "session/io.h"
#include "session/port.h"
#include "util/fileio.h"

namespace rv {

namespace {

// A text is at most 65535 bytes long; the rest of a longer line is read and dropped, so no file
// (not even an endless one without line ends) can make a line grow without bound.
constexpr size_t kMaxLine = 65535;

Text TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v % 100);
  return buf;
}

Text Date(const DateTime& t) {
  return TwoDigits(t.month) + "-" + TwoDigits(t.day);
}
Text Time(const DateTime& t) {
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

// Said once a run: the entries that follow are lost as well, and one line says so.
void ReportLogFailure(Door& door, const Text& why) {
  if (door.log.FailureReported) return;
  door.log.FailureReported = true;
  const Text text = why.empty() ? Text("No LOGPATH configured - log entries are lost.")
                                : "Could not write log file " + door.settings.LogPath + " (" + why +
                                      ") - log entries are lost.";
  if (!door.driver.ScreenLaidOut) {
    WriteStderr(text + "\n");
    return;
  }
  // Our own message: the caller's password mask has nothing to hide in it.
  const bool mask = door.session.PasswordMask;
  door.session.PasswordMask = false;
  ShowText(door, Text(kCRLF) + text + kCRLF);
  door.session.PasswordMask = mask;
}

}  // namespace

TextFile::TextFile(const Text& name) {
  if (name.find('\0') == Text::npos) in_.open(name, std::ios::binary);
}

bool TextFile::ReadLine(Text& line) {
  line.clear();
  if (!in_.is_open()) return false;
  std::streambuf* buf = in_.rdbuf();
  bool any = false;
  for (;;) {
    const int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) break;
    any = true;
    if (c == '\n') {
      // CR LF and LF alone both end a line.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (line.size() < kMaxLine) line.push_back(static_cast<char>(c));
  }
  // The last line may lack its line end.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

void BuildLogHeaderTitle(Door& door) {
  const DateTime now = door.clock().Now();
  door.log.LogHeaderTitle = Text("%%% Ringvett ") + kVersionText + " Log File % " + Date(now) +
                            " % " + Time(now) + " %%%";
}

void WriteLogEntry(Door& door) {
  LogState& log = door.log;
  // A log can be started before the screen is laid out (a fatal error while the configuration
  // is read): its header must still carry a title.
  if (log.LogHeaderTitle.empty()) BuildLogHeaderTitle(door);
  const DateTime now = door.clock().Now();
  Text& entry = door.session.MessageBuffer;
  entry.clear();
  entry += log.StatusMark;
  entry += ' ';
  entry += Date(now) + " " + Time(now) + " *RV*" + log.LogStatus;
  if (log.LogNamesCaller) {
    entry += door.exit_info.UserName();
    if (!door.validation.DialNumber.empty()) entry += " at " + door.validation.DialNumber;
  }
  entry += kCRLF;
  ++log.EntriesWritten;
  log.LogNamesCaller = false;
  log.StatusMark = ' ';

  const Text blanks(5, ' ');
  const Text rule(48, '%');
  const Text header = Text(kCRLF) + blanks + rule + kCRLF + blanks + log.LogHeaderTitle + kCRLF +
                      blanks + rule + kCRLF + kCRLF;
  if (door.settings.LogPath.empty()) {
    ReportLogFailure(door, "");
    return;
  }
  Text error;
  if (!AppendLine(ResolveFileName(door.settings.LogPath), entry, error, header)) {
    ReportLogFailure(door, error);
  }
}

std::unique_ptr<TextFile> OpenForReading(Door& door) {
  const Text name = door.driver.AbortReason;
  const Text found = ResolveFileName(name);
  if (FileExists(found)) {
    auto file = std::make_unique<TextFile>(found);
    if (file->is_open()) return file;
  }
  ShowText(door, Text(kCRLF) + "Could not open " + name + " - aborting run." + kCRLF);
  // The configuration names the log: before it is read there is nowhere to log.
  if (name != door.driver.ConfigFileName) AbortRun(door);
  FossilClose(door);
  ExitDoor(door, 1);
}

void ShowTextFile(Door& door, TextFile& file) {
  Text line;
  while (file.ReadLine(line)) {
    door.session.MessageBuffer = line + kCRLF;
    SendBoth(door);
  }
  WaitSendDone(door);
  file.Close();
}

}  // namespace rv
