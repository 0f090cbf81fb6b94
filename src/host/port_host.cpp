// HostPort: the DEVICE keyword (or PORT n) chooses the backend when the door opens the port.
#include <time.h>
#include <unistd.h>

#include <string>

#include "door/device_address.h"
#include "door/settings.h"
#include "host/host.h"
#include "host/ports.h"

namespace rv {

// Turns the configured device text into a serial device, an inherited descriptor, a network
// connection or a port that does nothing, and passes the door's I/O calls on to it. Configure
// comes first, then Initialise, which parses the text, builds the matching backend and keeps it
// only if it opens. The GSM modem uses the same class with a flag that reads another setting and
// accepts fewer kinds of address. The monotonic clock here also times the network and termios
// ports, so their deadlines do not move when the wall clock is set.
int64_t HostMonotonicUs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

namespace {

// Where minicom, picocom and the gettys look for UUCP lock files.
constexpr char kLockDir[] = "/var/lock";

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
  explicit ConfiguredPort(bool gsm = false) : gsm_(gsm) {}
  void Configure(const Settings& settings) override { settings_ = &settings; }

  bool Initialise() override {
    if (backend_) backend_->Deinitialise();
    backend_.reset();
    error_.clear();
    in_use_ = false;
    const DeviceAddress named = ParseDevice(DeviceText());
    // The GSM modem is a device or a network port of its own, never a line handed over.
    if (gsm_ && named.kind != DeviceAddress::Kind::kPath &&
        named.kind != DeviceAddress::Kind::kNetwork) {
      error_ = "SMSDEVICE names no serial device or rfc2217://host:port";
      return false;
    }
    // The GSM modem's device is judged as the configuration check judges DEVICE: a file, a
    // FIFO, a folder or /dev/null is refused before it is opened, so nothing is written there.
    const DeviceFacts facts =
        gsm_ && named.kind == DeviceAddress::Kind::kPath ? ProbeDevice(named) : DeviceFacts{};
    if (const char* what = NoSerialLineWords(facts)) {
      error_ = named.path + " is " + what + ", not a serial line";
      return false;
    }
    // Every byte of the GSM modem's answer counts: what its queue cannot take waits.
    const Overrun overrun = gsm_ ? Overrun::kHold : Overrun::kDrop;
    std::unique_ptr<SerialPort> port;
    switch (named.kind) {
      case DeviceAddress::Kind::kPath:
        port = MakeDevicePort(named.path, kLockDir, overrun);
        break;
      case DeviceAddress::Kind::kInherited:
        port = MakeInheritedPort(named.fd);
        break;
      case DeviceAddress::Kind::kNetwork:
        port = MakeNetworkPort(named.host, named.service, overrun);
        break;
      case DeviceAddress::Kind::kNone:
        port = MakeNoPort();
        break;
      case DeviceAddress::Kind::kInvalid:
        error_ = named.error;
        return false;
    }
    if (!port->Initialise()) {
      error_ = port->Error();
      in_use_ = port->InUse();
      return false;
    }
    // What the look before could not tell (a device of a driver it does not know), or what
    // took the name's place since: the open descriptor must be a terminal.
    if (gsm_ && named.kind == DeviceAddress::Kind::kPath && ::isatty(port->PollFd()) != 1) {
      port->Deinitialise();
      error_ = named.path + " is no terminal, not a serial line";
      return false;
    }
    backend_ = std::move(port);
    return true;
  }

  std::string Error() const override { return error_; }
  bool InUse() const override { return in_use_; }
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
  int NewsFd() const override { return backend_ ? backend_->NewsFd() : -1; }
  bool OutputPending() const override { return backend_ && backend_->OutputPending(); }
  int64_t NextCheckUs(int64_t now_us) override {
    return backend_ ? backend_->NextCheckUs(now_us) : kNoDeadline;
  }
  void Service() override {
    if (backend_) backend_->Service();
  }
  bool IsNone() const override {
    return ParseDevice(DeviceText()).kind == DeviceAddress::Kind::kNone;
  }
  bool IsModemLine() const override { return !backend_ || backend_->IsModemLine(); }
  std::string GoneReason() const override {
    return backend_ ? backend_->GoneReason() : std::string();
  }

 private:
  // An explicit Device wins over the port number: with no Device and PortNumber 2 the result is
  // /dev/ttyS2.
  std::string DeviceText() const {
    // The GSM modem has no default: without SMSDEVICE there is none (ParseDevice refuses "").
    if (gsm_) return settings_ != nullptr ? settings_->SmsDevice.value_or("") : "";
    if (settings_ == nullptr) return "/dev/ttyS0";
    if (settings_->Device) return *settings_->Device;
    return "/dev/ttyS" + std::to_string(settings_->PortNumber);
  }

  bool gsm_;
  const Settings* settings_ = nullptr;
  std::unique_ptr<SerialPort> backend_;
  std::string error_;
  bool in_use_ = false;
};

}  // namespace

std::unique_ptr<SerialPort> MakeNoPort() {
  return std::make_unique<NoPort>();
}

std::unique_ptr<HostPort> MakeHostPort() {
  return std::make_unique<ConfiguredPort>();
}

std::unique_ptr<HostPort> MakeSmsHostPort() {
  return std::make_unique<ConfiguredPort>(true);
}

}  // namespace rv
