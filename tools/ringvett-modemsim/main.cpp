// ringvett-modemsim: the simulated modem and caller of the tests, served as an RFC 2217 port on
// 127.0.0.1, so that the real door can be run against it (DEVICE rfc2217://127.0.0.1:PORT).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "comport_server.h"
#include "driver/command_line.h"
#include "live_caller.h"
#include "script_file.h"
#include "sim/modem_model.h"

namespace {

using rv::modemsim::ComPortServer;
using rv::modemsim::ScriptFile;
using rv::sim::GsmModel;
using rv::sim::LineModel;
using rv::sim::ModemModel;

constexpr char kUsage[] =
    R"(Usage: ringvett-modemsim [--port N] [--gsm-port N] [--once] [--transcript FILE] SCRIPT
       ringvett-modemsim --caller [--port N] [--gsm-port N] [--once] [--transcript FILE] [SCRIPT]
       ringvett-modemsim --check SCRIPT
       ringvett-modemsim --help | --version

Serves a simulated Hayes modem with a scripted caller behind it as an RFC 2217 network serial
port on 127.0.0.1, for rehearsing the door without a phone line: give the door
"DEVICE rfc2217://127.0.0.1:N". Each connection gets a fresh modem and caller from SCRIPT; its
time line starts when the door connects.

  --port N          the TCP port (default 2217; 0 picks a free one). When a port is picked,
                    it is printed on the first line of standard output once the server
                    listens (and the GSM modem's, given, on the second); with the ports
                    given nothing is printed, so a rehearsal's terminal stays the door's.
  --gsm-port N      serve a GSM modem as well, on this port (0 picks a free one): give the
                    door "SMSDEVICE rfc2217://127.0.0.1:N". It sends the text messages of the
                    connection under way to its caller.
  --once            serve one connection, then exit
  --transcript FILE after each connection, write what happened there: the bytes the
                    caller received, the modem's command lines, DTR and carrier changes, and
                    the GSM modem's bytes, command lines and messages
  --caller          you are the caller, at this terminal: your keys go down the line (they
                    reach the door while the line is connected) and you see what the caller
                    receives; Ctrl-] hangs up, Ctrl-C ends the simulator. The modem follows
                    SCRIPT (its caller scripts run too); without one, every dial connects
                    after 3 seconds
  --check           read SCRIPT, print how it was understood, and exit
  --help            show this text and the script language
  --version         show the version

Exit status: 0, or 2 for a bad command line or script, 1 when the server cannot listen.

)";

int64_t NowUs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

// A modem model (the board's modem, or the GSM modem) as the server's device, kept at the
// present time. What the door sends reaches the modem at the line speed, one character every
// ten bit times, as on a real line: a caller cannot answer a prompt before its last character
// has been on the wire.
class ModelDevice : public rv::modemsim::Device {
 public:
  ModelDevice(LineModel& model, int64_t start_us) : model_(model), start_us_(start_us) {}

  int64_t Now() const { return std::max(model_.now(), NowUs() - start_us_); }
  // Brings the model (and the line) up to the present.
  void Catch() {
    const int64_t now = Now();
    while (!wire_.empty() && wire_due_us_ <= now) {
      model_.AdvanceTo(wire_due_us_);
      model_.Receive(wire_.front());
      wire_.pop_front();
      if (!wire_.empty()) wire_due_us_ += CharUs();
    }
    model_.AdvanceTo(now);
  }
  // The connection has ended: what the line holds still goes out, as a UART sends what it has.
  // The door counts a text as sent once its line time has passed after we had it; a server
  // that took the bytes late must not cut their tail.
  void Drain() {
    while (!wire_.empty()) {
      model_.AdvanceTo(std::max(model_.now(), wire_due_us_));
      model_.Receive(wire_.front());
      wire_.pop_front();
      wire_due_us_ += CharUs();
    }
  }
  // When the model or the line next acts by itself.
  std::optional<int64_t> NextEventUs() const {
    std::optional<int64_t> next = model_.NextEventUs();
    if (!wire_.empty()) next = next ? std::min(*next, wire_due_us_) : wire_due_us_;
    return next;
  }

  void Data(uint8_t c) override {
    Catch();
    if (wire_.empty()) wire_due_us_ = Now() + CharUs();
    wire_.push_back(c);
  }
  void SetDtr(bool raised) override {
    Catch();
    model_.SetDtr(raised);
  }
  bool Dtr() const override { return model_.dtr(); }
  void SetSpeed(unsigned bps) override { model_.SetLineSpeed(bps); }
  unsigned Speed() const override { return model_.line_bps(); }
  bool Carrier() const override { return model_.Carrier(); }
  void PurgeReceived() override { model_.TakeOutput(); }

 private:
  int64_t CharUs() const {
    const unsigned bps = std::max(model_.line_bps(), 50u);
    return int64_t{10000000} / bps;
  }

  LineModel& model_;
  int64_t start_us_;
  std::deque<uint8_t> wire_;
  int64_t wire_due_us_ = 0;  // when the byte at the front of wire_ has crossed the line
};

std::string Escaped(const std::string& s) {
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string Seconds(int64_t us) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(us) / 1e6);
  return buf;
}

void WriteTranscript(const std::string& file, const ModemModel& model, const GsmModel& gsm) {
  std::ostringstream t;
  t << "caller " << Escaped(model.CallerText()) << "\n";
  t << "modem " << Escaped(model.ModemText()) << "\n";
  for (const auto& c : model.commands()) {
    t << "command " << Seconds(c.us) << " " << Escaped(c.line) << "\n";
  }
  for (const auto& e : model.events()) t << "event " << Seconds(e.us) << " " << e.what << "\n";
  // The GSM modem: what it took, its command lines, and the messages it sent.
  if (!gsm.taken().empty()) t << "gsm " << Escaped(gsm.taken()) << "\n";
  for (const auto& c : gsm.commands()) {
    t << "gsm-command " << Seconds(c.us) << " " << Escaped(c.line) << "\n";
  }
  for (const auto& m : gsm.messages()) {
    t << "message " << Seconds(m.us) << " " << Escaped(m.number) << " " << Escaped(m.text) << "\n";
  }
  std::ofstream(file, std::ios::trunc) << t.str();
}

bool SendAll(int fd, std::string& out) {
  while (!out.empty()) {
    const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      out.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;  // the rest when the socket has room
    } else {
      return false;
    }
  }
  return true;
}

void WriteOut(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// --caller: the person's keys one at a time and unechoed (the door echoes), Enter as CR,
// Ctrl-C still a signal. The terminal's settings come back however the simulator ends.
termios g_saved_keyboard;
bool g_keyboard_raw = false;

void RestoreKeyboard() {
  if (g_keyboard_raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_keyboard);
  g_keyboard_raw = false;
}

void OnStopSignal(int) {
  RestoreKeyboard();
  ::_exit(0);
}

void RawKeyboard() {
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_saved_keyboard) != 0) return;
  termios raw = g_saved_keyboard;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  g_keyboard_raw = true;
  std::atexit(RestoreKeyboard);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, OnStopSignal);
}

// The GSM modem's connection while a line connection is served: the door opens it only to send a
// text message, and may open it again.
struct GsmConnection {
  int fd = -1;
  ComPortServer server;
  std::string out;

  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    out.clear();
  }
};

// One connection, from the door's connect to its close: the board's line (RFC 2217 to the
// modem, or with `network` the caller's bytes as they are), and the GSM modem's port
// (`gsm_listener`, -1 for none) beside it on one time line.
void Serve(int fd, int gsm_listener, const ScriptFile& script, const std::string& transcript,
           bool live) {
  ModemModel model;
  script.Apply(model);
  // A network connection just ends when the caller hangs up: no modem to say so.
  if (script.network) model.options().no_carrier_on_hangup = false;
  GsmModel gsm(&model, script.gsm);
  const int64_t start = NowUs();
  model.Start(0);
  std::optional<rv::modemsim::LiveCaller> caller;
  if (live) caller.emplace(model);
  bool keyboard = live;
  ModelDevice device(model, start);
  ModelDevice gsm_device(gsm, start);
  ComPortServer server;
  GsmConnection modem;
  std::string out;
  if (!script.network) server.Start(out);
  for (;;) {
    device.Catch();
    gsm_device.Catch();
    device.Catch();  // a message the GSM modem has sent moves the caller's scripts
    if (script.network) {
      out += model.TakeOutput();
    } else {
      rv::telnet::AppendEscaped(out, model.TakeOutput());
      server.Update(device, out);
    }
    if (modem.fd >= 0) {
      rv::telnet::AppendEscaped(modem.out, gsm.TakeOutput());
      modem.server.Update(gsm_device, modem.out);
      // A GSM modem that has dropped the connection closes it, whatever it still had to say.
      if (!gsm.Gone().empty() || !SendAll(modem.fd, modem.out)) modem.Close();
    }
    if (caller) WriteOut(caller->Screen());
    if (!SendAll(fd, out)) break;
    // The caller of a network connection has put the receiver down: the connection ends.
    if (script.network && !model.Carrier()) break;
    int timeout = 1000;
    for (const ModelDevice* d : {&device, &gsm_device}) {
      if (const auto next = d->NextEventUs()) {
        const int64_t wait = *next - d->Now();
        timeout =
            std::min(timeout, static_cast<int>(std::clamp<int64_t>((wait + 999) / 1000, 0, 1000)));
      }
    }
    pollfd p[4] = {{fd, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0},
                   {STDIN_FILENO, static_cast<short>(keyboard ? POLLIN : 0), 0},
                   {modem.fd >= 0 ? -1 : gsm_listener, POLLIN, 0},
                   {modem.fd, static_cast<short>(POLLIN | (modem.out.empty() ? 0 : POLLOUT)), 0}};
    if (!keyboard) p[1].fd = -1;
    if (::poll(p, 4, timeout) < 0 && errno != EINTR) break;
    if (keyboard && p[1].revents != 0) {
      char keys[64];
      const ssize_t n = ::read(STDIN_FILENO, keys, sizeof keys);
      if (n > 0) {
        device.Catch();
        caller->Keys(std::string_view(keys, static_cast<size_t>(n)));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        keyboard = false;  // the keyboard has gone: the line goes on without it
      }
    }
    if (p[2].revents != 0) {
      modem.fd = ::accept4(gsm_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (modem.fd >= 0) {
        modem.server = ComPortServer();
        modem.server.Start(modem.out);
      }
    }
    if (modem.fd >= 0 && (p[3].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buf[4096];
      const ssize_t n = ::recv(modem.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        gsm_device.Catch();
        modem.server.Receive(std::string_view(buf, static_cast<size_t>(n)), gsm_device, modem.out);
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        gsm_device.Drain();  // the door has closed the GSM modem's port
        modem.Close();
      }
    }
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      break;
    }
    device.Catch();
    if (script.network) {
      // No wire to cross at a modem's speed: the bytes are the caller's at once.
      for (ssize_t i = 0; i < n; ++i) model.Receive(static_cast<uint8_t>(buf[i]));
    } else {
      server.Receive(std::string_view(buf, static_cast<size_t>(n)), device, out);
    }
  }
  device.Drain();
  gsm_device.Drain();
  modem.Close();
  if (caller)
    WriteOut(caller->Screen() + "\r\n[ringvett-modemsim: the door has closed the port]\r\n");
  if (!transcript.empty()) WriteTranscript(transcript, model, gsm);
}

int Listen(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 2217, gsm_port = -1;
  bool once = false, check = false, live = false;
  std::string transcript, script_name;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(rv::modemsim::kScriptHelp, stdout);
      return 0;
    } else if (a == "--version") {
      std::fputs(rv::VersionLine("ringvett-modemsim", RINGVETT_BUILD_VERSION).c_str(), stdout);
      return 0;
    } else if (a == "--once") {
      once = true;
    } else if (a == "--check") {
      check = true;
    } else if (a == "--caller") {
      live = true;
    } else if ((a == "--port" || a == "--gsm-port" || a == "--transcript") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--transcript") {
        transcript = v;
        continue;
      }
      char* end = nullptr;
      const long p = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || p < 0 || p > 65535) {
        std::fprintf(stderr, "ringvett-modemsim: %s needs a number from 0 to 65535\n", a.c_str());
        return 2;
      }
      (a == "--port" ? port : gsm_port) = static_cast<int>(p);
    } else if (!a.empty() && a[0] != '-' && script_name.empty()) {
      script_name = a;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (script_name.empty() && !live) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::ostringstream text;
  if (script_name.empty()) {
    for (int i = 0; i < 9; ++i) text << "dial connect 3\n";  // a rehearsal: the callback rings
  } else {
    std::ifstream in(script_name, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "ringvett-modemsim: %s: %s\n", script_name.c_str(),
                   std::strerror(errno));
      return 2;
    }
    text << in.rdbuf();
  }
  ScriptFile script;
  std::string error;
  if (!rv::modemsim::ParseScript(text.str(), script, error)) {
    std::fprintf(stderr, "ringvett-modemsim: %s: %s\n", script_name.c_str(), error.c_str());
    return 2;
  }
  if (check) {
    std::fputs(rv::modemsim::DescribeScript(script).c_str(), stdout);
    return 0;
  }

  ::signal(SIGPIPE, SIG_IGN);
  const int listener = Listen(port);
  if (listener < 0) {
    std::fprintf(stderr, "ringvett-modemsim: 127.0.0.1:%d: %s\n", port, std::strerror(errno));
    return 1;
  }
  int gsm_listener = -1;
  if (gsm_port >= 0) {
    gsm_listener = Listen(gsm_port);
    if (gsm_listener < 0) {
      std::fprintf(stderr, "ringvett-modemsim: 127.0.0.1:%d: %s\n", gsm_port, std::strerror(errno));
      return 1;
    }
  }
  // A port that was picked is told; one that was given is known, and a line printed into the
  // terminal where the door then draws its screen would only be in the way.
  if (port == 0 || gsm_port == 0) {
    std::printf("%d\n", BoundPort(listener));
    if (gsm_listener >= 0) std::printf("%d\n", BoundPort(gsm_listener));
  }
  if (live) {
    std::printf(
        "You are the caller: give the door DEVICE rfc2217://127.0.0.1:%d. Ctrl-] hangs "
        "up, Ctrl-C ends the simulator.\n",
        BoundPort(listener));
  }
  std::fflush(stdout);
  if (live) RawKeyboard();
  for (;;) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::fprintf(stderr, "ringvett-modemsim: accept: %s\n", std::strerror(errno));
      return 1;
    }
    Serve(client, gsm_listener, script, transcript, live);
    ::close(client);
    if (once) return 0;
  }
}
