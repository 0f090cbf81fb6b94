// Any byte stream from the network, cut anywhere, into the telnet parser and both ends of
// RFC 2217: no crash, no unbounded growth, the parser's events never depend on the cuts, and
// data escaped for the wire is read back as that data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "comport_server.h"
#include "host/rfc2217_client.h"
#include "host/telnet.h"

namespace {

using rv::telnet::Event;

class NullDevice : public rv::modemsim::Device {
 public:
  void Data(uint8_t) override { ++bytes; }
  void SetDtr(bool raised) override { dtr = raised; }
  bool Dtr() const override { return dtr; }
  void SetSpeed(unsigned bps) override { speed = bps; }
  unsigned Speed() const override { return speed; }
  bool Carrier() const override { return (bytes & 1) != 0; }
  void PurgeReceived() override {}
  size_t bytes = 0;
  bool dtr = true;
  unsigned speed = 2400;
};

std::vector<Event> Merged(const std::vector<Event>& in) {
  std::vector<Event> out;
  for (const Event& e : in) {
    if (e.kind == Event::Kind::kData && e.bytes.empty()) continue;
    if (e.kind == Event::Kind::kData && !out.empty() && out.back().kind == Event::Kind::kData) {
      out.back().bytes += e.bytes;
    } else {
      out.push_back(e);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned stride = data[0] % 16 + 1;  // where the stream is cut
  const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  rv::telnet::Parser whole, cut;
  std::vector<Event> a, b;
  whole.Feed(stream, a);
  for (size_t at = 0; at < stream.size(); at += stride) cut.Feed(stream.substr(at, stride), b);
  if (Merged(a) != Merged(b)) __builtin_trap();

  // Whatever the door sends as data comes out of the far end's parser as that data.
  std::string escaped;
  rv::telnet::AppendEscaped(escaped, stream);
  rv::telnet::Parser far;
  std::vector<Event> c;
  for (size_t at = 0; at < escaped.size(); at += stride) far.Feed(escaped.substr(at, stride), c);
  const std::vector<Event> data_only = Merged(c);
  if (!stream.empty() && (data_only.size() != 1 || data_only[0].bytes != stream)) __builtin_trap();

  rv::ComPortClient client;
  rv::modemsim::ComPortServer server;
  NullDevice device;
  std::string to_server, to_client, received;
  client.Start(0, to_server);
  server.Start(to_client);
  int64_t now = 0;
  for (size_t at = 0; at < stream.size(); at += stride) {
    const std::string piece = stream.substr(at, stride);
    now += 100000;
    client.Receive(piece, now, received, to_server);
    server.Receive(piece, device, to_client);
    server.Update(device, to_client);
    client.SetDtr((at & 1) != 0, to_server);
  }
  // Replies stay in proportion to what was heard (plus the fixed start and the door's calls).
  if (to_server.size() > 64 * stream.size() + 4096) __builtin_trap();
  if (received.size() > stream.size()) __builtin_trap();
  return 0;
}
