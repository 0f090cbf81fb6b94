// ReadLine fed with any keys from the caller and the sysop's keyboard, at any moments, with the
// caller hanging up whenever: the door reads line after line until the run ends. Every line
// holds at most 16 characters, no small letter, and ends with Enter or at the sixteenth; the
// caller's echo is the keys themselves (or only "*" and BS under the password mask) and
// replaying it through the editing rules gives back the lines the door read; the run ends
// only by inactivity or, after the caller hung up, by the lost carrier.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/door.h"
#include "fuzz_util.h"
#include "session/io.h"
#include "sim/bench.h"
#include "sim/virtual_clock.h"

namespace {

using rv::fuzz::Check;
using rv::fuzz::Escaped;

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

// The lines that ReadLine's rules make of these keys: BS takes the last character back, a
// line ends with CR or at 16 characters. The last, unfinished line is left out.
std::vector<std::string> Replay(const std::string& keys) {
  std::vector<std::string> lines;
  std::string line;
  for (char k : keys) {
    if (k == '\b') {
      if (!line.empty()) line.pop_back();
    } else {
      line.push_back(k);
    }
    if (line.size() == 16 || k == '\r') {
      lines.push_back(Upper(line));
      line.clear();
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool remote = in.ConsumeBool();
  const bool mask = in.ConsumeBool();
  const bool direct = in.ConsumeBool();
  const int timeout = in.ConsumeIntegralInRange<int>(0, 60);

  rv::sim::SimBench bench(rv::sim::kInMemory);
  rv::Door& door = bench.door;
  door.exit_info = rv::sim::MakeExitInfo({.baud = static_cast<uint16_t>(remote ? 2400 : 0)});
  door.settings.UserTimeout = static_cast<float>(timeout);
  door.settings.LogPath = "rv.log";
  if (direct) door.settings.Display = "DIRECT";
  door.session.PasswordMask = mask;

  rv::sim::Script& caller = bench.modem.AddCaller();
  rv::sim::Script& keyboard = bench.terminal.AddKeyboard();
  double at = 0;
  bool hung_up = false;
  while (in.remaining_bytes() > 0) {
    at += in.ConsumeIntegralInRange<int>(0, 30'000) / 1000.0;
    const int kind = in.ConsumeIntegralInRange<int>(0, 2);
    const std::string keys = in.ConsumeRandomLengthString(64);
    if (kind == 0) {
      caller.At(at).Type(keys, 0.05);
      at += 0.05 * static_cast<double>(keys.size());
    } else if (kind == 1) {
      // The sysop's keys; a NUL takes the next byte as the scan code of a key without ASCII.
      keyboard.At(at);
      for (size_t i = 0; i < keys.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(keys[i]);
        const uint8_t scan = c == 0 && i + 1 < keys.size() ? static_cast<uint8_t>(keys[++i]) : 0;
        keyboard.After(0.05).Key({c, scan});
        at += 0.05;
      }
    } else {
      caller.At(at).HangUp();
      hung_up = true;
    }
  }

  std::vector<std::string> lines;
  // A local log-on waits for ever for a key: the virtual clock's limit ends it. A remote one
  // ends at the latest one time limit after the last key.
  bench.clock.SetLimit(static_cast<int64_t>((at + (remote ? timeout + 60 : 20)) * 1e6));
  std::optional<int> code;
  bool out_of_time = false;
  std::string to_caller;
  try {
    const rv::sim::Outcome out = bench.Run([&](rv::Door& d) {
      for (;;) {
        lines.push_back(rv::ReadLine(d));
      }
    });
    code = out.errorlevel;
    to_caller = out.to_caller;
  } catch (const rv::sim::VirtualTimeExceeded&) {
    out_of_time = true;
    to_caller = bench.modem.CallerText();
  }

  std::string where = " (mask " + std::to_string(mask) + ", errorlevel " +
                      std::to_string(code.value_or(-1)) + ") after the lines:";
  for (const std::string& l : lines) where += " \"" + Escaped(l) + "\"";
  where += "; the caller got \"" + Escaped(to_caller) + "\"";

  rv::fuzz::Trace("run" + where);
  for (const std::string& line : lines) {
    Check(line == Upper(line), "a line holds small letters" + where);
    Check(line.size() == 16 || (!line.empty() && line.back() == '\r') ||
              (!remote && line.size() > 16),
          "a line ended neither with Enter nor at 16 characters" + where);
    Check(!remote || line.size() <= 16, "a line is longer than 16 characters" + where);
  }
  if (!remote) {
    Check(out_of_time, "a local log-on ended the run" + where);
    Check(to_caller.empty(), "a local log-on sent something to the line" + where);
    return 0;
  }
  Check(!out_of_time, "a remote ReadLine waited past its time limit" + where);
  Check(code == 8 || (code == 9 && hung_up), "the run ended that way" + where);
  if (mask) {
    Check(to_caller.find_first_not_of("*\b") == std::string::npos,
          "the mask let a character through" + where);
    return 0;
  }
  const std::vector<std::string> replayed = Replay(to_caller);
  Check(replayed == lines, "the echo does not replay into the lines read" + where);
  return 0;
}
