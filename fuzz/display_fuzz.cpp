// The goodbye files and the local screen: any bytes as a text file that the door shows to both
// sides (ShowTextFile), and as texts shown locally with and without the password mask. Every
// line reaches the caller as it stands, followed by CR LF; the cursor stays on the screen; and
// in direct mode nothing lands outside the text window (the title window and the two status
// rows stay as they were drawn), whatever control characters the file holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/local_screen.h"
#include "door/door.h"
#include "door/screen.h"
#include "files/log.h"
#include "fuzz_util.h"
#include "session/io.h"
#include "sim/bench.h"

namespace {

using rv::Screen;
using rv::fuzz::Check;
using rv::fuzz::Escaped;

// The lines as the door reads a text file: LF, CR LF or CR alone ends one, the last may lack
// its end.
std::string AsShown(const std::string& file) {
  std::string out;
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find_first_of("\r\n", start);
    if (end == std::string::npos) end = file.size();
    out += file.substr(start, end - start) + "\r\n";
    start = end + (file.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return out;
}

bool SameRows(const Screen::Page& a, const Screen::Page& b, int top, int bottom) {
  for (int r = top; r <= bottom; ++r) {
    if (a[r - 1] != b[r - 1]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool direct = (data[0] & 1) != 0;
  const bool mask = (data[0] & 2) != 0;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string where = std::string(direct ? " (direct" : " (teletype") +
                            (mask ? ", masked)" : ")") + " for \"" + Escaped(file) + "\"";

  rv::sim::SimBench bench(rv::sim::kInMemory);
  bench.WriteFile("goodbye.txt", file);
  rv::Door& door = bench.door;
  door.exit_info = rv::sim::MakeExitInfo({});
  if (direct) door.settings.Display = "DIRECT";
  door.settings.WindowFrame = static_cast<int16_t>(data[0] >> 2);
  Screen::Page before{};
  const rv::sim::Outcome out = bench.Run([&](rv::Door& d) {
    rv::DrawLocalScreen(d);
    rv::DrawStatusLine(d);
    before = d.console.Screen.VisibleCells();
    const auto text = rv::OpenForReading(d, "goodbye.txt");
    rv::ShowTextFile(d, *text);
    // The modem's result text and the caller's echoes reach the screen through ShowLocal.
    d.session.PasswordMask = mask;
    rv::ShowLocal(d, file);
    d.session.PasswordMask = false;
  });

  Check(!out.errorlevel, "the display ended the run" + where);
  Check(out.to_caller == AsShown(file),
        "the caller got \"" + Escaped(out.to_caller) + "\"" + where);
  const Screen& screen = door.console.Screen;
  Check(screen.CursorRow >= 1 && screen.CursorRow <= Screen::kRows && screen.CursorColumn >= 1 &&
            screen.CursorColumn <= Screen::kColumns + 1,
        "the cursor is off the screen at " + std::to_string(screen.CursorRow) + "," +
            std::to_string(screen.CursorColumn) + where);
  if (direct) {
    Check(SameRows(before, screen.VisibleCells(), 1, 4), "the title window was written" + where);
    Check(SameRows(before, screen.VisibleCells(), 24, 25), "a status row was written" + where);
  }
  return 0;
}
