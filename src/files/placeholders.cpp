/*
 * Gives the EXITINFO and text-file routines bodies that only invoke RV_NOT_BUILT with the
 * routine's name; the parameters are unnamed because no body uses them.
 */
#include "files/exitinfo.h"
#include "files/log.h"
#include "util/placeholder.h"

namespace rv {
void ReadExitInfo(Door&) { RV_NOT_BUILT("ReadExitInfo"); }
void WriteExitInfo(Door&) { RV_NOT_BUILT("WriteExitInfo"); }
TextFile::TextFile(const Text&) { RV_NOT_BUILT("TextFile"); }
bool TextFile::ReadLine(Text&) { RV_NOT_BUILT("TextFile::ReadLine"); }
void WriteLogEntry(Door&) { RV_NOT_BUILT("WriteLogEntry"); }
void BuildLogHeaderTitle(Door&) { RV_NOT_BUILT("BuildLogHeaderTitle"); }
std::unique_ptr<TextFile> OpenForReading(Door&) { RV_NOT_BUILT("OpenForReading"); }
void ShowTextFile(Door&, TextFile&) { RV_NOT_BUILT("ShowTextFile"); }
}  // namespace rv
