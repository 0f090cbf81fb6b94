// The server half of RFC 2217, as a pure state machine over a device: client bytes in, device
// actions and bytes for the client out. ringvett-modemsim puts the simulated modem behind it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/telnet.h"

namespace rv::modemsim {

// The serial device behind the server.
class Device {
 public:
  virtual ~Device() = default;
  virtual void Data(uint8_t c) = 0;
  virtual void SetDtr(bool raised) = 0;
  virtual bool Dtr() const = 0;
  virtual void SetSpeed(unsigned bps) = 0;
  virtual unsigned Speed() const = 0;
  virtual bool Carrier() const = 0;
  // Throws away what the device has received from the line and not yet handed over.
  virtual void PurgeReceived() = 0;
};

class ComPortServer {
 public:
  static constexpr char kSignature[] = "ringvett-modemsim";

  // Our offers: DO COM-PORT-OPTION and BINARY both ways.
  void Start(std::string& to_client);
  void Receive(std::string_view bytes, Device& device, std::string& to_client);
  // Reports a change of the carrier (NOTIFY-MODEMSTATE); call after the device may have moved.
  void Update(const Device& device, std::string& to_client);
  bool ComPortAgreed() const { return agreed_; }

 private:
  void OnNegotiation(uint8_t verb, uint8_t option, std::string& to_client);
  void OnCommand(const std::string& sub, Device& device, std::string& to_client);
  void SendModemState(const Device& device, bool changed, std::string& to_client);

  telnet::Parser parser_;
  std::vector<telnet::Event> events_;
  bool agreed_ = false;
  bool him_binary_ = false, us_binary_ = false;
  bool sga_ = false;
  uint8_t modem_mask_ = 0xFF;
  int last_carrier_ = -1;  // as last reported; -1 before the first report
  uint8_t data_size_ = 8, parity_ = telnet::cpo::kParityNone, stop_size_ = telnet::cpo::kStopOne;
};

}  // namespace rv::modemsim
