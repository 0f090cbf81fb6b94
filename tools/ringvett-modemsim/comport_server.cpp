/*
 * Translates between a Telnet client and a Device, doing no input or output of its own: answers
 * are appended to a string that the caller must send. Start makes the opening offers, then Receive
 * parses the client's bytes and passes each event to the device, OnNegotiation or OnCommand.
 * Update reports carrier changes by comparing the device with last_carrier_, and stays silent
 * until the client has agreed to the COM port option.
 */
#include "comport_server.h"

namespace rv::modemsim {

using namespace telnet;

namespace {
std::string Byte(uint8_t b) {
  return std::string(1, static_cast<char>(b));
}
constexpr uint8_t kReply = cpo::kServerOffset;
// Modem-state bits besides the carrier: CTS and DSR are always on, as on a modem that is on.
constexpr uint8_t kCtsDsr = 0x30, kCarrierDelta = 0x08;
}  // namespace

// Belongs before the first Receive on a new object: OnNegotiation takes the client's WILL for
// these options as the answer to the offers here and sends nothing back.
void ComPortServer::Start(std::string& to_client) {
  AppendNegotiation(to_client, kDO, kOptComPort);
  AppendNegotiation(to_client, kWILL, kOptBinary);
  AppendNegotiation(to_client, kDO, kOptBinary);
}

void ComPortServer::Receive(std::string_view bytes, Device& device, std::string& to_client) {
  events_.clear();
  parser_.Feed(bytes, events_);
  for (const Event& e : events_) {
    switch (e.kind) {
      case Event::Kind::kData:
        for (const char c : e.bytes) device.Data(static_cast<uint8_t>(c));
        break;
      case Event::Kind::kNegotiation:
        OnNegotiation(e.verb, e.option, to_client);
        // OnNegotiation has just set agreed_, and last_carrier_ is still -1 the first time, so the
        // client learns the carrier state at once. A repeated WILL reports nothing unless the
        // carrier has moved.
        if (e.verb == kWILL && e.option == kOptComPort) Update(device, to_client);
        break;
      case Event::Kind::kSubnegotiation:
        // OnCommand reads sub[0] as the command, so an empty subnegotiation must not reach it.
        if (e.option == kOptComPort && !e.truncated && !e.bytes.empty()) {
          OnCommand(e.bytes, device, to_client);
        }
        break;
      case Event::Kind::kCommand:
        break;
    }
  }
}

// Replies only where the state changes, so that two peers never loop.
void ComPortServer::OnNegotiation(uint8_t verb, uint8_t option, std::string& to_client) {
  switch (verb) {
    case kWILL:
      if (option == kOptComPort) {
        agreed_ = true;  // our DO went out at the start: nothing to answer
      } else if (option == kOptBinary) {
        him_binary_ = true;  // likewise
      } else if (option == kOptSuppressGoAhead) {
        if (!sga_) AppendNegotiation(to_client, kDO, option);
        sga_ = true;
      } else {
        AppendNegotiation(to_client, kDONT, option);
      }
      break;
    case kDO:
      if (option == kOptBinary) {
        us_binary_ = true;
      } else {
        AppendNegotiation(to_client, kWONT, option);
      }
      break;
    case kWONT:
      // Stops the reports from Update. last_carrier_ is kept, so after a new WILL only a
      // difference from it is reported.
      if (option == kOptComPort) agreed_ = false;
      break;
    default:
      break;
  }
}

void ComPortServer::OnCommand(const std::string& sub, Device& device, std::string& to_client) {
  const auto command = static_cast<uint8_t>(sub[0]);
  const std::string_view p = std::string_view(sub).substr(1);
  // A missing parameter counts as 0, which lies outside the ranges for data size, parity and stop
  // size. Such a request changes nothing and is answered with the present setting.
  const uint8_t value = p.empty() ? 0 : static_cast<uint8_t>(p[0]);
  auto reply = [&](std::string_view params) {
    AppendSubnegotiation(to_client, kOptComPort, static_cast<uint8_t>(kReply + command), params);
  };
  switch (command) {
    case cpo::kSignature:
      reply(kSignature);
      break;
    case cpo::kSetBaudRate:
      if (p.size() < 4) return;
      // Zero asks for the speed without setting it. The bytes 00 00 25 80 ask for 9600, and the
      // reply reads the speed back from the device, so it shows what was really taken.
      if (const uint32_t bps = ReadBigEndian32(p); bps != 0) device.SetSpeed(bps);
      reply(BigEndian32(device.Speed()));
      break;
    case cpo::kSetDataSize:
      // A refused value is answered with the one kept: after 7, a request for 9 gets 7. Data size,
      // parity and stop size are only stored and echoed; the device is not told.
      if (value >= 5 && value <= 8) data_size_ = value;
      reply(Byte(data_size_));
      break;
    case cpo::kSetParity:
      if (value >= 1 && value <= 5) parity_ = value;
      reply(Byte(parity_));
      break;
    case cpo::kSetStopSize:
      if (value >= 1 && value <= 3) stop_size_ = value;
      reply(Byte(stop_size_));
      break;
    case cpo::kSetControl:
      if (value == cpo::kDtrOn || value == cpo::kDtrOff) {
        device.SetDtr(value == cpo::kDtrOn);
        reply(Byte(value));
      } else if (value == 7) {  // asks for the DTR state
        reply(Byte(device.Dtr() ? cpo::kDtrOn : cpo::kDtrOff));
      } else {
        reply(Byte(value));  // flow control, break, RTS: taken as done
      }
      break;
    case cpo::kNotifyModemState:
      SendModemState(device, false, to_client);
      break;
    case cpo::kNotifyLineState:
      reply(Byte(0));
      break;
    case cpo::kSetLineStateMask:
      reply(Byte(value));
      break;
    case cpo::kSetModemStateMask:
      // The mask must be stored before SendModemState below, which applies it.
      modem_mask_ = value;
      reply(Byte(value));
      SendModemState(device, false, to_client);  // the state as it is now, as ser2net does
      break;
    case cpo::kPurgeData:
      if (value == 1 || value == 3) device.PurgeReceived();
      reply(Byte(value));
      break;
    default:
      break;  // flow-control suspend and resume, unknown commands
  }
}

void ComPortServer::SendModemState(const Device& device, bool changed, std::string& to_client) {
  const bool carrier = device.Carrier();
  // Recorded even when the mask hides the carrier bit, so Update does not send the same state
  // again. With no carrier after a drop the state is 0x30 | 0x08 = 0x38.
  last_carrier_ = carrier ? 1 : 0;
  const uint8_t state = static_cast<uint8_t>(kCtsDsr | (carrier ? cpo::kModemCarrierDetect : 0) |
                                             (changed ? kCarrierDelta : 0));
  AppendSubnegotiation(to_client, kOptComPort, kReply + cpo::kNotifyModemState,
                       Byte(state & modem_mask_));
}

void ComPortServer::Update(const Device& device, std::string& to_client) {
  if (!agreed_) return;
  const int carrier = device.Carrier() ? 1 : 0;
  // The first report, from -1, is not marked as a change; later ones are.
  if (carrier != last_carrier_) SendModemState(device, last_carrier_ >= 0, to_client);
}

}  // namespace rv::modemsim
