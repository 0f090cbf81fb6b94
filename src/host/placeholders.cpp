// Until the port backends and the terminal are built: no port answers, and the local screen's
// text goes to standard output with control sequences dropped.
#include <unistd.h>

#include "driver/settings.h"
#include "host/host.h"

namespace rv {
namespace {

class NoBackendPort : public HostPort {
 public:
  void Configure(const Settings&) override {}
  bool Initialise() override { return false; }
  std::string Error() const override { return "no port backend built yet"; }
  void Deinitialise() override {}
  void SetSpeed(uint8_t, unsigned) override {}
  // A value-initialised status each time: nothing passed to SetSpeed or SetDtr is kept to show up
  // here.
  PortStatus Status() override { return {}; }
  void SetDtr(bool) override {}
  void PurgeInput() override {}
  bool TransmitNoWait(uint8_t) override { return true; }
  bool PeekInput() override { return false; }
  uint8_t ReceiveChar() override { return 0; }
};

class PlainTerminal : public Terminal {
 public:
  bool KeyWaiting() override { return false; }
  // Returns an empty key at once instead of blocking, in step with KeyWaiting, which is false on
  // every call.
  LocalKey ReadKey() override { return {}; }
  Hotkey TakeHotkey() override { return Hotkey::kNone; }
  void Refresh(const Screen&) override {}
  void LocalText(uint8_t c) override {
    // Below 32 just CR, LF, backspace and tab pass. As c is unsigned, bytes from 128 up (0xE9,
    // say) fail both tests and go out unchanged.
    if (c < 32 && c != '\r' && c != '\n' && c != '\b' && c != '\t') return;
    if (c == 127) return;
    const char ch = static_cast<char>(c);
    (void)!::write(1, &ch, 1);
  }
  // Starts nothing: the caller learns the reason from `error`, which is set on every call.
  bool RunShell(const std::string&, const std::string&, std::string& error) override {
    error = "no terminal";
    return false;
  }
};

}  // namespace

std::unique_ptr<HostPort> MakeHostPort() {
  return std::make_unique<NoBackendPort>();
}
std::unique_ptr<Terminal> MakeHostTerminal() { return std::make_unique<PlainTerminal>(); }

}  // namespace rv
