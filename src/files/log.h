// The activity log, and the door's two routines for its text files.
#pragma once

#include <fstream>
#include <memory>

#include "util/text.h"

namespace rv {
struct Door;

// An open text file of the door (a goodbye file, the configuration), read line by line; a
// line ends at LF or CR LF.
class TextFile {
 public:
  explicit TextFile(const Text& name);
  bool ReadLine(Text& line);
  bool is_open() const { return in_.is_open(); }
  void Close() { in_.close(); }

 private:
  std::ifstream in_;
};

void WriteLogEntry(Door& door);
// "%%% Ringvett 1.15Q  Log File % MM-DD % HH:MM %%%" for the present time.
void BuildLogHeaderTitle(Door& door);
// Opens the file named by AbortReason, or ends the run (errorlevel 1).
std::unique_ptr<TextFile> OpenForReading(Door& door);
// Every line + CR LF to both sides, then WaitSendDone.
void ShowTextFile(Door& door, TextFile& file);
}  // namespace rv
