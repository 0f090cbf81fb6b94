// Our RFC 2217 client against independent peers on loopback: pyserial's PortManager over a
// fake serial device (tests/host/portmanager_server.py), directly and through ser2net.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "host/host_test_util.h"
#include "host/ports.h"

namespace rv {
namespace {

using testing::Child;
using testing::WaitUntil;

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kSer2net[] = "/usr/sbin/ser2net";

// One peer for our client to talk to: PortManager alone, or ser2net relaying to it.
class Peer {
 public:
  explicit Peer(bool through_ser2net) {
    if (!testing::Executable(kPython) ||
        std::system("/usr/bin/python3 -c 'import serial.rfc2217' 2>/dev/null") != 0) {
      missing_ = "python3-serial";
      return;
    }
    manager_ = std::make_unique<Child>(std::vector<std::string>{
        kPython, testing::SourceDir() + "/tests/host/portmanager_server.py"});
    port_ = manager_->ReadLine(5000);
    if (!through_ser2net || port_.empty()) return;
    if (!testing::Executable(kSer2net)) {
      missing_ = "ser2net";
      return;
    }
    const std::string relay = std::to_string(testing::FreeTcpPort());
    pidfile_ = "/tmp/rv-ser2net-" + std::to_string(::getpid()) + "-" + relay + ".pid";
    relay_ = std::make_unique<Child>(
        std::vector<std::string>{kSer2net, "-n", "-u", "-P", pidfile_, "-Y",
                                 "connection: &relay#  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                                     relay + "#  connector: telnet(rfc2217),tcp,127.0.0.1," +
                                     port_},
        /*quiet=*/true);
    port_ = WaitUntil([&] { return testing::Listening(std::stoi(relay)); }, 5000) ? relay : "";
  }
  ~Peer() {
    relay_.reset();
    if (!pidfile_.empty()) ::unlink(pidfile_.c_str());
  }
  const std::string& Missing() const { return missing_; }
  const std::string& Port() const { return port_; }

 private:
  std::unique_ptr<Child> manager_, relay_;
  std::string port_, missing_, pidfile_;
};

void Send(SerialPort& port, const std::string& text) {
  for (char c : text) {
    ASSERT_TRUE(WaitUntil([&] { return port.TransmitNoWait(static_cast<uint8_t>(c)); }, 2000));
  }
}

// Collects what arrives until it holds `want` bytes (or ends with `want` when `suffix`).
std::string Collect(SerialPort& port, const std::string& want, bool suffix = false) {
  std::string got;
  WaitUntil(
      [&] {
        while (port.PeekInput()) got.push_back(static_cast<char>(port.ReceiveChar()));
        if (suffix) return got.size() >= want.size() && got.ends_with(want);
        return got.size() >= want.size();
      },
      5000);
  return got;
}

// The fake device's state line: "#baud=B size=S parity=P stop=N dtr=D purges=K".
std::string Query(SerialPort& port) {
  Send(port, "#?\r");
  std::string line = Collect(port, "\r\n", true);
  return line.substr(0, line.size() < 2 ? 0 : line.size() - 2);
}

class Interop : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    peer_ = std::make_unique<Peer>(GetParam());
    if (!peer_->Missing().empty()) GTEST_SKIP() << peer_->Missing() << " is not installed";
    ASSERT_FALSE(peer_->Port().empty()) << "the peer did not start";
    port_ = MakeNetworkPort("127.0.0.1", peer_->Port());
    ASSERT_TRUE(port_->Initialise()) << port_->Error();
  }
  std::unique_ptr<Peer> peer_;
  std::unique_ptr<SerialPort> port_;
};

TEST_P(Interop, DataPassesUnchangedBothWays) {
  std::string all;
  for (int i = 0; i < 256; ++i) {
    if (i != '#') all.push_back(static_cast<char>(i));  // '#' starts the device's commands
  }
  Send(*port_, all);
  EXPECT_EQ(Collect(*port_, all), all);
  EXPECT_TRUE(WaitUntil([&] { return port_->Status().Carrier; }, 3000));
}

TEST_P(Interop, LineSettingsDtrAndPurgeReachTheDevice) {
  port_->SetSpeed(0xA3, 0);
  EXPECT_EQ(Query(*port_), "#baud=2400 size=8 parity=N stop=1 dtr=1 purges=0");
  port_->SetSpeed(0xAE, 0);  // 2400 7O2
  port_->SetDtr(false);
  port_->PurgeInput();
  // The purge counts on the device once the server has seen it; the query follows it.
  EXPECT_EQ(Query(*port_), "#baud=2400 size=7 parity=O stop=2 dtr=0 purges=1");
  port_->SetSpeed(0xE3, 19200);
  port_->SetDtr(true);
  EXPECT_EQ(Query(*port_), "#baud=19200 size=8 parity=N stop=1 dtr=1 purges=1");
}

TEST_P(Interop, CarrierFollowsTheDevice) {
  ASSERT_TRUE(WaitUntil([&] { return port_->Status().Carrier; }, 3000));
  Send(*port_, "#CD0\r");
  EXPECT_TRUE(WaitUntil([&] { return !port_->Status().Carrier; }, 3000));
  Send(*port_, "#CD1\r");
  EXPECT_TRUE(WaitUntil([&] { return port_->Status().Carrier; }, 3000));
  Send(*port_, "#BYE\r");  // the server side ends the connection
  EXPECT_TRUE(WaitUntil([&] { return !port_->Status().Carrier; }, 3000));
  EXPECT_TRUE(port_->TransmitNoWait('x'));
}

INSTANTIATE_TEST_SUITE_P(Peers, Interop, ::testing::Values(false, true), [](const auto& test) {
  return test.param ? "ThroughSer2net" : "PortManager";
});

}  // namespace
}  // namespace rv
