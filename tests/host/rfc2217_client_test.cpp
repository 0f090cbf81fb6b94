#include "host/rfc2217_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace rv {
namespace {

using namespace telnet;

std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}
std::string Neg(uint8_t verb, uint8_t option) {
  return Bytes({kIAC, verb, option});
}
std::string Sub(uint8_t command, std::string params) {
  std::string s;
  AppendSubnegotiation(s, kOptComPort, command, params);
  return s;
}
// The COM-PORT commands found in a stream of ours, as "code:params" strings.
std::vector<std::string> Commands(const std::string& sent) {
  Parser p;
  std::vector<Event> events;
  p.Feed(sent, events);
  std::vector<std::string> out;
  for (const Event& e : events) {
    if (e.kind != Event::Kind::kSubnegotiation || e.option != kOptComPort) continue;
    std::string text = std::to_string(static_cast<uint8_t>(e.bytes[0])) + ":";
    for (size_t i = 1; i < e.bytes.size(); ++i) {
      text +=
          std::to_string(static_cast<uint8_t>(e.bytes[i])) + (i + 1 < e.bytes.size() ? "," : "");
    }
    out.push_back(text);
  }
  return out;
}

struct Client {
  ComPortClient c;
  std::string sent, data;
  int64_t now = 1000;
  explicit Client() { c.Start(now, sent); }
  std::string Take() { return std::exchange(sent, {}); }
  void Hear(const std::string& bytes, int64_t later_us = 0) {
    now += later_us;
    c.Receive(bytes, now, data, sent);
  }
};

std::string SpeedAnswer(uint32_t baud) {
  return Sub(101, BigEndian32(baud));
}

const std::vector<std::string> kStartup = {"11:255", "2:8", "3:1", "4:1", "1:0,0,0,0"};

TEST(ComPortClient, OffersFirstThenStartsOnceTheServerAgrees) {
  Client k;
  EXPECT_EQ(k.Take(), Neg(kWILL, kOptComPort) + Neg(kWILL, kOptBinary) + Neg(kDO, kOptBinary));
  k.c.SetDtr(false, k.sent);
  EXPECT_EQ(k.Take(), "");
  k.Hear(Neg(kDO, kOptComPort));
  // Mask 0xFF, 8N1, a speed query; no DTR command of our own at connect.
  EXPECT_EQ(Commands(k.Take()), kStartup);
  EXPECT_FALSE(k.c.Ready());
  k.Hear(SpeedAnswer(9600));
  EXPECT_TRUE(k.c.Ready());
  // The answer brings the mask once more, then what the door asked for meanwhile.
  EXPECT_EQ(Commands(k.Take()), (std::vector<std::string>{"11:255", "5:9"}));
  k.c.SetDtr(true, k.sent);
  EXPECT_EQ(Commands(k.Take()), (std::vector<std::string>{"5:8"}));
}

TEST(ComPortClient, SilentServerIsNeverWaitedFor) {
  Client k;
  k.Take();
  k.c.SetDtr(true, k.sent);
  k.c.Tick(k.now + ComPortClient::kNegotiationWaitUs - 1, k.sent);
  EXPECT_EQ(k.Take(), "");
  int64_t t = k.now + ComPortClient::kNegotiationWaitUs;
  k.c.Tick(t, k.sent);
  EXPECT_EQ(Commands(k.Take()), kStartup);
  // Repeated every half second until the tries are used up; then the door's DTR goes.
  std::vector<std::string> all;
  for (int i = 1; i <= ComPortClient::kQueryTries; ++i) {
    k.c.Tick(t + i * ComPortClient::kQueryRepeatUs, k.sent);
    for (auto& c : Commands(k.Take())) all.push_back(c);
  }
  EXPECT_EQ(all.size(), kStartup.size() * (ComPortClient::kQueryTries - 1) + 1);
  EXPECT_EQ(all.back(), "5:8");
  EXPECT_TRUE(k.c.Ready());
  EXPECT_TRUE(k.c.Carrier());  // nobody said otherwise
  EXPECT_FALSE(k.c.CarrierReported());
}

// The offers of the two independent servers, in their own order, answered without loops.
TEST(ComPortClient, AnswersServerOffersInAnyOrderOnce) {
  struct Case {
    const char* name;
    std::string offers;
    std::string replies;  // negotiation replies expected, in order
  };
  const std::vector<Case> cases = {
      {"pyserial PortManager",
       Neg(kWILL, kOptEcho) + Neg(kWILL, kOptSuppressGoAhead) + Neg(kDO, kOptBinary) +
           Neg(kWILL, kOptComPort) + Neg(kDO, kOptComPort) + Neg(kWILL, kOptBinary),
       Neg(kDONT, kOptEcho) + Neg(kDO, kOptSuppressGoAhead) + Neg(kDO, kOptComPort)},
      {"ser2net",
       Neg(kWILL, kOptSuppressGoAhead) + Neg(kDO, kOptSuppressGoAhead) + Neg(kWILL, kOptEcho) +
           Neg(kDONT, kOptEcho) + Neg(kDO, kOptBinary) + Neg(kWILL, kOptBinary) +
           Neg(kDO, kOptComPort),
       Neg(kDO, kOptSuppressGoAhead) + Neg(kWILL, kOptSuppressGoAhead) + Neg(kDONT, kOptEcho)},
  };
  for (const Case& c : cases) {
    Client k;
    k.Take();
    k.Hear(c.offers);
    std::string replies;
    Parser p;
    std::vector<Event> events;
    p.Feed(k.Take(), events);
    for (const Event& e : events) {
      if (e.kind == Event::Kind::kNegotiation) replies += Neg(e.verb, e.option);
    }
    EXPECT_EQ(replies, c.replies) << c.name;
    EXPECT_TRUE(k.c.ComPortAgreed() || c.offers.find(Neg(kDO, kOptComPort)) == std::string::npos)
        << c.name;
    // The same offers again change nothing, so they need no answer (refusals are repeated).
    k.Hear(Neg(kDO, kOptBinary) + Neg(kWILL, kOptBinary) + Neg(kDO, kOptComPort));
    EXPECT_EQ(k.Take(), "") << c.name;
  }
}

TEST(ComPortClient, ReadsCarrierAndSpeedFromTheServer) {
  Client k;
  k.Hear(Neg(kDO, kOptComPort) + Sub(107, Bytes({0xb0})) + "hi" + Sub(101, BigEndian32(9600)));
  EXPECT_TRUE(k.c.Carrier());
  EXPECT_TRUE(k.c.CarrierReported());
  EXPECT_EQ(k.c.LineBaud(), 9600u);
  EXPECT_EQ(k.data, "hi");
  k.Hear(Sub(107, Bytes({0x38})));  // carrier gone, delta bits set
  EXPECT_FALSE(k.c.Carrier());
  k.Hear(Sub(101, BigEndian32(0)) + Sub(107, ""));  // no speed, no state: nothing learnt
  EXPECT_EQ(k.c.LineBaud(), 9600u);
  EXPECT_FALSE(k.c.Carrier());
  k.c.SetLine(LineSettings{300, 7, Parity::kEven, 2}, k.sent);
  EXPECT_EQ(k.c.LineBaud(), 300u);
  auto cmds = Commands(k.Take());
  ASSERT_GE(cmds.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(cmds.end() - 4, cmds.end()),
            (std::vector<std::string>{"1:0,0,1,44", "2:7", "3:3", "4:2"}));
}

TEST(ComPortClient, ServerRefusingComPortLeavesAPlainStream) {
  Client k;
  k.Take();
  k.c.SendData("early", k.sent);
  k.Hear(Neg(kDONT, kOptComPort) + "data");
  EXPECT_TRUE(k.c.ComPortRefused());
  EXPECT_NE(k.Take().find("early"), std::string::npos);  // held data is never lost
  k.c.SetDtr(false, k.sent);
  k.c.PurgeReceive(k.sent);
  k.c.Tick(k.now + 10 * ComPortClient::kNegotiationWaitUs, k.sent);
  EXPECT_EQ(k.Take(), "");
  EXPECT_EQ(k.data, "data");
  EXPECT_TRUE(k.c.Carrier());
}

TEST(ComPortClient, DataKeepsItsPlaceBehindHeldCommands) {
  Client k;
  k.Take();
  k.c.SendData("ok", k.sent);
  EXPECT_EQ(k.Take(), "ok");  // nothing held ahead of it: data goes at once
  k.c.SetDtr(false, k.sent);
  k.c.SendData("AT\xff", k.sent);
  EXPECT_EQ(k.Take(), "");
  EXPECT_GT(k.c.Held(), 0u);
  k.Hear(Neg(kDO, kOptComPort));
  EXPECT_EQ(Commands(k.Take()), kStartup);
  k.Hear(SpeedAnswer(2400));
  const std::string out = k.Take();
  EXPECT_EQ(k.c.Held(), 0u);
  const std::string dtr_off = Sub(cpo::kSetControl, Bytes({cpo::kDtrOff}));
  ASSERT_NE(out.find(dtr_off), std::string::npos);
  EXPECT_EQ(out.find("AT\xff\xff"), out.find(dtr_off) + dtr_off.size());
}

// ser2net drops the commands it takes before its link to the device is up: the start-up
// commands are repeated until the query is answered, and the door's wait for that answer.
TEST(ComPortClient, RepeatsTheStartUntilTheSpeedIsAnswered) {
  Client k;
  k.Hear(Neg(kDO, kOptComPort));
  k.Take();
  k.c.SetLine(LineSettings{1200, 8, Parity::kNone, 1}, k.sent);
  const int64_t t0 = k.now;
  k.c.Tick(t0 + ComPortClient::kQueryRepeatUs - 1, k.sent);
  EXPECT_EQ(k.Take(), "");
  k.c.Tick(t0 + ComPortClient::kQueryRepeatUs, k.sent);
  EXPECT_EQ(Commands(k.Take()), kStartup);  // 8N1 again, but the door's line still waits
  k.Hear(Sub(107, Bytes({0})) + SpeedAnswer(9600));
  EXPECT_FALSE(k.c.Carrier());  // stale, perhaps: the mask that follows asks again
  EXPECT_EQ(Commands(k.Take()),
            (std::vector<std::string>{"11:255", "1:0,0,4,176", "2:8", "3:1", "4:1"}));
  k.Hear(Sub(107, Bytes({0x80})) + SpeedAnswer(1200));
  EXPECT_TRUE(k.c.Carrier());
  EXPECT_EQ(k.c.LineBaud(), 1200u);
  EXPECT_EQ(k.Take(), "");  // only the first answer brings the mask
  k.c.Tick(k.now + 100 * ComPortClient::kQueryRepeatUs, k.sent);
  EXPECT_EQ(k.Take(), "");  // answered: no more repeats
}

// A hostile server cannot make us talk more than it does, nor break the state.
TEST(ComPortClient, HostileServerGetsNoAmplification) {
  std::mt19937 rng(44);
  for (int round = 0; round < 500; ++round) {
    Client k;
    k.Take();
    k.Hear(Neg(kDO, kOptComPort));
    const size_t queued = k.Take().size();
    size_t heard = 0;
    for (int chunk = 0; chunk < 20; ++chunk) {
      std::string s(rng() % 64, '\0');
      for (char& c : s) c = static_cast<char>(rng() % 4 ? 0xfa + rng() % 6 : rng() % 256);
      heard += s.size();
      k.Hear(s);
    }
    EXPECT_LE(k.sent.size(), heard + 16) << round;  // a reply is at most its request's size
    EXPECT_LE(queued, 64u);
  }
}

// A server that floods us with requests and never reads our answers: what waits to go to it
// stays bounded, and the client still takes the data and the reports that come.
TEST(ComPortClient, FloodOfRequestsFromAServerThatNeverReadsStaysBounded) {
  Client k;
  k.Hear(Neg(kWILL, kOptComPort) + Neg(kDO, kOptComPort) + SpeedAnswer(2400));
  std::string flood;
  for (int i = 0; i < 1000; ++i)
    flood += Neg(kDO, 0x55) + Neg(kWILL, 0x56) + Neg(kDONT, kOptBinary);
  size_t most = 0;
  for (int i = 0; i < 200; ++i) {  // 1.8 MB of requests
    k.Hear(flood);
    most = std::max(most, k.sent.size());
  }
  std::printf("flood of %zu request bytes: the output toward the server peaked at %zu bytes\n",
              flood.size() * 200, most);
  EXPECT_LE(most, ComPortClient::kReplyRoom + 16);
  k.data.clear();
  k.Hear("data" + Sub(107, std::string(1, '\0')));
  EXPECT_EQ(k.data, "data");
  EXPECT_FALSE(k.c.Carrier());  // the modem state still reads
}

}  // namespace
}  // namespace rv
