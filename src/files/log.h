// The activity log, and the door's two routines for its text files.
#pragma once

#include <cstddef>
#include <memory>

#include "door/ending.h"
#include "util/fileio.h"
#include "util/text.h"

namespace rv {
struct Door;

// An open text file of the door (a goodbye file, the configuration, the bad-number file), read
// line by line through the file seam; a line ends at LF, CR LF or CR.
class TextFile {
 public:
  // A text is at most 65535 bytes long; the rest of a longer line is read and dropped, so no
  // file (not even an endless one without line ends) can make a line grow without bound.
  static constexpr size_t kMaxLine = 65535;

  // Lines longer than `max_line` keep their first `max_line` bytes.
  TextFile(Files& files, const Text& name, size_t max_line = kMaxLine);
  // The next line, without its line end; false at the end of the file or on a read error.
  bool ReadLine(Text& line);
  bool is_open() const { return file_ != nullptr; }
  // True once a read failed (the lines before it were read).
  bool failed() const { return failed_; }
  void Close() { file_.reset(); }

 private:
  std::unique_ptr<InputFile> file_;
  size_t max_line_;
  bool failed_ = false;
  Text buffer_;
  size_t next_ = 0;        // the first byte of buffer_ not yet read
  bool after_cr_ = false;  // the last line ended at a CR: an LF next belongs to it
};

void WriteLogEntry(Door& door, const LogEntry& entry);
// "%%% Ringvett 1.15Q  Log File % MM-DD % HH:MM %%%" for the present time.
void BuildLogHeaderTitle(Door& door);
// Opens the file `name`, or raises the ending of a missing file (errorlevel 1): AbortRun's two
// entries with `name` as the reason (none for the configuration), and on the local screen
// "Could not open NAME - aborting run." and the system's reason below it.
std::unique_ptr<TextFile> OpenForReading(Door& door, const Text& name);
// Every line + CR LF to both sides, then WaitSendDone.
void ShowTextFile(Door& door, TextFile& file);
}  // namespace rv
