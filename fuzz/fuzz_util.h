// What the fuzz targets share: a failed check that libFuzzer reports as a crash, and the
// scratch folder that every target works in.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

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

// With RINGVETT_FUZZ_TRACE set, what a run did, to see what a seed reaches.
inline void Trace(const std::string& what) {
  static const bool on = std::getenv("RINGVETT_FUZZ_TRACE") != nullptr;
  if (!on || g_report_fd < 0) return;
  const std::string line = what + "\n";
  (void)!::write(g_report_fd, line.data(), line.size());
}

// A folder of the process's own under the temporary folder, removed at exit. Targets use it
// by absolute names: libFuzzer's own paths may be relative, so the working folder stays.
inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    const auto path =
        std::filesystem::temp_directory_path() / ("ringvett-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchFolder(), ec);
    });
    return path;
  }();
  return folder;
}

}  // namespace rv::fuzz
