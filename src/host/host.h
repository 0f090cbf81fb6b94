// The Linux realisations of the platform seams, as main wires them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "door/device_probe.h"
#include "door/number_classifier.h"
#include "door/serial_port.h"
#include "door/terminal.h"
#include "util/clock.h"
#include "util/fileio.h"

namespace rv {
struct Settings;

// The board's port as the configuration names it (DEVICE, else PORT n = /dev/ttyS<n>). The
// backend is chosen when the door opens the port (Initialise), after the configuration has
// been read into the settings given to Configure.
class HostPort : public SerialPort {
 public:
  // Keeps a reference: the settings are read when the port opens, so they must outlive it.
  virtual void Configure(const Settings& settings) = 0;
};
std::unique_ptr<HostPort> MakeHostPort();
// The GSM modem of SMSDEVICE (a device path or rfc2217://host:port) with the same backends,
// a device with its own locks and settings given back at close; without SMSDEVICE it does not
// open.
std::unique_ptr<HostPort> MakeSmsHostPort();
// The sysop's terminal: ncurses when standard output is a terminal, plain text otherwise
// (nothing at all when standard output is a serial line: that is the caller's). The terminal
// restores itself when destroyed, at exit(), on an uncaught exception and on the signals that
// end the process; when destroyed it also leaves the last page readable on the normal screen.
std::unique_ptr<Terminal> MakeHostTerminal();
// Gives the terminal back in the state the door found it (safe in a signal handler); does
// nothing when the door has no display or has restored it already.
void RestoreHostTerminal();
// SIGTERM, SIGHUP and SIGINT end the run through the door's own unwinding: the handler notes
// the signal, and StopSignalName gives its name ("SIGTERM", "SIGHUP", "SIGINT") from then on,
// null before. Install after MakeHostTerminal, whose restore hooks these signals then bypass.
void InstallStopSignals();
// Unblocks the signals the door relies on (the stop signals, SIGALRM, SIGWINCH), whatever mask
// it was started with; call once their handlers are in place, so that one that was pending
// meanwhile reaches them.
void UnblockDoorSignals();
const char* StopSignalName();
// True once a second stop signal has come: the ending is to be quick. The ports then drain
// nothing more (what they hold is thrown away) and a pause lasts a second at most.
bool StopHurried();
// The read end of the pipe the handler writes to, for the waits' poll(); -1 before
// InstallStopSignals. Drain it once it has woken a wait.
int StopSignalFd();
void DrainStopSignalFd();
// The file seam over Linux's own files.
std::unique_ptr<Files> MakeHostFiles();
// Standard output and error, for the programs' own words (--help, --version, a report).
void WriteStdout(const Text& text);
void WriteStderr(const Text& text);
// Monotonic time, local time, pauses that sleep, and poll() on the ports and the keyboard: the
// caller's line and, when given, the GSM modem's port, each served in every wait.
std::unique_ptr<Clock> MakeHostClock(SerialPort& port, Terminal& terminal,
                                     SerialPort* sms_port = nullptr);
// From start-up the door's secrets stay in it: the process is made not dumpable (no core file,
// no ptrace and no /proc/PID/mem for its own user) and its core limit 0; a fatal signal still
// ends it by that signal, without a core file. RestoreCoreLimit gives a child the core limit
// the door found (the F2 shell's, between fork and exec; exec makes it dumpable again).
void KeepSecretsIn();
void RestoreCoreLimit();
// Fills `size` bytes from the kernel's random source (getrandom); throws std::runtime_error
// when it cannot.
void HostRandom(uint8_t* bytes, size_t size);
// The number plugin over libphonenumber (NUMBERREGION), loaded with dlopen from the file that
// RINGVETT_NUMBERS_PLUGIN names, else from lib/ringvett/ beside the door's bin/ folder (or below
// the door's own folder, as in the build tree); null, with the reason in `error`, when it cannot
// be loaded.
std::unique_ptr<NumberClassifier> LoadNumberPlugin(Text& error);
// The files LoadNumberPlugin tries, in order.
std::vector<std::string> NumberPluginCandidates();
// What --check-config needs to know of the port a DEVICE value names (door/device_probe.h),
// found without opening the line or connecting.
DeviceFacts ProbeDevice(const DeviceAddress& address);

}  // namespace rv
