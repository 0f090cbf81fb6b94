// The termios backend against a pseudo-terminal: data, line settings, exclusive use and the
// end of the line. A pty has no modem lines, so DTR and carrier are tested elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "door/settings.h"
#include "host/host.h"
#include "host/host_test_util.h"
#include "host/ports.h"
#include "host/terminal_host.h"

namespace rv {
namespace {

using testing::WaitUntil;

class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ::grantpt(master_);
    ::unlockpt(master_);
    path_ = ::ptsname(master_);
    // A handle on the slave of our own keeps the line's settings readable after the port has
    // closed, as a board holding the line would.
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    CloseMaster();
  }
  const std::string& Path() const { return path_; }
  int Slave() const { return slave_; }
  int Master() const { return master_; }
  termios Settings() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }
  void Write(const std::string& s) {
    ASSERT_EQ(::write(master_, s.data(), s.size()), ssize_t(s.size()));
  }
  // Everything that arrives at the far end within `ms`.
  std::string Read(size_t want, int ms = 2000) {
    std::string got;
    WaitUntil(
        [&] {
          char buf[4096];
          ssize_t n;
          while ((n = ::read(master_, buf, sizeof buf)) > 0)
            got.append(buf, static_cast<size_t>(n));
          return got.size() >= want;
        },
        ms);
    return got;
  }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

class LockDir {
 public:
  LockDir() {
    char tmpl[] = "/tmp/rv-lock-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~LockDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::string LockFor(const std::string& device) const {
    return path_ + "/LCK.." + device.substr(device.rfind('/') + 1);
  }

 private:
  std::string path_;
};

std::string Contents(const std::string& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& file, const std::string& text) {
  std::ofstream(file) << text;
}

std::string Drain(SerialPort& port, size_t want) {
  std::string got;
  WaitUntil(
      [&] {
        while (port.PeekInput()) got.push_back(static_cast<char>(port.ReceiveChar()));
        return got.size() >= want;
      },
      2000);
  return got;
}

TEST(DevicePort, OpensRawAtTheLineSpeedAndRestoresAtClose) {
  Pty pty;
  LockDir locks;
  termios before = pty.Settings();
  before.c_lflag |= ICANON | ECHO;
  before.c_iflag |= IXON | IXOFF;
  before.c_cflag |= HUPCL;
  before.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  ::cfsetspeed(&before, B1200);
  ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &before), 0);

  auto port = MakeDevicePort(pty.Path(), locks.Path());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  EXPECT_EQ(::fcntl(port->PollFd(), F_GETFD), FD_CLOEXEC);  // the F2 shell does not get the line
  termios t = pty.Settings();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);  // every byte is data
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t{CS8});
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | HUPCL), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
  EXPECT_EQ(::cfgetospeed(&t), speed_t{B1200});  // no speed is set before the door asks

  port->Deinitialise();
  t = pty.Settings();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), tcflag_t{ICANON | ECHO});
  EXPECT_EQ(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);  // restored, but never set to hang up at the last close
  EXPECT_EQ(::cfgetospeed(&t), speed_t{B1200});
}

// Two stop signals, and then the hurried ending is held up (a file system that hangs, say):
// a few seconds on, the process gives the line back itself (its settings, its lock file) and
// exits with the stop signal's errorlevel, 9.
TEST(DevicePort, AHurriedEndingThatIsHeldUpGivesTheLineBackItself) {
  Pty pty;
  LockDir locks;
  termios before = pty.Settings();
  before.c_lflag |= ICANON | ECHO;
  before.c_cflag |= HUPCL;
  ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &before), 0);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    auto port = MakeDevicePort(pty.Path(), locks.Path());
    if (!port->Initialise()) ::_exit(100);
    InstallStopSignals();
    ::raise(SIGTERM);
    ::raise(SIGTERM);
    for (;;) ::pause();  // the ending, held up
  }
  int status = 0;
  WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 15000);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status)) ::kill(child, SIGKILL);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 9);
  EXPECT_GE(took, 4.0);
  EXPECT_LT(took, 8.0);
  EXPECT_EQ(::access(locks.LockFor(pty.Path()).c_str(), F_OK), -1);
  const termios after = pty.Settings();
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), tcflag_t{ICANON | ECHO});
  EXPECT_EQ(after.c_cflag, before.c_cflag & ~static_cast<tcflag_t>(HUPCL));
}

TEST(DevicePort, CarriesEveryByteBothWays) {
  Pty pty;
  LockDir locks;
  auto port = MakeDevicePort(pty.Path(), locks.Path());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (char c : all) ASSERT_TRUE(port->TransmitNoWait(static_cast<uint8_t>(c)));
  EXPECT_EQ(pty.Read(256), all);
  pty.Write(all);
  EXPECT_EQ(Drain(*port, 256), all);
  const PortStatus s = port->Status();
  EXPECT_TRUE(s.Carrier);  // no modem lines to ask: a live line is on line
  EXPECT_TRUE(s.OutputEmpty);

  pty.Write("typed ahead");
  ASSERT_TRUE(WaitUntil([&] { return port->PeekInput(); }, 2000));
  port->PurgeInput();
  EXPECT_FALSE(port->PeekInput());
}

// A pty keeps CS8 and clears PARENB whatever it is told, so word length and parity are
// checked through RFC 2217; the speed, the stop bits and the parity's sense reach it.
TEST(DevicePort, SetsTheLineOfTheSpeedCode) {
  Pty pty;
  LockDir locks;
  auto port = MakeDevicePort(pty.Path(), locks.Path());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  struct Case {
    uint8_t code;
    speed_t speed;
    bool odd, two_stop;
  };
  const Case cases[] = {
      {0xA3, B2400, false, false}, {0x03, B19200, false, false}, {0x43, B300, false, false},
      {0xE3, B9600, false, false}, {0xAE, B2400, true, true},    {0x9A, B1200, false, false},
      {0x27, B38400, false, true},
  };
  for (const Case& c : cases) {
    port->SetSpeed(c.code, 0);
    const termios t = pty.Settings();
    EXPECT_EQ(::cfgetospeed(&t), c.speed) << std::hex << int{c.code};
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd) << std::hex << int{c.code};
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop) << std::hex << int{c.code};
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  }
}

TEST(DevicePort, FullOutputIsRefusedAndNothingAcceptedIsLost) {
  Pty pty;
  LockDir locks;
  auto port = MakeDevicePort(pty.Path(), locks.Path());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  std::string accepted;
  for (int i = 0; i < (1 << 22); ++i) {
    const char c = static_cast<char>('a' + i % 26);
    if (!port->TransmitNoWait(static_cast<uint8_t>(c))) break;
    accepted.push_back(c);
  }
  ASSERT_LT(accepted.size(), size_t{1} << 22) << "the line never filled";
  EXPECT_TRUE(port->OutputPending());
  EXPECT_FALSE(port->Status().OutputEmpty);
  std::string got;
  ASSERT_TRUE(WaitUntil(
      [&] {
        got += pty.Read(0, 0);
        port->Status();  // pushes out what waits in the backend
        return got.size() >= accepted.size();
      },
      5000));
  EXPECT_EQ(got, accepted);
  EXPECT_TRUE(port->Status().OutputEmpty);
  EXPECT_TRUE(port->TransmitNoWait('z'));
}

TEST(DevicePort, LineGoneReadsAsCarrierLost) {
  Pty pty;
  LockDir locks;
  auto port = MakeDevicePort(pty.Path(), locks.Path());
  ASSERT_TRUE(port->Initialise()) << port->Error();
  EXPECT_GE(port->PollFd(), 0);
  pty.CloseMaster();
  EXPECT_FALSE(port->PeekInput());
  EXPECT_FALSE(port->Status().Carrier);
  EXPECT_TRUE(port->Status().OutputEmpty);  // nothing can leave any more: no wait for it
  EXPECT_TRUE(port->TransmitNoWait('x'));   // accepted and lost, never refused for ever
  EXPECT_EQ(port->PollFd(), -1);            // a hung-up line would wake poll() at once
}

TEST(DevicePort, SecondOpenerOfTheLineIsRefused) {
  Pty pty;
  LockDir locks;
  auto first = MakeDevicePort(pty.Path(), locks.Path());
  ASSERT_TRUE(first->Initialise()) << first->Error();
  char pid[16];
  std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
  EXPECT_EQ(Contents(locks.LockFor(pty.Path())), pid);

  // Another node: the lock file names a live process that is not our ancestor.
  auto second = MakeDevicePort(pty.Path(), locks.Path());
  EXPECT_FALSE(second->Initialise());
  EXPECT_NE(second->Error().find("busy"), std::string::npos) << second->Error();
  EXPECT_TRUE(second->InUse());  // another's for now: worth a later try
  // Without the lock file the open line is still exclusive (flock).
  auto unlocked = MakeDevicePort(pty.Path(), "");
  EXPECT_FALSE(unlocked->Initialise());
  EXPECT_NE(unlocked->Error().find(pty.Path()), std::string::npos) << unlocked->Error();
  EXPECT_TRUE(unlocked->InUse());

  first->Deinitialise();
  EXPECT_EQ(::access(locks.LockFor(pty.Path()).c_str(), F_OK), -1);  // our lock is gone
  EXPECT_TRUE(second->Initialise()) << second->Error();
}

TEST(DevicePort, LockFilesOfOthers) {
  Pty pty;
  LockDir locks;
  const std::string lock = locks.LockFor(pty.Path());
  char text[16];

  // A live unrelated process: refused.
  const pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(child));
  WriteFile(lock, text);
  auto port = MakeDevicePort(pty.Path(), locks.Path());
  EXPECT_FALSE(port->Initialise());
  EXPECT_NE(port->Error().find(std::to_string(child)), std::string::npos) << port->Error();
  EXPECT_TRUE(port->InUse());

  // The same process once dead: the lock is stale and taken over.
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(port->Initialise()) << port->Error();
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  EXPECT_EQ(Contents(lock), text);
  port->Deinitialise();

  // Our parent's lock (the getty or board that started us on the line): no conflict, and it
  // is still theirs after we close.
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getppid()));
  WriteFile(lock, text);
  ASSERT_TRUE(port->Initialise()) << port->Error();
  port->Deinitialise();
  EXPECT_EQ(Contents(lock), text);
}

TEST(DevicePort, MissingDeviceGivesTheSystemsReason) {
  LockDir locks;
  auto port = MakeDevicePort("/dev/rv-no-such-line", locks.Path());
  EXPECT_FALSE(port->Initialise());
  EXPECT_EQ(port->Error(), "/dev/rv-no-such-line: No such file or directory");
  EXPECT_FALSE(port->InUse());
  EXPECT_EQ(::access(locks.LockFor("/dev/rv-no-such-line").c_str(), F_OK), -1);
}

TEST(InheritedPort, StreamIsUsedAsItIsAndLeftOpen) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  auto port = MakeInheritedPort(sv[0]);
  ASSERT_TRUE(port->Initialise()) << port->Error();
  for (char c : std::string("out\xff")) port->TransmitNoWait(static_cast<uint8_t>(c));
  char buf[8];
  ASSERT_EQ(::read(sv[1], buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "out\xff");
  ASSERT_EQ(::write(sv[1], "in", 2), 2);
  EXPECT_EQ(Drain(*port, 2), "in");
  EXPECT_TRUE(port->Status().Carrier);
  port->Deinitialise();
  EXPECT_EQ(::fcntl(sv[0], F_GETFL) & O_NONBLOCK, 0);  // the descriptor is as it was, and open

  ASSERT_TRUE(port->Initialise());
  ::close(sv[1]);
  EXPECT_FALSE(port->Status().Carrier);  // end of file: the other end hung up
  port->Deinitialise();
  ::close(sv[0]);
}

// Input that a status call has already taken into the port's queue ends the next wait that
// reads input at once: the descriptor will not announce it again. A wait that reads no input
// sleeps on to its deadline, so nothing spins while the caller types ahead.
TEST(InheritedPort, InputAlreadyTakenInEndsTheNextWaitForInputAtOnce) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  auto port = MakeInheritedPort(sv[0]);
  ASSERT_TRUE(port->Initialise()) << port->Error();
  auto terminal = MakePlainTerminal(false);
  auto clock = MakeHostClock(*port, *terminal);
  ASSERT_EQ(::write(sv[1], "BUSY\r\n", 6), 6);
  port->Status();  // takes the bytes in: the descriptor holds nothing more
  char byte;
  ASSERT_EQ(::recv(sv[0], &byte, 1, MSG_PEEK | MSG_DONTWAIT), -1);
  const int64_t start = clock->MonotonicUs();
  clock->WaitForActivity(start + 3000000, kWakeForInput);
  EXPECT_LT(clock->MonotonicUs() - start, 100000);
  clock->WaitForActivity(clock->MonotonicUs() + 200000, kWakeOnAll);
  EXPECT_GE(clock->MonotonicUs() - start, 200000);
  EXPECT_EQ(Drain(*port, 6), "BUSY\r\n");
  port->Deinitialise();
  ::close(sv[0]);
  ::close(sv[1]);
}

// The clock serves the GSM modem's port beside the caller's line: input taken in on either ends
// only the wait that reads that port, so the caller typing ahead while a message is sent does
// not make the GSM modem's wait spin, nor the other way round.
TEST(InheritedPort, EachPortsInputEndsOnlyTheWaitThatReadsIt) {
  int line[2], gsm[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gsm), 0);
  auto caller = MakeInheritedPort(line[0]);
  auto modem = MakeInheritedPort(gsm[0]);
  ASSERT_TRUE(caller->Initialise() && modem->Initialise());
  auto terminal = MakePlainTerminal(false);
  auto clock = MakeHostClock(*caller, *terminal, modem.get());
  ASSERT_EQ(::write(line[1], "123", 3), 3);
  caller->Status();  // taken in
  int64_t start = clock->MonotonicUs();
  clock->WaitForActivity(start + 200000, kWakeOnAll | kWakeOnSmsInput);
  EXPECT_GE(clock->MonotonicUs() - start, 200000);
  // The GSM modem's answer arrives during a wait: the wait ends, and the clock has served the
  // port (taken the bytes in).
  std::thread answer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(::write(gsm[1], "\r\nOK\r\n", 6), 6);
  });
  start = clock->MonotonicUs();
  clock->WaitForActivity(start + 3000000, kWakeOnAll | kWakeOnSmsInput);
  answer.join();
  EXPECT_LT(clock->MonotonicUs() - start, 1000000);
  char byte;
  clock->WaitForActivity(clock->MonotonicUs() + 100000, kWakeOnAll);
  EXPECT_EQ(::recv(gsm[0], &byte, 1, MSG_PEEK | MSG_DONTWAIT), -1);
  start = clock->MonotonicUs();
  clock->WaitForActivity(start + 3000000, kWakeOnAll | kWakeOnSmsInput);
  EXPECT_LT(clock->MonotonicUs() - start, 100000);
  EXPECT_EQ(Drain(*modem, 6), "\r\nOK\r\n");
  EXPECT_EQ(Drain(*caller, 3), "123");
  caller->Deinitialise();
  modem->Deinitialise();
  for (const int fd : {line[0], line[1], gsm[0], gsm[1]}) ::close(fd);
}

// A network connection the board hands over has no modem on it; a terminal has.
TEST(InheritedPort, OnlyASocketIsNoModemLine) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Settings settings;
  settings.Device = "fd:" + std::to_string(sv[0]);
  auto port = MakeHostPort();
  port->Configure(settings);
  ASSERT_TRUE(port->Initialise()) << port->Error();
  EXPECT_FALSE(port->IsModemLine());
  port->Deinitialise();
  Pty pty;
  const int fd = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  settings.Device = "fd:" + std::to_string(fd);
  ASSERT_TRUE(port->Initialise()) << port->Error();
  EXPECT_TRUE(port->IsModemLine());
  port->Deinitialise();
  for (const int d : {sv[0], sv[1], fd}) ::close(d);
}

TEST(InheritedPort, TerminalGetsTheLineSettingsAndKeepsItsOwn) {
  Pty pty;
  const int fd = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios before{};
  ::tcgetattr(fd, &before);
  before.c_lflag |= ICANON;
  ::tcsetattr(fd, TCSANOW, &before);
  auto port = MakeInheritedPort(fd);
  ASSERT_TRUE(port->Initialise()) << port->Error();
  EXPECT_EQ(pty.Settings().c_lflag & ICANON, 0u);
  EXPECT_NE(pty.Settings().c_cflag & CLOCAL, 0u);
  port->TransmitNoWait('k');
  EXPECT_EQ(pty.Read(1), "k");
  port->Deinitialise();
  EXPECT_NE(pty.Settings().c_lflag & ICANON, 0u);
  EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC);  // still open: it was never ours to close
  ::close(fd);
}

TEST(InheritedPort, ClosedDescriptorFails) {
  auto port = MakeInheritedPort(987);
  EXPECT_FALSE(port->Initialise());
  EXPECT_EQ(port->Error(), "fd:987: Bad file descriptor");
}

// HostPort chooses the backend from the settings read by the time the port opens.
TEST(HostPort, ChoosesTheBackendWhenItOpens) {
  Settings settings;
  auto port = MakeHostPort();
  port->Configure(settings);
  settings.PortNumber = 77;  // read at Initialise, not at Configure
  EXPECT_FALSE(port->IsNone());
  EXPECT_FALSE(port->Initialise());
  EXPECT_EQ(port->Error(), "/dev/ttyS77: No such file or directory");
  EXPECT_FALSE(port->Status().Carrier);  // no port: operations do nothing
  EXPECT_TRUE(port->TransmitNoWait('x'));

  settings.Device = "NONE";
  EXPECT_TRUE(port->IsNone());
  ASSERT_TRUE(port->Initialise());
  EXPECT_TRUE(port->Status().Carrier);
  EXPECT_TRUE(port->Status().OutputEmpty);
  EXPECT_TRUE(port->TransmitNoWait('x'));
  EXPECT_FALSE(port->PeekInput());
  EXPECT_EQ(port->PollFd(), -1);

  settings.Device = "rfc2217://127.0.0.1:" + std::to_string(testing::FreeTcpPort());
  EXPECT_FALSE(port->IsNone());
  EXPECT_FALSE(port->Initialise());
  EXPECT_NE(port->Error().find("Connection refused"), std::string::npos) << port->Error();

  settings.Device = "fd:x";
  EXPECT_FALSE(port->Initialise());
  EXPECT_EQ(port->Error(), "fd:x: not a descriptor number");

  Pty pty;
  settings.Device = pty.Path();
  ASSERT_TRUE(port->Initialise()) << port->Error();
  port->TransmitNoWait('!');
  EXPECT_EQ(pty.Read(1), "!");
  port->Deinitialise();
}

// The GSM modem's port reads SMSDEVICE: a device or a network port, never a line handed over,
// and nothing at all without it.
TEST(HostPort, TheGsmModemsPortOpensOnlyWhatSmsDeviceNames) {
  Settings settings;
  settings.Device = "NONE";
  auto port = MakeSmsHostPort();
  port->Configure(settings);
  EXPECT_FALSE(port->Initialise());
  EXPECT_EQ(port->Error(), "SMSDEVICE names no serial device or rfc2217://host:port");
  settings.SmsDevice = "fd:0";
  EXPECT_FALSE(port->Initialise());
  Pty pty;
  settings.SmsDevice = pty.Path();
  ASSERT_TRUE(port->Initialise()) << port->Error();
  EXPECT_NE(pty.Settings().c_cflag & CLOCAL, 0u);
  port->TransmitNoWait('A');
  EXPECT_EQ(pty.Read(1), "A");
  port->Deinitialise();
}

// SMSDEVICE naming something that is no serial line is refused before anything is opened or
// written: a regular file, a FIFO, a folder, /dev/null, and a link to one of them.
TEST(HostPort, TheGsmModemsPortRefusesWhatIsNoSerialLine) {
  LockDir dir;
  const std::string file = dir.Path() + "/modem", fifo = dir.Path() + "/fifo",
                    folder = dir.Path() + "/folder", link = dir.Path() + "/link";
  WriteFile(file, "");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder);
  std::filesystem::create_symlink(file, link);
  // A reader on the FIFO, so that anything written into it would be seen.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Settings settings;
  auto port = MakeSmsHostPort();
  port->Configure(settings);
  for (const auto& [path, what] : {std::pair<std::string, std::string>{file, "a regular file"},
                                   {link, "a regular file"},
                                   {fifo, "a pipe"},
                                   {folder, "a folder"},
                                   {"/dev/null", "a character device that is no terminal"}}) {
    settings.SmsDevice = path;
    EXPECT_FALSE(port->Initialise()) << path;
    EXPECT_EQ(port->Error(), path + " is " + what + ", not a serial line");
    EXPECT_TRUE(port->TransmitNoWait('A'));  // goes nowhere
    port->Deinitialise();
  }
  EXPECT_EQ(Contents(file), "");
  char buf[16];
  EXPECT_EQ(::read(reader, buf, sizeof buf), 0);  // no writer ever came
  ::close(reader);
}

// The GSM modem's device holds what its queue cannot take with the kernel: every byte of a
// megabyte line, and the answer after it.
TEST(DevicePort, TheGsmModemsDeviceLosesNoByteOfALongAnswer) {
  Pty pty;
  LockDir locks;
  auto port = MakeDevicePort(pty.Path(), locks.Path(), Overrun::kHold);
  ASSERT_TRUE(port->Initialise()) << port->Error();
  const std::string answer = "\r\n" + std::string(1 << 20, 'x') + "\r\nOK\r\n";
  // As fast as the pty takes it (its master does not block: a full buffer is waited out).
  std::thread writer([&] {
    for (size_t at = 0; at < answer.size();) {
      const ssize_t n = ::write(pty.Master(), answer.data() + at, answer.size() - at);
      if (n > 0) {
        at += static_cast<size_t>(n);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  auto terminal = MakePlainTerminal(false);
  testing::NoPort line;
  auto clock = MakeHostClock(line, *terminal, port.get());
  std::string got;
  const int64_t until = HostMonotonicUs() + 10'000'000;
  for (;;) {
    while (port->PeekInput()) got.push_back(static_cast<char>(port->ReceiveChar()));
    if (got.size() >= answer.size() || HostMonotonicUs() >= until) break;
    clock->WaitForActivity(until, kWakeOnSmsInput);
  }
  writer.join();
  EXPECT_EQ(got.size(), answer.size());
  EXPECT_TRUE(got == answer);
  port->Deinitialise();
}

}  // namespace
}  // namespace rv
