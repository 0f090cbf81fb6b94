// A small stand-in platform for the driver's unit tests: a port with no modem behind it, a
// terminal that records the local text, and a clock that only moves when the door sleeps.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/terminal.h"
#include "driver/door.h"
#include "session/serial_port.h"
#include "util/clock.h"

namespace rv::testing {

class FakePort : public SerialPort {
 public:
  bool Initialise() override { return true; }
  void Deinitialise() override {}
  void SetSpeed(uint8_t, unsigned) override {}
  PortStatus Status() override { return {true, true}; }
  void SetDtr(bool) override {}
  void PurgeInput() override {}
  bool TransmitNoWait(uint8_t c) override {
    sent += static_cast<char>(c);
    return true;
  }
  bool PeekInput() override { return false; }
  uint8_t ReceiveChar() override { return 0; }
  std::string sent;
};

class FakeTerminal : public Terminal {
 public:
  bool KeyWaiting() override { return false; }
  LocalKey ReadKey() override { return {}; }
  Hotkey TakeHotkey() override { return Hotkey::kNone; }
  void Refresh(const Screen&) override {}
  void LocalText(uint8_t c) override { text += static_cast<char>(c); }
  bool RunShell(const std::string&, const std::string&, std::string&) override { return false; }
  std::string text;
};

class FakeClock : public Clock {
 public:
  int64_t MonotonicUs() override { return now_us; }
  DateTime Now() override { return now; }
  void SleepUntil(int64_t deadline_us) override {
    if (deadline_us > now_us) slept_us += deadline_us - now_us, now_us = deadline_us;
  }
  void WaitForActivity(int max_ms) override { now_us += int64_t{max_ms} * 1000; }
  int64_t now_us = 0;
  int64_t slept_us = 0;
  DateTime now{2026, 12, 20, 9, 5, 0};
};

// A door on the fake platform, in a fresh temporary folder that is also the current directory
// for the test's lifetime (the door reads "rv.cfg" and "exitinfo.bbs" from there by default).
class DoorFixture {
 public:
  DoorFixture() : door(Platform{port, terminal, clock, {}}) {
    char tmpl[] = "/tmp/rv_door_XXXXXX";
    dir = ::mkdtemp(tmpl);
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  ~DoorFixture() {
    std::filesystem::current_path(old_cwd);
    std::filesystem::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  FakePort port;
  FakeTerminal terminal;
  FakeClock clock;
  Door door;
  std::string dir;
  std::filesystem::path old_cwd;
};

}  // namespace rv::testing
