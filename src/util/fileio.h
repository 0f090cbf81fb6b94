// File helpers of the door. Declared here, realised over Linux in host/fileio.cpp.
#pragma once

#include "util/text.h"

namespace rv {

// True when the file can be opened for reading (not a directory, readable).
bool FileExists(const Text& name);
// The name under which a file that the door reads is found: as given; else its upper-case,
// then its lower-case form; else a case-insensitive match of the last component in its folder.
// The name as given when none exists.
Text ResolveFileName(const Text& name);
// Appends `bytes` (a whole line, its line end included) to the file, creating it when missing,
// with one write() on an O_APPEND descriptor, so that lines of several nodes never interleave.
// False, with the reason in `error`, when the file cannot be opened or written.
bool AppendLine(const Text& name, const Text& bytes, Text& error);

}  // namespace rv
