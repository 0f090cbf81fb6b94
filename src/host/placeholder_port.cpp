// Until the port backends are built: no port answers.
#include "driver/settings.h"
#include "host/host.h"

namespace rv {
namespace {

class NoBackendPort : public HostPort {
 public:
  void Configure(const Settings&) override {}
  // Fails on every call; Error gives its fixed reason whether or not this has run.
  bool Initialise() override { return false; }
  std::string Error() const override { return "no port backend built yet"; }
  void Deinitialise() override {}
  void SetSpeed(uint8_t, unsigned) override {}
  PortStatus Status() override { return {}; }
  void SetDtr(bool) override {}
  void PurgeInput() override {}
  // Reports the byte as taken although it is dropped, so a caller that repeats until true does not
  // loop for ever.
  bool TransmitNoWait(uint8_t) override { return true; }
  bool PeekInput() override { return false; }
  uint8_t ReceiveChar() override { return 0; }
};

}  // namespace

std::unique_ptr<HostPort> MakeHostPort() {
  return std::make_unique<NoBackendPort>();
}

}  // namespace rv
