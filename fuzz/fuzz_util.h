// What the fuzz targets share: a failed check that libFuzzer reports as a crash, and the
// scratch folder that every target works in.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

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
// The host's files, for targets that run the file routines on real files.
inline rv::Files& HostFiles() {
  static const std::unique_ptr<rv::Files> files = rv::MakeHostFiles();
  return *files;
}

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

// A folder of one input's own under the temporary folder, removed with it: libFuzzer ends a
// run without exit handlers, so nothing may outlive the input. Used by absolute names, since
// libFuzzer's own paths may be relative and the working folder must stay.
class TempFolder {
 public:
  TempFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "ringvett-fuzz-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) Fail("cannot make a folder under " + name);
    path_ = name;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace rv::fuzz
