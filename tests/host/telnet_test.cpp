/*
 * Feeds byte streams to the telnet Parser and compares the events it appends with expected lists,
 * then checks the encoders by reading their output back. FeedWhole hands a stream over in one call
 * and FeedSplit in pieces; both start with a fresh Parser and pass the result through Normalised,
 * because data may arrive in more events when the stream is cut. The Parser keeps its state
 * between Feed calls, so the pieces of one stream must go to the same Parser in order.
 */
#include "host/telnet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace rv::telnet {
namespace {

using Kind = Event::Kind;

// Takes ints because values such as 0xff would be a narrowing error in a list of signed chars.
// Bytes are pushed one by one, so a zero byte does not end the string.
std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// Adjacent data events merged, so streams fed in different pieces compare equal.
std::vector<Event> Normalised(const std::vector<Event>& in) {
  std::vector<Event> out;
  for (const Event& e : in) {
    if (e.kind == Kind::kData && e.bytes.empty()) continue;
    if (e.kind == Kind::kData && !out.empty() && out.back().kind == Kind::kData) {
      out.back().bytes += e.bytes;
    } else {
      out.push_back(e);
    }
  }
  return out;
}

std::vector<Event> FeedWhole(std::string_view s) {
  Parser p;
  std::vector<Event> out;
  p.Feed(s, out);
  return Normalised(out);
}

// The cuts are offsets from the start of the stream, ascending and no larger than its size; a
// smaller one after a larger would make cut - at wrap around. Cuts {2, 5} of 8 bytes feed bytes
// 0-1, 2-4 and 5-7.
std::vector<Event> FeedSplit(std::string_view s, const std::vector<size_t>& cuts) {
  Parser p;
  std::vector<Event> out;
  size_t at = 0;
  for (size_t cut : cuts) {
    p.Feed(s.substr(at, cut - at), out);
    at = cut;
  }
  p.Feed(s.substr(at), out);
  return Normalised(out);
}

Event Neg(uint8_t verb, uint8_t option) {
  return Event{Kind::kNegotiation, verb, option, false, {}};
}
Event Sub(uint8_t option, std::string bytes) {
  return Event{Kind::kSubnegotiation, 0, option, false, std::move(bytes)};
}
Event Data(std::string bytes) {
  return Event{Kind::kData, 0, 0, false, std::move(bytes)};
}

// What pyserial's PortManager sent when a client connected and offered COM-PORT, and what
// ser2net 4 sent as a relay (captured on loopback).
const std::string kPortManagerStream =
    Bytes({0xff, 0xfb, 0x01, 0xff, 0xfb, 0x03, 0xff, 0xfd, 0x00, 0xff, 0xfb, 0x2c,  // offers
           0xff, 0xfd, 0x2c, 0xff, 0xfa, 0x2c, 0x6b, 0xb0, 0xff, 0xf0,              // modem state
           0xff, 0xfb, 0x00,                                                        //
           0xff, 0xfa, 0x2c, 0x65, 0x00, 0x00, 0x25, 0x80, 0xff, 0xf0,              // 9600 baud
           0xff, 0xfa, 0x2c, 0x69, 0x09, 0xff, 0xf0});                              // DTR off
// The doubled 0xff after "hello" is one data byte, and the CR behind it is followed directly by
// the next command.
const std::string kSer2netStream =
    Bytes({0xff, 0xfb, 0x03, 0xff, 0xfd, 0x03, 0xff, 0xfb, 0x01, 0xff, 0xfe, 0x01, 0xff, 0xfd,
           0x00, 0xff, 0xfb, 0x00, 0xff, 0xfd, 0x2c, 0xff, 0xfa, 0x2c, 0x6b, 0xb0, 0xff, 0xf0}) +
    "hello" + Bytes({0xff, 0xff, 0x0d, 0xff, 0xfa, 0x2c, 0x6b, 0x38, 0xff, 0xf0});

TEST(TelnetParser, CapturedStreamsGiveTheirEvents) {
  EXPECT_EQ(
      FeedWhole(kPortManagerStream),
      (std::vector<Event>{Neg(kWILL, kOptEcho), Neg(kWILL, kOptSuppressGoAhead),
                          Neg(kDO, kOptBinary), Neg(kWILL, kOptComPort), Neg(kDO, kOptComPort),
                          Sub(kOptComPort, Bytes({107, 0xb0})), Neg(kWILL, kOptBinary),
                          Sub(kOptComPort, Bytes({101, 0, 0, 0x25, 0x80})),
                          Sub(kOptComPort, Bytes({105, 9}))}));
  const auto events = FeedWhole(kSer2netStream);
  // The seven negotiations take indexes 0 to 6. The size is asserted, not just expected, because
  // the lines below index up to 9.
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events[7], Sub(kOptComPort, Bytes({107, 0xb0})));
  EXPECT_EQ(events[8], Data("hello\xff\r"));
  EXPECT_EQ(events[9], Sub(kOptComPort, Bytes({107, 0x38})));
}

TEST(TelnetParser, AnySplitOfAStreamGivesTheSameEvents) {
  // The joint puts 0xff 0xff right before 0xff 0xfb: the first two must pair up as one data byte
  // and the third must start WILL.
  const std::string stream = kPortManagerStream + "AT\xff\xff" + kSer2netStream;
  const auto whole = FeedWhole(stream);
  // Both ends are included, so an empty first or last piece is tried too.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    ASSERT_EQ(FeedSplit(stream, {cut}), whole) << "cut at " << cut;
  }
  // Cuts at 1 to size - 1 feed the stream one byte per call, so the parser has to carry its state
  // across every byte boundary.
  std::vector<size_t> every;
  for (size_t i = 1; i < stream.size(); ++i) every.push_back(i);
  EXPECT_EQ(FeedSplit(stream, every), whole);
}

TEST(TelnetParser, DoubledIacIsOneDataByteAlsoInsideParameters) {
  // The expected literal is broken in two because "\xffb" would be read as one hex escape that
  // swallows the b.
  EXPECT_EQ(FeedWhole(Bytes({'a', 0xff, 0xff, 'b'})), (std::vector<Event>{Data("a\xff"
                                                                               "b")}));
  // Of the five 0xff in a row, the first four are two parameter bytes and the fifth belongs to the
  // closing IAC SE.
  EXPECT_EQ(FeedWhole(Bytes({0xff, 0xfa, 0x2c, 101, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf0})),
            (std::vector<Event>{Sub(kOptComPort, Bytes({101, 0, 0, 0xff, 0xff}))}));
}

TEST(TelnetParser, HostileFraming) {
  struct Case {
    const char* name;
    std::string in;
    std::vector<Event> out;
  };
  // The expected lists are in normalised form: adjacent data is one event, and bytes held back in
  // the parser do not appear.
  const std::vector<Case> cases = {
      {"stray SE and other commands are reported, data goes on",
       Bytes({'x', 0xff, 0xf0, 0xff, 0xf1, 'y'}),
       {Data("x"), Event{Kind::kCommand, 0xf0, 0, false, {}},
        Event{Kind::kCommand, 0xf1, 0, false, {}}, Data("y")}},
      {"a command inside a subnegotiation drops it and is read as a command",
       Bytes({0xff, 0xfa, 0x2c, 107, 0xff, 0xfb, 0x01, 'z'}),
       {Neg(kWILL, kOptEcho), Data("z")}},
      {"an empty subnegotiation",
       Bytes({0xff, 0xfa, 0x2c, 0xff, 0xf0, 'q'}),
       {Sub(kOptComPort, ""), Data("q")}},
      {"an unfinished subnegotiation holds back what follows", Bytes({0xff, 0xfa, 0x2c, 'q'}), {}},
      {"IAC as the last byte waits for the next call", Bytes({'a', 0xff}), {Data("a")}},
  };
  for (const Case& c : cases) EXPECT_EQ(FeedWhole(c.in), c.out) << c.name;
}

TEST(TelnetParser, EndlessSubnegotiationStaysBoundedAndEndsAtSe) {
  Parser p;
  std::vector<Event> out;
  p.Feed(Bytes({0xff, 0xfa, 0x2c}), out);
  // 64 pieces of 65536 bytes make 4194304 bytes of parameters, all without an IAC.
  const std::string filler(1 << 16, 'A');
  for (int i = 0; i < 64; ++i) p.Feed(filler, out);  // 4 MiB without an end
  EXPECT_TRUE(out.empty());
  p.Feed(Bytes({0xff, 0xf0}) + "after", out);
  // This output is not normalised, so a size of 2 also means that "after" came as a single data
  // event. The cut-off subnegotiation is still reported, with its flag set and its bytes stopped
  // at the limit.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].truncated);
  EXPECT_EQ(out[0].bytes.size(), Parser::kMaxSubnegotiation);
  EXPECT_EQ(out[1], Data("after"));
}

// Random streams rich in telnet bytes: no crash, never more data out than bytes in, and the
// events do not depend on how the stream was cut.
TEST(TelnetParser, RandomStreamsAreSurvivedAlike) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(2217);
  const uint8_t interesting[] = {0xff, 0xfa, 0xf0, 0xfb, 0xfc, 0xfd, 0xfe, 0x2c, 0x00, 0x0d};
  for (int round = 0; round < 3000; ++round) {
    std::string s(rng() % 200, '\0');
    for (char& c : s) {
      // About a third of the bytes are arbitrary, the rest come from the telnet list; the 10 must
      // match the length of that list.
      c = static_cast<char>(rng() % 3 == 0 ? rng() % 256 : interesting[rng() % 10]);
    }
    const auto whole = FeedWhole(s);
    size_t data_bytes = 0;
    for (const Event& e : whole) {
      if (e.kind == Kind::kData) data_bytes += e.bytes.size();
      // A data event can be as long as the input, a subnegotiation no longer than its limit, so
      // the larger of the two bounds both.
      EXPECT_LE(e.bytes.size(), std::max(s.size(), Parser::kMaxSubnegotiation));
    }
    EXPECT_LE(data_bytes, s.size());
    std::vector<size_t> cuts;
    // Walking upwards keeps the cuts ascending, as FeedSplit needs. Streams of 0 or 1 byte get no
    // cuts.
    for (size_t i = 1; i < s.size(); ++i) {
      if (rng() % 4 == 0) cuts.push_back(i);
    }
    ASSERT_EQ(FeedSplit(s, cuts), whole) << "round " << round;
  }
}

TEST(TelnetEncoding, EscapesDataAndParameters) {
  std::string out;
  AppendEscaped(out, Bytes({1, 0xff, 2}));
  EXPECT_EQ(out, Bytes({1, 0xff, 0xff, 2}));
  out.clear();
  // 0x0000ffff is a value whose own bytes include 0xff, so the four value bytes grow to six on the
  // wire.
  AppendSubnegotiation(out, kOptComPort, cpo::kSetBaudRate, BigEndian32(0x0000ffff));
  EXPECT_EQ(out, Bytes({0xff, 0xfa, 0x2c, 1, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf0}));
  // What we encode, we read back.
  EXPECT_EQ(FeedWhole(out), (std::vector<Event>{Sub(kOptComPort, Bytes({1, 0, 0, 0xff, 0xff}))}));
  // 115200 is 00 01 C2 00 in bytes; C2 would spoil the sum if it were read back as a negative
  // char.
  EXPECT_EQ(ReadBigEndian32(BigEndian32(115200)), 115200u);
}

}  // namespace
}  // namespace rv::telnet
