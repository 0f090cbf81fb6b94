#include "host/rfc2217_client.h"

#include <algorithm>

namespace rv {

using namespace telnet;

namespace {

// Options we take on ourselves when asked (we never send go-ahead anyway, so suppressing it
// costs nothing), and the ones we let the server take on.
bool WeAccept(uint8_t option) {
  return option == kOptBinary || option == kOptSuppressGoAhead || option == kOptComPort;
}
bool HeMayUse(uint8_t option) {
  // ECHO is refused: a server echoing our bytes would feed the door its own output.
  return option == kOptBinary || option == kOptSuppressGoAhead || option == kOptComPort;
}

std::string Byte(uint8_t b) {
  return std::string(1, static_cast<char>(b));
}

}  // namespace

void ComPortClient::Start(int64_t now_us, std::string& to_server) {
  started_us_ = now_us_ = now_us;
  us_[kOptComPort].requested = true;
  us_[kOptBinary].requested = true;
  him_[kOptBinary].requested = true;
  AppendNegotiation(to_server, kWILL, kOptComPort);
  AppendNegotiation(to_server, kWILL, kOptBinary);
  AppendNegotiation(to_server, kDO, kOptBinary);
}

void ComPortClient::Open(std::string& to_server) {
  if (open_ || refused_) return;
  open_ = true;
  StartCommands(to_server);
}

void ComPortClient::StartCommands(std::string& to_server) {
  // Some servers AND the modem state with the mask: without bit 0x80 the carrier never shows.
  AppendSubnegotiation(to_server, kOptComPort, cpo::kSetModemStateMask, "\xFF");
  AppendSubnegotiation(to_server, kOptComPort, cpo::kSetDataSize, "\x08");
  AppendSubnegotiation(to_server, kOptComPort, cpo::kSetParity, Byte(cpo::kParityNone));
  AppendSubnegotiation(to_server, kOptComPort, cpo::kSetStopSize, Byte(cpo::kStopOne));
  AppendSubnegotiation(to_server, kOptComPort, cpo::kSetBaudRate, BigEndian32(0));  // a query
  queried_us_ = now_us_;
  ++query_tries_;
}

void ComPortClient::BecomeReady(std::string& to_server) {
  if (ready_) return;
  ready_ = true;
  to_server += held_;
  held_.clear();
}

void ComPortClient::Command(uint8_t command, std::string_view parameters, std::string& to_server) {
  if (refused_) return;
  AppendSubnegotiation(ready_ ? to_server : held_, kOptComPort, command, parameters);
}

void ComPortClient::SendData(std::string_view data, std::string& to_server) {
  AppendEscaped(held_.empty() ? to_server : held_, data);
}

void ComPortClient::Tick(int64_t now_us, std::string& to_server) {
  now_us_ = std::max(now_us_, now_us);
  if (refused_ || ready_) return;
  if (!open_) {
    if (now_us_ - started_us_ < kNegotiationWaitUs) return;
    Open(to_server);
    return;
  }
  if (now_us_ - queried_us_ < kQueryRepeatUs) return;
  if (query_tries_ < kQueryTries) {
    StartCommands(to_server);
  } else {
    BecomeReady(to_server);  // a server that never answers: the door's commands go anyway
  }
}

void ComPortClient::Receive(std::string_view bytes, int64_t now_us, std::string& data,
                            std::string& to_server) {
  now_us_ = std::max(now_us_, now_us);
  events_.clear();
  parser_.Feed(bytes, events_);
  for (const Event& e : events_) {
    switch (e.kind) {
      case Event::Kind::kData:
        data += e.bytes;
        break;
      case Event::Kind::kNegotiation:
        OnNegotiation(e.verb, e.option, to_server);
        break;
      case Event::Kind::kSubnegotiation:
        OnSubnegotiation(e, to_server);
        break;
      case Event::Kind::kCommand:
        break;  // NOP, GA, AYT ...: nothing for a serial line
    }
  }
  Tick(now_us, to_server);
}

// One reply per change of state and none otherwise, so two peers can never loop.
void ComPortClient::OnNegotiation(uint8_t verb, uint8_t option, std::string& to_server) {
  if (to_server.size() >= kReplyRoom) return;
  OptionState& us = us_[option];
  OptionState& him = him_[option];
  switch (verb) {
    case kDO:
      if (!WeAccept(option)) {
        AppendNegotiation(to_server, kWONT, option);
      } else if (!us.enabled) {
        us.enabled = true;
        if (!us.requested) AppendNegotiation(to_server, kWILL, option);
        us.requested = false;
        if (option == kOptComPort) Open(to_server);
      }
      break;
    case kDONT:
      if (us.enabled) AppendNegotiation(to_server, kWONT, option);
      us = OptionState{};
      if (option == kOptComPort && !him_[kOptComPort].enabled) {
        // The server will not speak COM-PORT: a plain byte stream without line control. What
        // was held goes now (a telnet server ignores commands of an option it refused).
        BecomeReady(to_server);
        refused_ = true;
      }
      break;
    case kWILL:
      if (!HeMayUse(option)) {
        AppendNegotiation(to_server, kDONT, option);
      } else if (!him.enabled) {
        him.enabled = true;
        if (!him.requested) AppendNegotiation(to_server, kDO, option);
        him.requested = false;
        // A server that offers the option itself has agreed to it as well.
        if (option == kOptComPort) Open(to_server);
      }
      break;
    case kWONT:
      if (him.enabled) AppendNegotiation(to_server, kDONT, option);
      him = OptionState{};
      break;
    default:
      break;
  }
}

void ComPortClient::OnSubnegotiation(const Event& e, std::string& to_server) {
  if (e.option != kOptComPort || e.truncated || e.bytes.empty()) return;
  const auto command = static_cast<uint8_t>(e.bytes[0]);
  const std::string_view params = std::string_view(e.bytes).substr(1);
  switch (command) {
    case cpo::kServerOffset + cpo::kNotifyModemState:
      if (params.size() >= 1) {
        carrier_ = (static_cast<uint8_t>(params[0]) & cpo::kModemCarrierDetect) != 0;
        carrier_reported_ = true;
      }
      break;
    case cpo::kServerOffset + cpo::kSetBaudRate:
      if (params.size() >= 4) {
        const uint32_t baud = ReadBigEndian32(params);
        if (baud != 0) line_baud_ = baud;
        if (!ready_ && open_ && to_server.size() < kReplyRoom) {
          // The server is linked to its device now: ask for the modem state as it is.
          AppendSubnegotiation(to_server, kOptComPort, cpo::kSetModemStateMask, "\xFF");
          BecomeReady(to_server);
        }
      }
      break;
    default:
      break;  // acknowledgements: nothing waits for them
  }
}

void ComPortClient::SetDtr(bool raised, std::string& to_server) {
  Command(cpo::kSetControl, Byte(raised ? cpo::kDtrOn : cpo::kDtrOff), to_server);
}

void ComPortClient::SetLine(const LineSettings& line, std::string& to_server) {
  line_baud_ = line.baud;
  const uint8_t parity = line.parity == Parity::kOdd    ? cpo::kParityOdd
                         : line.parity == Parity::kEven ? cpo::kParityEven
                                                        : cpo::kParityNone;
  Command(cpo::kSetBaudRate, BigEndian32(line.baud), to_server);
  Command(cpo::kSetDataSize, Byte(static_cast<uint8_t>(line.data_bits)), to_server);
  Command(cpo::kSetParity, Byte(parity), to_server);
  Command(cpo::kSetStopSize, Byte(line.stop_bits == 2 ? cpo::kStopTwo : cpo::kStopOne), to_server);
}

void ComPortClient::PurgeReceive(std::string& to_server) {
  Command(cpo::kPurgeData, Byte(cpo::kPurgeReceive), to_server);
}

}  // namespace rv
