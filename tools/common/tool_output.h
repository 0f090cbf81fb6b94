// What the sysop's tools share: the host's files, their output, their complaints, and fields
// from the board's files written so that a person can read them.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

#include "host/host.h"
#include "util/fileio.h"
#include "util/text.h"

namespace rv::tool {

// The exit status of a bad command line or a file that cannot be read or written.
constexpr int kTrouble = 3;

inline Files& HostFiles() {
  static const std::unique_ptr<Files> files = MakeHostFiles();
  return *files;
}

inline void Out(const Text& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// "program: text" on standard error, after what standard output holds so far; kTrouble.
inline int Fail(const char* program, const Text& text) {
  std::fflush(stdout);
  std::fputs((Text(program) + ": " + text + "\n").c_str(), stderr);
  return kTrouble;
}

// Printable ASCII as it is; any other byte, the backslash (which would make the escape
// ambiguous) and the bytes of `also` as \xNN. Names and numbers come from the board, in its
// code page.
inline Text Escaped(const Text& field, std::string_view also = {}) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Text out;
  for (const char ch : field) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && ch != '\\' && also.find(ch) == std::string_view::npos) {
      out += ch;
    } else {
      out += Text("\\x") + kHex[c >> 4] + kHex[c & 15];
    }
  }
  return out;
}

}  // namespace rv::tool
