#include "files/log.h"

#include <algorithm>
#include <cstdio>

#include "door/door.h"
#include "session/io.h"
#include "session/port.h"
#include "util/fileio.h"

namespace rv {

namespace {

// What one read of a text file asks for.
constexpr size_t kReadBlock = 8192;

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
    door.files().WriteStderr(text + "\n");
    return;
  }
  // Our own message: the caller's password mask has nothing to hide in it.
  ShowNotice(door, Text(kCRLF) + text + kCRLF);
}

// A text from outside (a caller's name, a number as typed, a server's or a modem's words) must
// not start a line of its own or move the cursor of whoever reads the log: every control byte
// is written as ^X (CR as ^M, LF as ^J, DEL as ^?). The door's own texts hold none.
Text Visible(std::string_view text) {
  Text out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

TextFile::TextFile(Files& files, const Text& name, size_t max_line)
    : file_(files.OpenInput(name)), max_line_(max_line) {}

bool TextFile::ReadLine(Text& line) {
  line.clear();
  if (!file_) return false;
  bool any = false;
  for (;;) {
    if (next_ == buffer_.size()) {
      buffer_.resize(kReadBlock);
      const int64_t got = file_->Read(buffer_.data(), buffer_.size());
      buffer_.resize(got > 0 ? static_cast<size_t>(got) : 0);
      next_ = 0;
      if (got < 0) failed_ = true;
      if (got <= 0) break;
    }
    // The LF of a CR LF whose CR ended the line before, maybe in the block before.
    if (after_cr_) {
      after_cr_ = false;
      if (buffer_[next_] == '\n') {
        ++next_;
        continue;
      }
    }
    // LF, CR LF and CR alone (as old Macintosh editors wrote) each end a line.
    const size_t end = buffer_.find_first_of("\r\n", next_);
    const size_t stop = end == Text::npos ? buffer_.size() : end;
    any = true;
    if (line.size() < max_line_) {
      line.append(buffer_, next_, std::min(stop - next_, max_line_ - line.size()));
    }
    if (end != Text::npos) {
      next_ = end + 1;
      after_cr_ = buffer_[end] == '\r';
      return true;
    }
    next_ = buffer_.size();
  }
  if (failed_) return false;
  return any;  // the last line may lack its line end
}

void BuildLogHeaderTitle(Door& door) {
  const DateTime now = door.clock().Now();
  door.log.LogHeaderTitle = Text("%%% Ringvett ") + kVersionText + " Log File % " + Date(now) +
                            " % " + Time(now) + " %%%";
}

void WriteLogEntry(Door& door, const LogEntry& entry) {
  LogState& log = door.log;
  // A log can be started before the screen is laid out (a fatal error while the configuration
  // is read): its header must still carry a title.
  if (log.LogHeaderTitle.empty()) BuildLogHeaderTitle(door);
  const DateTime now = door.clock().Now();
  Text said = entry.Status;
  if (entry.NamesCaller) {
    said += door.exit_info.UserName();
    if (!door.validation.DialNumber.empty()) said += " at " + door.validation.DialNumber;
  }
  if (entry.AbortDetail && !door.validation.ChosenNumber.empty()) {
    said += door.exit_info.UserName() + " at " + door.validation.ChosenNumber;
  }
  Text line;
  line += entry.Mark;
  line += ' ';
  line += Date(now) + " " + Time(now) + " *RV*" + Visible(said) + kCRLF;
  ++log.EntriesWritten;

  const Text blanks(5, ' ');
  const Text rule(48, '%');
  const Text header = Text(kCRLF) + blanks + rule + kCRLF + blanks + log.LogHeaderTitle + kCRLF +
                      blanks + rule + kCRLF + kCRLF;
  if (door.settings.LogPath.empty()) {
    ReportLogFailure(door, "");
    return;
  }
  Text error;
  Files& files = door.files();
  if (!files.AppendLine(files.ResolveFileName(door.settings.LogPath), line, header, error)) {
    ReportLogFailure(door, error);
  }
}

std::unique_ptr<TextFile> OpenForReading(Door& door, const Text& name) {
  Files& files = door.files();
  const Text found = files.ResolveFileName(name);
  if (files.FileExists(found)) {
    auto file = std::make_unique<TextFile>(files, found);
    if (file->is_open()) return file;
  }
  // The log keeps the fatal error's two entries as boards' log readers know them, the file's
  // name alone; the sysop at the console reads why beside the message (a missing file, no
  // permission, a FIFO or a folder at the name).
  const Text why = name.empty() ? Text("no file name is configured") : files.ReadProblem(found);
  // The configuration names the log: before it is read there is nowhere to log.
  const DriverState& driver = door.driver;
  const bool config = name == driver.ConfigFileName || name == driver.ConfigFileShown();
  Ending e = config ? Ending(EndingKind::kFileMissing)
                    : AbortEnding(EndingKind::kFileMissing, name, Text());
  e.LocalText = Text(kCRLF) + "Could not open " + name + " - aborting run." + kCRLF;
  if (!why.empty()) e.LocalText += why + kCRLF;
  throw e;
}

void ShowTextFile(Door& door, TextFile& file) {
  Text line;
  while (file.ReadLine(line)) {
    SendBoth(door, line + kCRLF);
  }
  WaitSendDone(door);
  file.Close();
}

}  // namespace rv
