// ringvett-bench: the door's costs, as a table with the method of each figure and the
// machine it was measured on. Figures are meaningful for a Release build without sanitizers;
// the program says which build it measures. Exit status 0 when every target is met.
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench.h"
#include "bench_line.h"

namespace {

std::string Machine() {
  std::string model = "unknown CPU";
  std::ifstream cpu("/proc/cpuinfo");
  for (std::string line; std::getline(cpu, line);) {
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  utsname u{};
  ::uname(&u);
  return model + ", " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, Linux " +
         u.release;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/ringvett-bench-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (dir == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  std::printf("build: %s%s\n", RV_BUILD_TYPE[0] ? RV_BUILD_TYPE : "(no type)",
              RV_SANITIZED ? ", sanitizers on" : "");
  std::printf("door: %s\nmachine: %s\n\n", bench::DoorPath(), Machine().c_str());
  std::fflush(stdout);

  // RINGVETT_BENCH_SKIP_IDLE: only the line figures, the database's and the memory (a minute
  // instead of six); RINGVETT_BENCH_ONLY_DATABASE: only the database's (half a minute).
  const char* skip_idle = std::getenv("RINGVETT_BENCH_SKIP_IDLE");
  const char* only = std::getenv("RINGVETT_BENCH_ONLY_DATABASE");
  const bool only_database = only != nullptr && *only != '\0';
  std::vector<bench::Figure> rows;
  if (!only_database && (skip_idle == nullptr || *skip_idle == '\0')) {
    rows = bench::IdleFigures(dir);
    for (const bench::Figure& f : bench::CarrierLossFigures(dir)) rows.push_back(f);
  }
  if (!only_database) {
    for (const bench::Figure& f : bench::LineFigures(dir)) rows.push_back(f);
  }
  for (const bench::Figure& f : bench::DatabaseFigures(dir)) rows.push_back(f);
  if (!only_database) {
    const std::string callback = bench::WholeCallback(dir);
    bench::Figure memory{"Peak resident memory of the door", "", "below 8 MiB",
                         "the largest VmHWM in the door's own /proc/PID/status, sampled while it "
                         "ran, over all runs above and a whole validated callback"};
    const long peak = bench::PeakMemoryKib();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f MiB", static_cast<double>(peak) / 1024.0);
    memory.result = callback.empty() ? buf : callback;
    memory.ok = callback.empty() && peak > 0;
    memory.met = memory.ok && peak < 8 * 1024;
    rows.push_back(memory);
  }

  bool met = true;
  std::printf("| Measure | Result | Target | Method |\n|---|---|---|---|\n");
  for (const bench::Figure& f : rows) {
    met = met && f.ok && f.met;
    std::printf("| %s | %s%s | %s | %s |\n", f.measure.c_str(), f.result.c_str(),
                f.ok ? (f.met ? "" : " (missed)") : " (run failed)", f.target.c_str(),
                f.method.c_str());
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::printf("\n%s\n", met ? "targets met" : "TARGETS NOT MET");
  return met ? 0 : 1;
}
