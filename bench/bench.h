// The door's benchmark: what the parts share. Each measurement runs the real binary in a
// scratch folder and returns its figure with the way it was obtained.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

double Now();  // seconds, monotonic
void Write(const std::string& path, const std::string& bytes);
std::string Read(const std::string& path);

// A 644-byte EXITINFO.BBS for John Doe, on line at 2400 bit/s, password SECRET.
std::string ExitInfo();
// The configuration lines every run starts from; DEVICE is added by each run.
std::vector<std::string> BaseConfig();
void WriteConfig(const std::string& dir, const std::vector<std::string>& lines);

// The door measured: RINGVETT_BENCH_DOOR when set (another build of it, for figures side by
// side), else the one built with the bench.
const char* DoorPath();
// The modem-lines library preloaded into a door on a pty serial line.
const char* ModemLinesLibrary();

// Extra settings of a child: "NAME=value" variables, and SIGHUP ignored (as nohup starts it).
struct ChildOptions {
  std::vector<std::string> environment;
  bool ignore_sighup = false;
};
// A child in `dir` with its standard output on a pipe (read end returned in `out`); standard
// input and error are /dev/null, TERM is unset so the door writes plain text.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& dir, int& out,
            const ChildOptions& options = {});
// Reads `fd` until what was seen holds `text` (true) or `seconds` pass.
// The same with the child's standard input and output on a terminal of 80 x 25 (TERM xterm):
// the door then draws its local screen with ncurses. `out` is the terminal's master side.
pid_t SpawnOnTerminal(const std::vector<std::string>& argv, const std::string& dir, int& out,
                      const ChildOptions& options = {});
bool WaitFor(int fd, const std::string& text, double seconds, std::string& seen);
// Reads `fd` to its end, sampling the memory of `pid` meanwhile.
void Drain(int fd, pid_t pid = -1);
double CpuSeconds(pid_t pid);  // user + system time of a live child; -1 when unknown
// Voluntary context switches of all threads of a live process (each one a wait that ended: the
// door's wake-ups, read from outside, so also of a door that cannot be traced); -1 when
// unknown. `threads`, when given: how many threads were counted (one that ended is not).
long VoluntarySwitches(pid_t pid, int* threads = nullptr);
int Errorlevel(int status);

// One row of the table.
struct Figure {
  std::string measure;
  std::string result;
  std::string target;
  std::string method;
  bool met = false;
  bool ok = true;  // false: the run itself failed; `result` says why
};

// The door idle at the menu and in the modem wait, on a network port and on a pty serial
// device, with and without the local screen: CPU share, wake-ups a second (voluntary context
// switches), waiting system calls a second where strace can trace the door; and the CPU after
// the sysop's terminal hangs up.
std::vector<Figure> IdleFigures(const std::string& dir);
// A serial device's carrier dropped at the silent menu: how soon the door hangs up (its DTR
// drop) and ends, with the driver's wait for a modem line's change and without it.
std::vector<Figure> CarrierLossFigures(const std::string& dir);
// A whole validated callback against ringvett-modemsim, for its memory; returns why it
// failed, or nothing.
std::string WholeCallback(const std::string& dir);

// Against a caller of the bench's own behind the simulator's RFC 2217 server, in process, so
// that the time of every byte is known: echo latency, output rate, start-up time.
std::vector<Figure> LineFigures(const std::string& dir);

// A big board's phone-number database of 1,000,000 records, with and without NUMBERREGION: the
// duplicate check's search, and how long the verdict holds the database's exclusive lock.
std::vector<Figure> DatabaseFigures(const std::string& dir);

}  // namespace bench
