// What the fuzz targets share: a failed check that libFuzzer reports as a crash. The targets
// keep their files in memory (sim::MemoryFiles, or a bench in memory): no file-system work per
// input that the code under test does not do itself.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace rv::fuzz {

// Bytes as C-escaped text, for a failure message.
inline std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Standard error as it was before libFuzzer's -close_fd_mask=2 closed it: the door's own
// notices (a log that cannot be written) would drown the fuzzer's lines, ours must not go.
inline const int g_report_fd = ::dup(2);

// A broken invariant: say which and stop, so libFuzzer keeps the input that did it.
[[noreturn]] inline void Fail(const std::string& what) {
  const std::string line = "\n*** invariant broken: " + what + "\n";
  if (g_report_fd >= 0) (void)!::write(g_report_fd, line.data(), line.size());
  std::abort();
}

inline void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}
// The same with the message built only on failure, for a check made hundreds of times an input.
template <typename Describe>
requires std::is_invocable_r_v<std::string, Describe>
inline void Check(bool ok, Describe describe) {
  if (!ok) Fail(describe());
}

// With RINGVETT_FUZZ_TRACE set, what a run did, to see what a seed reaches.
inline void Trace(const std::string& what) {
  static const bool on = std::getenv("RINGVETT_FUZZ_TRACE") != nullptr;
  if (!on || g_report_fd < 0) return;
  const std::string line = what + "\n";
  (void)!::write(g_report_fd, line.data(), line.size());
}

}  // namespace rv::fuzz
