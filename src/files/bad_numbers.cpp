/*
 * Checks a chosen number against a text file of barred beginnings, and adds numbers to that file.
 * The check reads to the first matching line, or creates the file with its header when there is
 * none; a file it cannot read gives a failure with a reason, not a clear result. Adding writes at
 * the file's end under an exclusive lock.
 */
#include "files/bad_numbers.h"

#include <memory>

#include "door/door.h"
#include "files/log.h"
#include "files/phone_db.h"
#include "util/fileio.h"

namespace rv {

namespace {

enum class Scan { kClear, kBarred, kUnreadable };

Scan ScanFile(Files& files, const Text& name, const Text& chosen, const NumberPlan& plan) {
  // A bar is compared whole, however long its line.
  TextFile in(files, name, Text::npos);
  if (!in.is_open()) return Scan::kUnreadable;
  Text line;
  while (in.ReadLine(line)) {
    if (BadNumberLineMatches(line, chosen, plan)) return Scan::kBarred;
  }
  // A read that breaks off without a match must not pass for a clear number.
  return in.failed() ? Scan::kUnreadable : Scan::kClear;
}

}  // namespace

Text BadNumberHeader() {
  return Text("%%% Ringvett ") + kVersionText + " -  Bad Number Control File %%%";
}

bool BadNumberLineMatches(const Text& line, const Text& chosen, const NumberPlan& plan) {
  if (chosen.compare(0, line.size(), line) == 0 && line.size() <= chosen.size()) return true;
  // From here punctuation no longer counts: a line "555-12" bars "5551234", whose digits begin
  // with 55512.
  if (!plan.Dialable(line)) return false;
  for (const Text& number : {DigitsOf(chosen), plan.Key(chosen)}) {
    for (const Text& bar : {DigitsOf(line), plan.Key(line)}) {
      // An empty bar would match the start of any number.
      if (!bar.empty() && number.compare(0, bar.size(), bar) == 0) return true;
    }
  }
  return false;
}

BadNumberCheck CheckBadNumberFile(Files& files, const Text& name, const Text& chosen,
                                  const NumberPlan& plan, Text& error) {
  error.clear();
  bool existed = files.FileExists(name);
  if (!existed) {
    switch (files.CreateWithContent(name, BadNumberHeader() + kCRLF, {}, error)) {
      case CreateOutcome::kCreated:
        return BadNumberCheck::kCreated;
      case CreateOutcome::kFailed:
        return BadNumberCheck::kFailed;
      case CreateOutcome::kExists:
        // Another node created it a moment ago, or it is there and cannot be read.
        existed = files.FileExists(name);
        break;
    }
  }
  if (existed) {
    switch (ScanFile(files, name, chosen, plan)) {
      case Scan::kClear:
        return BadNumberCheck::kClear;
      case Scan::kBarred:
        return BadNumberCheck::kBarred;
      case Scan::kUnreadable:
        break;
    }
  }
  error = files.ReadProblem(name);
  if (error.empty()) error = "read error";
  return BadNumberCheck::kFailed;
}

bool AppendBadNumber(Files& files, const Text& name, const Text& number, Text& error) {
  error.clear();
  const std::unique_ptr<RecordFile> file =
      files.OpenRecords(name, RecordFile::Mode::kCreate, error);
  if (!file || !file->LockExclusive(kLockWaitMs, error)) return false;
  // Measured only under the lock: with an older size the write could land on another node's line.
  const int64_t size = file->Size();
  Text line = number + kCRLF;
  uint8_t last = '\n';
  if (size > 0 && !file->ReadAt(size - 1, &last, 1)) last = '\n';
  // After a lone CR only the LF is due; after "900" a whole CR LF, or adding "555" would make it
  // "900555".
  if (last == '\r') line = "\n" + line;
  if (last != '\r' && last != '\n') line = kCRLF + line;
  bool ok = size >= 0;
  if (!ok) error = "cannot tell the file's length";
  if (ok) {
    ok = file->WriteAt(size, reinterpret_cast<const uint8_t*>(line.data()), line.size(), error);
  }
  file->Unlock();
  return ok;
}

}  // namespace rv
