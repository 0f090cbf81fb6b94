// The driver's and the files' unit tests: a door on the simulated platform (sim::SimBench),
// whose folder is also the current directory for the fixture's lifetime, so that routines can
// be called directly and find "rv.cfg" and "exitinfo.bbs" where the door looks for them.
#pragma once

#include <filesystem>
#include <string>

#include "sim/bench.h"

namespace rv::testing {

class DoorFixture {
 public:
  DoorFixture() : saved_(std::filesystem::current_path()) {
    // The date and time every log line and title of these tests carries.
    bench.clock.SetStart({2026, 12, 20, 9, 5, 0});
    std::filesystem::current_path(bench.dir());
  }
  ~DoorFixture() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
  }

  std::string Dir() const { return bench.dir().string(); }
  std::string Path(const std::string& name) const { return (bench.dir() / name).string(); }
  void Write(const std::string& name, const std::string& bytes) { bench.WriteFile(name, bytes); }
  std::string Read(const std::string& name) const { return bench.ReadFile(name); }
  // Everything the local screen's output wrote.
  const std::string& Local() const { return bench.terminal.text(); }

  sim::SimBench bench;
  Door& door = bench.door;

 private:
  std::filesystem::path saved_;
};

}  // namespace rv::testing
