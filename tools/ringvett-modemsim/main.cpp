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
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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
    R"(Usage: ringvett-modemsim [--port N] [--gsm-port N] [--once] [--transcript FILE] SCRIPT...
       ringvett-modemsim --caller [--port N] [--gsm-port N] [--once] [--transcript FILE] [SCRIPT]
       ringvett-modemsim --check SCRIPT
       ringvett-modemsim --help | --version

Serves a simulated Hayes modem with a scripted caller behind it as an RFC 2217 network serial
port on 127.0.0.1, for rehearsing the door without a phone line: give the door
"DEVICE rfc2217://127.0.0.1:N". Each connection gets a fresh modem and caller from SCRIPT; its
time line starts when the door connects. Several SCRIPTs make a board of several lines, one
for each, served at once, with one GSM modem for all of them.

  --port N          the TCP port (default 2217; 0 picks a free one; with several SCRIPTs the
                    first, the others following it, or each a free one with 0). When a port
                    is picked, the ports are printed one a line on standard output once the
                    server listens (the lines', then the GSM modem's); with the ports given
                    nothing is printed, so a rehearsal's terminal stays the door's.
  --gsm-port N      serve a GSM modem as well, on this port (0 picks a free one): give the
                    door "SMSDEVICE rfc2217://127.0.0.1:N". It sends the text messages to the
                    caller of the connection under way (of several lines, to the one whose
                    phone the message names), and serves one connection at a time, as ser2net
                    does
  --once            serve one connection (on each line), then exit
  --transcript FILE after each connection, write what happened there (FILE.1, FILE.2 ...
                    with several lines): the bytes the caller received, the modem's command
                    lines, DTR and carrier changes, and the GSM modem's bytes, command lines
                    and messages so far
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

// What ser2net 4 answers a client while another has the port (captured on loopback): its
// telnet offers, the words, and the close.
constexpr char kPortInUse[] =
    "\xff\xfb\x03\xff\xfd\x03\xff\xfb\x01\xff\xfe\x01\xff\xfd\x00\xff\xfb\x00\xff\xfd\x2c"
    "Port already in use\r\n";

// A connection of the door's to the GSM modem: the door opens it only to send a text message,
// and may open it again; one at a time, as behind ser2net.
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

// One GSM modem for every line, from the first line's connection until no line has one; its
// time line starts with the first connection.
struct BoardGsm {
  BoardGsm(const rv::sim::GsmOptions& options, int64_t start)
      : model(nullptr, options), device(model, start) {}
  GsmModel model;
  ModelDevice device;
  GsmConnection connection;
};

// A line's connection, from the door's connect to its close (RFC 2217 to the modem, or with
// `network` the caller's bytes as they are): a fresh modem and caller from the line's script,
// on a time line of its own from the connect.
struct LineConnection {
  LineConnection(int client, const ScriptFile& script, int64_t start)
      : fd(client), device(model, start) {
    script.Apply(model);
    // A network connection just ends when the caller hangs up: no modem to say so.
    if (script.network) model.options().no_carrier_on_hangup = false;
    model.Start(0);
    if (!script.network) server.Start(out);
  }
  int fd;
  ModemModel model;
  ModelDevice device;
  ComPortServer server;
  std::string out;
};

// One line of the board: its script, the port it listens on, and the connection under way.
struct Line {
  const ScriptFile* script = nullptr;
  int listener = -1;
  std::string transcript;  // written after each connection; empty: none
  bool served = false;     // a connection has ended (--once: the line is done)
  std::unique_ptr<LineConnection> now;
  std::optional<rv::modemsim::LiveCaller> caller;  // --caller, on the first line
};

// The lines of the board and their one GSM modem (`gsm_listener`, -1 for none), served on one
// time line until each line has served its connection (`once`), or for ever.
void Serve(std::vector<Line>& lines, int gsm_listener, bool once, bool live) {
  std::optional<BoardGsm> gsm;
  bool keyboard = live;
  // The GSM modem's messages reach the caller whose phone they name; one line's caller gets
  // every message when no line names one.
  const auto phone_of = [&lines](const std::string& number) -> ModemModel* {
    ModemModel* unnamed = nullptr;
    for (Line& line : lines) {
      if (!line.now) continue;
      if (line.script->phone == number) return &line.now->model;
      if (line.script->phone.empty() && unnamed == nullptr) unnamed = &line.now->model;
    }
    return unnamed;
  };
  const auto end_connection = [&](Line& line) {
    LineConnection& c = *line.now;
    c.device.Drain();
    const bool last = std::count_if(lines.begin(), lines.end(),
                                    [](const Line& l) { return l.now != nullptr; }) == 1;
    if (last && gsm) {
      gsm->device.Drain();
      gsm->connection.Close();
    }
    if (line.caller) {
      WriteOut(line.caller->Screen() + "\r\n[ringvett-modemsim: the door has closed the port]\r\n");
      line.caller.reset();
    }
    if (!line.transcript.empty()) {
      const GsmModel none;
      WriteTranscript(line.transcript, c.model, gsm ? gsm->model : none);
    }
    ::close(c.fd);
    line.now.reset();
    line.served = true;
    if (last) gsm.reset();
  };
  for (;;) {
    for (Line& line : lines) {
      if (line.now) line.now->device.Catch();
    }
    if (gsm) gsm->device.Catch();
    for (Line& line : lines) {
      if (line.now) line.now->device.Catch();  // a message the GSM modem has sent moves a caller
    }
    for (Line& line : lines) {
      if (!line.now) continue;
      LineConnection& c = *line.now;
      if (line.script->network) {
        c.out += c.model.TakeOutput();
      } else {
        rv::telnet::AppendEscaped(c.out, c.model.TakeOutput());
        c.server.Update(c.device, c.out);
      }
      if (line.caller) WriteOut(line.caller->Screen());
      // The caller of a network connection has put the receiver down: the connection ends.
      if (!SendAll(c.fd, c.out) || (line.script->network && !c.model.Carrier())) {
        end_connection(line);
      }
    }
    if (gsm && gsm->connection.fd >= 0) {
      GsmConnection& m = gsm->connection;
      rv::telnet::AppendEscaped(m.out, gsm->model.TakeOutput());
      m.server.Update(gsm->device, m.out);
      // A GSM modem that has dropped the connection closes it, whatever it still had to say.
      if (!gsm->model.Gone().empty() || !SendAll(m.fd, m.out)) m.Close();
    }
    if (once && std::all_of(lines.begin(), lines.end(), [](const Line& l) { return l.served; })) {
      return;
    }
    // Until a model or a line next acts by itself, a second at most.
    int timeout = 1000;
    const auto until_next = [&timeout](const ModelDevice& d) {
      if (const auto next = d.NextEventUs()) {
        const int64_t wait = *next - d.Now();
        timeout =
            std::min(timeout, static_cast<int>(std::clamp<int64_t>((wait + 999) / 1000, 0, 1000)));
      }
    };
    for (const Line& line : lines) {
      if (line.now) until_next(line.now->device);
    }
    if (gsm) until_next(gsm->device);
    // Each line: its listener while it waits for a connection, else the connection.
    std::vector<pollfd> p;
    for (const Line& line : lines) {
      if (line.now) {
        p.push_back(
            {line.now->fd, static_cast<short>(POLLIN | (line.now->out.empty() ? 0 : POLLOUT)), 0});
      } else {
        p.push_back({once && line.served ? -1 : line.listener, POLLIN, 0});
      }
    }
    const size_t keys = p.size();
    // The person's keys only while their line is connected: until then they wait unread.
    p.push_back({keyboard && lines.front().caller ? STDIN_FILENO : -1, POLLIN, 0});
    // The GSM modem's port while a line's connection is under way.
    const int modem_fd = gsm ? gsm->connection.fd : -1;
    p.push_back({gsm ? gsm_listener : -1, POLLIN, 0});
    p.push_back({modem_fd,
                 static_cast<short>(POLLIN | (gsm && !gsm->connection.out.empty() ? POLLOUT : 0)),
                 0});
    if (::poll(p.data(), p.size(), timeout) < 0 && errno != EINTR) return;
    if (keyboard && p[keys].revents != 0) {
      char buf[64];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      Line& first = lines.front();
      if (n > 0 && first.caller) {
        first.now->device.Catch();
        first.caller->Keys(std::string_view(buf, static_cast<size_t>(n)));
      } else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        keyboard = false;  // the keyboard has gone: the line goes on without it
      }
    }
    if (p[keys + 1].revents != 0) {
      const int client = ::accept4(gsm_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0 && gsm->connection.fd >= 0) {
        // Another client while one has the modem: refused as ser2net refuses it.
        (void)!::send(client, kPortInUse, sizeof kPortInUse - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(client);
      } else if (client >= 0) {
        gsm->connection.fd = client;
        gsm->connection.server = ComPortServer();
        gsm->connection.server.Start(gsm->connection.out);
      }
    }
    if (modem_fd >= 0 && modem_fd == gsm->connection.fd &&
        (p[keys + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buf[4096];
      const ssize_t n = ::recv(modem_fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        gsm->device.Catch();
        gsm->connection.server.Receive(std::string_view(buf, static_cast<size_t>(n)), gsm->device,
                                       gsm->connection.out);
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        gsm->device.Drain();  // the door has closed the GSM modem's port
        gsm->connection.Close();
      }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      Line& line = lines[i];
      if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      if (!line.now) {
        const int client = ::accept4(line.listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int64_t start = NowUs();
        if (!gsm) {
          gsm.emplace(lines.front().script->gsm, start);
          gsm->model.DeliverBy(phone_of);
        }
        line.now = std::make_unique<LineConnection>(client, *line.script, start);
        if (live && i == 0) line.caller.emplace(line.now->model);
        continue;
      }
      LineConnection& c = *line.now;
      char buf[4096];
      const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (n <= 0) {
        end_connection(line);
        continue;
      }
      c.device.Catch();
      if (line.script->network) {
        // No wire to cross at a modem's speed: the bytes are the caller's at once.
        for (ssize_t k = 0; k < n; ++k) c.model.Receive(static_cast<uint8_t>(buf[k]));
      } else {
        c.server.Receive(std::string_view(buf, static_cast<size_t>(n)), c.device, c.out);
      }
    }
  }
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
  std::string transcript;
  std::vector<std::string> script_names;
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
    } else if (!a.empty() && a[0] != '-') {
      script_names.push_back(a);
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if ((script_names.empty() && !live) || (check && script_names.size() != 1)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A rehearsal without a script: the callback rings.
  if (script_names.empty()) script_names.emplace_back();
  std::vector<ScriptFile> scripts(script_names.size());
  for (size_t i = 0; i < scripts.size(); ++i) {
    const std::string& name = script_names[i];
    std::ostringstream text;
    if (name.empty()) {
      for (int k = 0; k < 9; ++k) text << "dial connect 3\n";
    } else {
      std::ifstream in(name, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "ringvett-modemsim: %s: %s\n", name.c_str(), std::strerror(errno));
        return 2;
      }
      text << in.rdbuf();
    }
    std::string error;
    if (!rv::modemsim::ParseScript(text.str(), scripts[i], error)) {
      std::fprintf(stderr, "ringvett-modemsim: %s: %s\n", name.c_str(), error.c_str());
      return 2;
    }
  }
  if (check) {
    std::fputs(rv::modemsim::DescribeScript(scripts.front()).c_str(), stdout);
    return 0;
  }

  ::signal(SIGPIPE, SIG_IGN);
  // One line for each script, on consecutive ports from --port (each its own with 0); the
  // transcript of each after its connections, FILE.1, FILE.2 ... when there are several.
  std::vector<Line> lines(scripts.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const int at = port == 0 ? 0 : port + static_cast<int>(i);
    lines[i].script = &scripts[i];
    lines[i].listener = Listen(at);
    if (lines[i].listener < 0) {
      std::fprintf(stderr, "ringvett-modemsim: 127.0.0.1:%d: %s\n", at, std::strerror(errno));
      return 1;
    }
    if (!transcript.empty()) {
      lines[i].transcript =
          lines.size() == 1 ? transcript : transcript + "." + std::to_string(i + 1);
    }
  }
  int gsm_listener = -1;
  if (gsm_port >= 0) {
    gsm_listener = Listen(gsm_port);
    if (gsm_listener < 0) {
      std::fprintf(stderr, "ringvett-modemsim: 127.0.0.1:%d: %s\n", gsm_port, std::strerror(errno));
      return 1;
    }
  }
  // Ports that were picked are told; ports that were given are known, and a line printed into
  // the terminal where the door then draws its screen would only be in the way.
  if (port == 0 || gsm_port == 0) {
    for (const Line& line : lines) std::printf("%d\n", BoundPort(line.listener));
    if (gsm_listener >= 0) std::printf("%d\n", BoundPort(gsm_listener));
  }
  if (live) {
    std::printf(
        "You are the caller: give the door DEVICE rfc2217://127.0.0.1:%d. Ctrl-] hangs "
        "up, Ctrl-C ends the simulator.\n",
        BoundPort(lines.front().listener));
  }
  std::fflush(stdout);
  if (live) RawKeyboard();
  Serve(lines, gsm_listener, once, live);
  return 0;
}
