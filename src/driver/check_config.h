// ringvett --check-config: the configuration read as the door reads it, and what in it would
// end a run, be ignored or surprise, before the first real call.
#pragma once

#include <span>
#include <string_view>

#include "door/device_probe.h"
#include "door/number_classifier.h"
#include "util/text.h"

namespace rv {
class Files;

// How much a finding weighs: an error (exit status 2) ends runs or loses what a setting is for,
// a warning (1) may surprise, a note (0) only tells.
enum class Severity { kError, kWarning, kNote };

// One kind of finding, as rv.cfg(5) lists it in its section CHECKS: what it is about (the
// keywords, or "any line", "any keyword"), its level, and its summary. Every finding the check
// makes is of one of these kinds, so the page and the program cannot disagree on a level.
struct CheckRule {
  std::string_view subject;
  Severity severity;
  std::string_view summary;
};
std::span<const CheckRule> CheckRules();
// "error", "warning" or "note", as a finding's line says it.
const char* SeverityName(Severity s);

// Reads `file` (empty: rv.cfg) with the door's keyword table and conversions, without any of
// the run's side effects: no port, no log, no screen, and EXITINFO.BBS is not read (a flag line
// is checked as a flag string). Appends to `out` every effective setting with its value (those
// the file gives in its order, a keyword the door would ignore as "(ignored)", then the
// defaults), then one finding a line, "FILE:LINE: error|warning|note: ..." (without ":LINE"
// where no line is to blame). Returns 2 when there is an error, 1 with warnings only, else 0;
// notes do not count. NUMBERREGION is judged with the numbering database `load_numbers` loads, as
// the door loads it; the port with what `probe_device` finds of it (without a probe, a device
// path is only looked for and a network port's number checked).
int CheckConfig(Files& files, const Text& file, Text& out, const NumberLoader& load_numbers,
                const DeviceProbe& probe_device = nullptr);

// The nearest keyword of the door's table to an unknown word (upper case), empty when none is
// close enough to be a likely typing slip.
Text NearestKeyword(const Text& word);

}  // namespace rv
