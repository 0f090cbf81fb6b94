// HostPort: the DEVICE keyword (or PORT n) chooses the backend when the door opens the port.
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "door/settings.h"
#include "host/host.h"
#include "host/ports.h"

namespace rv {

int64_t HostMonotonicUs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

namespace {

// Where minicom, picocom and the gettys look for UUCP lock files.
constexpr char kLockDir[] = "/var/lock";

bool StartsWithNoCase(const std::string& s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

class NoPort final : public SerialPort {
 public:
  bool Initialise() override { return true; }
  void Deinitialise() override {}
  void SetSpeed(uint8_t, unsigned) override {}
  PortStatus Status() override { return PortStatus{true, true}; }
  void SetDtr(bool) override {}
  void PurgeInput() override {}
  bool TransmitNoWait(uint8_t) override { return true; }
  bool PeekInput() override { return false; }
  uint8_t ReceiveChar() override { return 0; }
  bool IsNone() const override { return true; }
};

// Before Initialise and after a failed one every operation does nothing.
class ConfiguredPort final : public HostPort {
 public:
  void Configure(const Settings& settings) override { settings_ = &settings; }

  bool Initialise() override {
    if (backend_) backend_->Deinitialise();
    backend_.reset();
    error_.clear();
    const DeviceSpec named = ParseDevice(DeviceText());
    std::unique_ptr<SerialPort> port;
    switch (named.kind) {
      case DeviceSpec::Kind::kPath:
        port = MakeDevicePort(named.path, kLockDir);
        break;
      case DeviceSpec::Kind::kInherited:
        port = MakeInheritedPort(named.fd);
        break;
      case DeviceSpec::Kind::kNetwork:
        port = MakeNetworkPort(named.host, named.service);
        break;
      case DeviceSpec::Kind::kNone:
        port = MakeNoPort();
        break;
      case DeviceSpec::Kind::kInvalid:
        error_ = named.error;
        return false;
    }
    if (!port->Initialise()) {
      error_ = port->Error();
      return false;
    }
    backend_ = std::move(port);
    return true;
  }

  std::string Error() const override { return error_; }
  void Deinitialise() override {
    if (backend_) backend_->Deinitialise();
  }
  void SetSpeed(uint8_t code, unsigned baud) override {
    if (backend_) backend_->SetSpeed(code, baud);
  }
  PortStatus Status() override { return backend_ ? backend_->Status() : PortStatus{}; }
  void SetDtr(bool raised) override {
    if (backend_) backend_->SetDtr(raised);
  }
  void PurgeInput() override {
    if (backend_) backend_->PurgeInput();
  }
  bool TransmitNoWait(uint8_t c) override { return backend_ ? backend_->TransmitNoWait(c) : true; }
  bool PeekInput() override { return backend_ && backend_->PeekInput(); }
  uint8_t ReceiveChar() override { return backend_ ? backend_->ReceiveChar() : 0; }
  int PollFd() const override { return backend_ ? backend_->PollFd() : -1; }
  bool OutputPending() const override { return backend_ && backend_->OutputPending(); }
  void Service() override {
    if (backend_) backend_->Service();
  }
  bool IsNone() const override { return ParseDevice(DeviceText()).kind == DeviceSpec::Kind::kNone; }

 private:
  std::string DeviceText() const {
    if (settings_ == nullptr) return "/dev/ttyS0";
    if (settings_->DeviceGiven) return settings_->Device;
    return "/dev/ttyS" + std::to_string(settings_->PortNumber);
  }

  const Settings* settings_ = nullptr;
  std::unique_ptr<SerialPort> backend_;
  std::string error_;
};

}  // namespace

DeviceSpec ParseDevice(const std::string& device) {
  DeviceSpec named;
  if (device.empty()) {
    named.error = "DEVICE names no port";
    return named;
  }
  if (StartsWithNoCase(device, "none") && device.size() == 4) {
    named.kind = DeviceSpec::Kind::kNone;
    return named;
  }
  if (StartsWithNoCase(device, "fd:")) {
    const std::string digits = device.substr(3);
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || digits[0] == '-' || digits[0] == '+' || errno != 0 ||
        fd > INT_MAX) {
      named.error = device + ": not a descriptor number";
      return named;
    }
    named.kind = DeviceSpec::Kind::kInherited;
    named.fd = static_cast<int>(fd);
    return named;
  }
  if (StartsWithNoCase(device, "rfc2217://")) {
    std::string rest = device.substr(10);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string host, service;
    if (!rest.empty() && rest[0] == '[') {  // [v6 address]:port
      const size_t close = rest.find(']');
      if (close != std::string::npos && close + 1 < rest.size() && rest[close + 1] == ':') {
        host = rest.substr(1, close - 1);
        service = rest.substr(close + 2);
      }
    } else if (const size_t colon = rest.rfind(':'); colon != std::string::npos) {
      host = rest.substr(0, colon);
      service = rest.substr(colon + 1);
      if (host.find(':') != std::string::npos) host.clear();  // a v6 address needs brackets
    }
    if (host.empty() || service.empty()) {
      named.error = device + ": expected rfc2217://host:port";
      return named;
    }
    named.kind = DeviceSpec::Kind::kNetwork;
    named.host = host;
    named.service = service;
    return named;
  }
  named.kind = DeviceSpec::Kind::kPath;
  named.path = device;
  return named;
}

std::unique_ptr<SerialPort> MakeNoPort() {
  return std::make_unique<NoPort>();
}

std::unique_ptr<HostPort> MakeHostPort() {
  return std::make_unique<ConfiguredPort>();
}

}  // namespace rv
