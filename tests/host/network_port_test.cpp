// The RFC 2217 backend against servers of our own making: silent, hostile, vanishing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "door/door.h"
#include "host/host.h"
#include "host/host_test_util.h"
#include "host/ports.h"
#include "host/rfc2217_client.h"
#include "host/telnet.h"
#include "host/terminal_host.h"
#include "validate/callback.h"

namespace rv {
namespace {

using namespace telnet;
using testing::WaitUntil;

class LoopbackServer {
 public:
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = std::to_string(ntohs(a.sin_port));
  }
  ~LoopbackServer() {
    Close();
    ::close(listener_);
  }
  const std::string& Port() const { return port_; }
  bool Accept() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return false;
    client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
  }
  void Send(const std::string& s) {
    ASSERT_EQ(::send(client_, s.data(), s.size(), 0), ssize_t(s.size()));
  }
  // What the client sent within `ms`.
  std::string Received(int ms) {
    std::string got;
    pollfd p{client_, POLLIN, 0};
    while (::poll(&p, 1, ms) == 1) {
      char buf[4096];
      const ssize_t n = ::recv(client_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      ms = 50;
    }
    return got;
  }
  // Reads and drops what the client sent, without waiting.
  void Discard() {
    char buf[4096];
    while (::recv(client_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
  }
  int Fd() const { return client_; }
  void Close() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }

 private:
  int listener_ = -1, client_ = -1;
  std::string port_;
};

std::vector<Event> Events(const std::string& bytes) {
  Parser p;
  std::vector<Event> out;
  p.Feed(bytes, out);
  return out;
}

bool HasCommand(const std::string& bytes, uint8_t command) {
  for (const Event& e : Events(bytes)) {
    if (e.kind == Event::Kind::kSubnegotiation && !e.bytes.empty() &&
        static_cast<uint8_t>(e.bytes[0]) == command) {
      return true;
    }
  }
  return false;
}

std::string Modemstate(uint8_t bits) {
  std::string s;
  AppendSubnegotiation(s, kOptComPort, 107, std::string(1, static_cast<char>(bits)));
  return s;
}

std::string Agree() {
  return std::string{char(kIAC), char(kDO), char(kOptComPort)};
}
// Agreement and an answer to the speed query (0: the server does not know the speed).
std::string Ready(uint32_t baud = 0) {
  std::string s = Agree();
  AppendSubnegotiation(s, kOptComPort, 101, BigEndian32(baud));
  return s;
}

TEST(NetworkPort, ASilentServerIsReadyAfterTheNegotiationWaitAndGetsNoDtr) {
  LoopbackServer server;
  auto port = MakeNetworkPort("127.0.0.1", server.Port());
  const int64_t start = HostMonotonicUs();
  ASSERT_TRUE(port->Initialise()) << port->Error();
  // The connection is up and nothing came: the port opens once the wait for the server's
  // agreement is over, not before, and not much later.
  const int64_t took = HostMonotonicUs() - start;
  EXPECT_GE(took, ComPortClient::kNegotiationWaitUs);
  EXPECT_LT(took, ComPortClient::kNegotiationWaitUs + 300000);
  ASSERT_TRUE(server.Accept());
  port->SetSpeed(0xA3, 0);
  port->PurgeInput();
  port->Status();
  const std::string sent = server.Received(200);
  EXPECT_EQ(sent.substr(0, 3), (std::string{char(kIAC), char(kWILL), char(kOptComPort)}));
  EXPECT_TRUE(HasCommand(sent, cpo::kSetModemStateMask));
  EXPECT_TRUE(HasCommand(sent, cpo::kSetBaudRate));
  EXPECT_FALSE(HasCommand(sent, cpo::kSetControl));
  EXPECT_TRUE(port->Status().Carrier);  // the server has not said otherwise
}

TEST(NetworkPort, SendsEachCharacterWithoutWaitingForAnAcknowledgement) {
  LoopbackServer server;
  auto port = MakeNetworkPort("127.0.0.1", server.Port());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  int nodelay = 0;
  socklen_t len = sizeof nodelay;
  ASSERT_EQ(::getsockopt(port->PollFd(), IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
  EXPECT_NE(nodelay, 0);
  EXPECT_EQ(::fcntl(port->PollFd(), F_GETFD), FD_CLOEXEC);  // the F2 shell does not get the socket
}

// Nothing announces the server's acknowledgement: once it has come, a wait must end at once so
// that a door waiting for its output to leave looks again, and after that sleep for news only.
TEST(NetworkPort, AWaitEndsOnceTheServerHasAcknowledgedAndThenSleeps) {
  LoopbackServer server;
  auto port = MakeNetworkPort("127.0.0.1", server.Port());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  ASSERT_TRUE(server.Accept());
  server.Send(Ready());
  ASSERT_TRUE(WaitUntil(
      [&] {
        port->Service();
        return port->NextCheckUs(HostMonotonicUs()) == kNoDeadline;
      },
      3000));
  ASSERT_TRUE(port->TransmitNoWait('x'));
  port->Service();  // sends it
  ::usleep(50000);  // loopback: acknowledged long before
  const int64_t now = HostMonotonicUs();
  EXPECT_LE(port->NextCheckUs(now), now);
  EXPECT_EQ(port->NextCheckUs(now), kNoDeadline);
  EXPECT_TRUE(port->Status().OutputEmpty);
}

TEST(NetworkPort, CarrierAndDataFollowTheServer) {
  LoopbackServer server;
  auto port = MakeNetworkPort("127.0.0.1", server.Port());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  ASSERT_TRUE(server.Accept());
  server.Send(Ready() + Modemstate(0xb0) + "CONNECT\xff\xff\r");
  std::string got;
  ASSERT_TRUE(WaitUntil(
      [&] {
        while (port->PeekInput()) got.push_back(static_cast<char>(port->ReceiveChar()));
        return got.size() >= 9;
      },
      2000));
  EXPECT_EQ(got, "CONNECT\xff\r");
  EXPECT_TRUE(port->Status().Carrier);
  server.Send(Modemstate(0x38));
  EXPECT_TRUE(WaitUntil([&] { return !port->Status().Carrier; }, 2000));
  for (char c : std::string("A\xff"
                            "B"))
    port->TransmitNoWait(static_cast<uint8_t>(c));
  port->SetDtr(false);
  const std::string sent = server.Received(200);
  std::string data;
  for (const Event& e : Events(sent)) {
    if (e.kind == Event::Kind::kData) data += e.bytes;
  }
  EXPECT_EQ(data,
            "A\xff"
            "B");
  EXPECT_TRUE(HasCommand(sent, cpo::kSetControl));
}

// A text is handed over a character at a time and leaves in pieces; what is left goes out
// when the door next waits or pauses, since the host clock services the port then.
TEST(NetworkPort, AHandedOverTextLeavesByTheNextPause) {
  LoopbackServer server;
  auto port = MakeNetworkPort("127.0.0.1", server.Port());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  ASSERT_TRUE(server.Accept());
  server.Send(Ready());
  ASSERT_TRUE(WaitUntil([&] { return !port->PeekInput() && port->Status().OutputEmpty; }, 500));
  server.Discard();
  auto terminal = MakePlainTerminal(false);
  auto clock = MakeHostClock(*port, *terminal);
  std::string text;
  for (int i = 0; i < 1500; ++i) text.push_back(static_cast<char>('a' + i % 26));
  for (const char c : text) ASSERT_TRUE(port->TransmitNoWait(static_cast<uint8_t>(c)));
  clock->SleepUntil(clock->MonotonicUs() + 50000);
  std::string data;
  for (const Event& e : Events(server.Received(100))) {
    if (e.kind == Event::Kind::kData) data += e.bytes;
  }
  EXPECT_EQ(data, text);
}

// Input that a status call has already taken into the port's queue ends the next wait that
// reads input at once: the socket will not announce it again.
TEST(NetworkPort, InputAlreadyTakenInEndsTheNextWaitForInputAtOnce) {
  LoopbackServer server;
  auto port = MakeNetworkPort("127.0.0.1", server.Port());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  ASSERT_TRUE(server.Accept());
  server.Send(Ready());
  // Settled: nothing of the protocol's own (an acknowledgement, a timer) would end a wait.
  ASSERT_TRUE(WaitUntil(
      [&] {
        port->Service();
        return port->NextCheckUs(HostMonotonicUs()) == kNoDeadline;
      },
      3000));
  auto terminal = MakePlainTerminal(false);
  auto clock = MakeHostClock(*port, *terminal);
  server.Send("BUSY\r\n");
  ASSERT_TRUE(WaitUntil(
      [&] {
        port->Status();  // takes in what has arrived
        char byte;
        return ::recv(port->PollFd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && port->PeekInput();
      },
      2000));
  const int64_t start = clock->MonotonicUs();
  ASSERT_EQ(port->NextCheckUs(start), kNoDeadline);
  clock->WaitForActivity(start + 3000000, kWakeForInput);
  EXPECT_LT(clock->MonotonicUs() - start, 100000);
}

// The door's race made to happen every time: the modem's answer arrives right after the door
// looked for input, and the carrier check that follows takes it in.
class AnswerAfterThePeek : public SerialPort {
 public:
  explicit AnswerAfterThePeek(SerialPort& real) : real_(real) {}
  bool PeekInput() override {
    if (!missed_ && real_.PeekInput()) {
      missed_ = true;
      return false;
    }
    return real_.PeekInput();
  }
  bool Initialise() override { return real_.Initialise(); }
  std::string Error() const override { return real_.Error(); }
  void Deinitialise() override { real_.Deinitialise(); }
  void SetSpeed(uint8_t code, unsigned baud) override { real_.SetSpeed(code, baud); }
  PortStatus Status() override { return real_.Status(); }
  void SetDtr(bool raised) override { real_.SetDtr(raised); }
  void PurgeInput() override { real_.PurgeInput(); }
  bool TransmitNoWait(uint8_t c) override { return real_.TransmitNoWait(c); }
  uint8_t ReceiveChar() override { return real_.ReceiveChar(); }
  int PollFd() const override { return real_.PollFd(); }
  bool OutputPending() const override { return real_.OutputPending(); }
  int64_t NextCheckUs(int64_t now_us) override { return real_.NextCheckUs(now_us); }
  void Service() override { real_.Service(); }

 private:
  SerialPort& real_;
  bool missed_ = false;
};

// A VOICE answer that the carrier check took in is still read at once and locked out, long
// before MODEMTIMEOUT would have ended the wait as an unanswered call.
TEST(NetworkPort, AVoiceAnswerTakenInByTheCarrierCheckIsLockedOut) {
  LoopbackServer server;
  auto network = MakeNetworkPort("127.0.0.1", server.Port());
  AnswerAfterThePeek port(*network);
  auto terminal = MakePlainTerminal(false);
  auto clock = MakeHostClock(port, *terminal);
  auto files = MakeHostFiles();
  Door door(Platform{port, *terminal, *clock, *files, {}});
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("rv_voice_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Settings& s = door.settings;
  s.DialPrefix = "ATDT";
  s.MaxAttempts = 1;
  s.ModemTimeout = 3;
  s.BadNumberGiven = true;
  s.BadNumberPath = (dir / "bad.txt").string();
  door.exit_info.SetWord(ExitInfo::kBaudRate, 2400);
  door.validation.ChosenNumber = "555-1234";
  door.validation.DialNumber = "5551234";
  ASSERT_TRUE(port.Initialise()) << port.Error();
  door.driver.PortOpen = true;
  ASSERT_TRUE(server.Accept());
  server.Send(Ready() + Modemstate(0x30));  // no carrier
  std::thread modem([&server] {
    std::string heard;
    for (int i = 0; i < 100 && heard.find("ATDT5551234") == std::string::npos; ++i) {
      for (const Event& e : Events(server.Received(100))) {
        if (e.kind == Event::Kind::kData) heard += e.bytes;
      }
    }
    ::usleep(50000);
    server.Send("\r\nVOICE\r\n");
  });
  std::optional<Ending> end;
  int64_t dialled_us = 0, ended_us = 0;
  try {
    dialled_us = clock->MonotonicUs();
    end = DialBack(door);
    ended_us = clock->MonotonicUs();
  } catch (const Ending& raised) {
    end = raised;
  }
  modem.join();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->Kind, EndingKind::kVoice);
  // DropDtr's two seconds, then the answer: not the wait's three.
  EXPECT_LT(ended_us - dialled_us, 3'000'000);
  std::ifstream bad(s.BadNumberPath);
  std::stringstream text;
  text << bad.rdbuf();
  EXPECT_EQ(text.str(), "555-1234\r\n");
  std::filesystem::remove_all(dir);
}

TEST(NetworkPort, OutputEmptyWaitsForTheLineTime) {
  LoopbackServer server;
  auto port = MakeNetworkPort("127.0.0.1", server.Port());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  ASSERT_TRUE(server.Accept());
  server.Send(Ready());
  // Before any speed is known there is no line time: empty once the socket has it all.
  port->TransmitNoWait('x');
  EXPECT_TRUE(WaitUntil([&] { return port->Status().OutputEmpty; }, 1000));

  port->SetSpeed(0x43, 0);  // 300 bit/s, 8N1: 30 characters are one second on the wire
  const int64_t start = HostMonotonicUs();
  for (int i = 0; i < 30; ++i) port->TransmitNoWait('.');
  ASSERT_TRUE(WaitUntil([&] { return port->Status().OutputEmpty; }, 3000));
  const int64_t took = HostMonotonicUs() - start;
  EXPECT_GE(took, 950000);
  EXPECT_LT(took, 1500000);

  // The speed the server reports counts as well (1200 bit/s: 12 characters are 100 ms).
  auto fresh = MakeNetworkPort("127.0.0.1", server.Port());
  server.Close();
  ASSERT_TRUE(fresh->Initialise());
  ASSERT_TRUE(server.Accept());
  server.Send(Ready(1200));
  ASSERT_TRUE(WaitUntil([&] { return !fresh->PeekInput() && fresh->Status().OutputEmpty; }, 500));
  const int64_t again = HostMonotonicUs();
  for (int i = 0; i < 12; ++i) fresh->TransmitNoWait('.');
  EXPECT_FALSE(fresh->Status().OutputEmpty);
  ASSERT_TRUE(WaitUntil([&] { return fresh->Status().OutputEmpty; }, 2000));
  EXPECT_GE(HostMonotonicUs() - again, 95000);
}

// A far end that does not pace its line answers a prompt at once, while the door still counts
// the prompt's line time before it purges and reads: that answer must survive the purge, the
// bytes from before the prompt must not.
TEST(NetworkPort, PurgeKeepsAnAnswerThatCameAfterTheServerHadTheText) {
  LoopbackServer server;
  auto port = MakeNetworkPort("127.0.0.1", server.Port());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  ASSERT_TRUE(server.Accept());
  server.Send(Ready(2400) + "early");
  ASSERT_TRUE(WaitUntil([&] { return port->PeekInput(); }, 2000));
  server.Received(100);  // the start-up commands

  for (const char c : std::string("Select: ")) port->TransmitNoWait(static_cast<uint8_t>(c));
  std::string text;
  ASSERT_TRUE(WaitUntil(
      [&] {
        port->Status();
        text += server.Received(0);
        return text.find("Select: ") != std::string::npos;
      },
      2000));
  server.Send("a\r");
  ASSERT_TRUE(WaitUntil([&] { return port->Status().OutputEmpty; }, 2000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  port->PurgeInput();
  std::string got;
  while (port->PeekInput()) got.push_back(static_cast<char>(port->ReceiveChar()));
  EXPECT_EQ(got, "a\r");

  // With no text since, a purge throws away all that came.
  server.Send("late");
  ASSERT_TRUE(WaitUntil([&] { return port->PeekInput(); }, 2000));
  port->PurgeInput();
  EXPECT_FALSE(port->PeekInput());
}

// Closing a socket that holds unread bytes resets the connection, and a reset can cost the
// server what it has not read yet: the door's last words to the caller.
TEST(NetworkPort, CloseEndsTheConnectionWithoutAReset) {
  LoopbackServer server;
  auto port = MakeNetworkPort("127.0.0.1", server.Port());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  ASSERT_TRUE(server.Accept());
  server.Send(Ready() + Modemstate(0x80));
  ASSERT_TRUE(WaitUntil([&] { return port->Status().OutputEmpty; }, 2000));
  server.Received(100);
  server.Send("typed after the last prompt");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // with the door, unread
  for (const char c : std::string("bye")) port->TransmitNoWait(static_cast<uint8_t>(c));
  port->Deinitialise();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = ::recv(server.Fd(), buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, n);
  EXPECT_EQ(n, 0) << "not an orderly end: " << std::strerror(errno);
  EXPECT_NE(got.find("bye"), std::string::npos);
}

// The door counts a wait for the output as a dead line once the count of queued bytes stops
// changing for a minute: while the far end's line still sends what the server took, the count
// must go on falling with it, however long that text takes at the line speed.
TEST(NetworkPort, QueuedBytesFallWithTheLineTime) {
  LoopbackServer server;
  auto port = MakeNetworkPort("127.0.0.1", server.Port());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  ASSERT_TRUE(server.Accept());
  server.Send(Ready());
  port->SetSpeed(0x43, 0);  // 300 bit/s: 30 characters a second
  for (int i = 0; i < 30; ++i) port->TransmitNoWait('.');
  std::vector<size_t> seen;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const PortStatus s = port->Status();
        if (seen.empty() || seen.back() != s.OutputQueued) seen.push_back(s.OutputQueued);
        return s.OutputEmpty;
      },
      3000));
  EXPECT_EQ(seen.back(), 0u);
  EXPECT_GE(seen.size(), 10u) << "the count stood still while the line was sending";
  // From the moment the server has it all, the count only falls.
  const size_t top = static_cast<size_t>(std::max_element(seen.begin(), seen.end()) - seen.begin());
  for (size_t i = top + 1; i < seen.size(); ++i) EXPECT_LT(seen[i], seen[i - 1]) << i;
}

// A server that vanishes mid-call is a lost carrier, never a dead process, whether the door
// next writes (into the closed connection: SIGPIPE would kill the test if it were raised) or
// reads. A read that finds the line gone also ends the next wait at once, once: the socket has
// left the poll set, and nothing else would wake a door that has not looked at the carrier
// since its last check.
TEST(NetworkPort, VanishedServerIsCarrierLostNotADeadProcess) {
  for (const bool writes : {true, false}) {
    SCOPED_TRACE(writes ? "the door writes" : "the door reads");
    LoopbackServer server;
    auto port = MakeNetworkPort("127.0.0.1", server.Port());
    ASSERT_TRUE(port->Initialise()) << port->Error();
    ASSERT_TRUE(server.Accept());
    server.Send(Ready() + Modemstate(0x80));
    ASSERT_TRUE(WaitUntil([&] { return port->Status().Carrier; }, 1000));
    server.Close();
    if (writes) {
      for (int i = 0; i < 20000; ++i) ASSERT_TRUE(port->TransmitNoWait('x'));
      port->SetDtr(false);
    } else {
      ASSERT_TRUE(WaitUntil([&] { return !port->PeekInput() && port->PollFd() == -1; }, 1000));
      const int64_t now = HostMonotonicUs();
      EXPECT_LE(port->NextCheckUs(now), now);
      EXPECT_EQ(port->NextCheckUs(now), kNoDeadline);
    }
    EXPECT_FALSE(port->Status().Carrier);
    EXPECT_TRUE(port->Status().OutputEmpty);
    EXPECT_EQ(port->PollFd(), -1);
  }
}

// The GSM modem's port holds what its queue cannot take in the socket: every byte of a
// megabyte line arrives, and the answer after it, however fast the server sends; the server's
// close is noticed once all it sent has been read, and said.
TEST(NetworkPort, TheGsmModemsPortLosesNoByteAndSaysWhyTheLineWent) {
  LoopbackServer server;
  auto port = MakeNetworkPort("127.0.0.1", server.Port(), Overrun::kHold);
  ASSERT_TRUE(port->Initialise()) << port->Error();
  ASSERT_TRUE(server.Accept());
  server.Send(Ready());
  ASSERT_TRUE(WaitUntil([&] { return !port->PeekInput() && port->Status().OutputEmpty; }, 500));
  const std::string answer = "\r\n" + std::string(1 << 20, 'x') + "\r\n+CMGS: 9\r\n\r\nOK\r\n";
  std::thread sender([&] {
    ::fcntl(server.Fd(), F_SETFL, 0);  // blocks while the door reads
    ::send(server.Fd(), answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(server.Fd(), SHUT_WR);  // a close with the door's bytes unread would reset
  });
  auto terminal = MakePlainTerminal(false);
  testing::NoPort line;
  auto clock = MakeHostClock(line, *terminal, port.get());
  std::string got;
  const int64_t until = HostMonotonicUs() + 10'000'000;
  while (port->GoneReason().empty() && HostMonotonicUs() < until) {
    while (port->PeekInput()) got.push_back(static_cast<char>(port->ReceiveChar()));
    clock->WaitForActivity(until, kWakeOnSmsInput);
  }
  sender.join();
  EXPECT_EQ(got.size(), answer.size());
  EXPECT_TRUE(got == answer);
  EXPECT_EQ(port->GoneReason(),
            "127.0.0.1:" + server.Port() + ": the server closed the connection");
}

TEST(NetworkPort, HostileServerIsSurvived) {
  LoopbackServer server;
  auto port = MakeNetworkPort("127.0.0.1", server.Port());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  ASSERT_TRUE(server.Accept());
  std::mt19937 rng(7);
  std::string junk(1 << 20, '\0');
  for (char& c : junk) c = static_cast<char>(rng() % 3 ? 0xf0 + rng() % 16 : rng() % 256);
  // Sent in pieces while the port is serviced, so neither side's buffer stalls the other.
  for (size_t at = 0; at < junk.size(); at += 8192) {
    server.Send(junk.substr(at, 8192));
    port->Status();
    while (port->PeekInput()) port->ReceiveChar();
    server.Discard();
  }
  server.Send(std::string{char(kIAC), char(kSE)} + Ready() + Modemstate(0) + "ok");
  EXPECT_TRUE(WaitUntil([&] { return !port->Status().Carrier; }, 2000));
  port->PurgeInput();
  EXPECT_TRUE(port->TransmitNoWait('x'));
}

// A server that will not give us the port: with ser2net's words it is in use by another client
// (worth a later try), closed without them it is refused.
TEST(NetworkPort, AServerThatSaysThePortIsInUseIsToldFromOneThatRefuses) {
  for (const std::string words : {"Port already in use\r\n", ""}) {
    SCOPED_TRACE(words);
    LoopbackServer server;
    std::thread refuse([&] {
      if (!server.Accept()) return;
      server.Send(Agree() + std::string{char(kIAC), char(kWILL), char(kOptSuppressGoAhead)} +
                  words);
      server.Close();
    });
    auto port = MakeNetworkPort("127.0.0.1", server.Port());
    EXPECT_FALSE(port->Initialise());
    refuse.join();
    EXPECT_EQ(port->Error(), "127.0.0.1:" + server.Port() + ": the server closed the connection" +
                                 (words.empty() ? "" : ": Port already in use"));
    EXPECT_EQ(port->InUse(), !words.empty());
  }
}

TEST(NetworkPort, UnreachableServerGivesTheSystemsReason) {
  auto port = MakeNetworkPort("127.0.0.1", std::to_string(testing::FreeTcpPort()));
  EXPECT_FALSE(port->Initialise());
  EXPECT_NE(port->Error().find("Connection refused"), std::string::npos) << port->Error();
  EXPECT_FALSE(port->InUse());
  auto unknown = MakeNetworkPort("no-such-host.invalid", "2217");
  EXPECT_FALSE(unknown->Initialise());
  EXPECT_NE(unknown->Error().find("no-such-host.invalid:2217: "), std::string::npos);
}

}  // namespace
}  // namespace rv
