// Until the terminal is built: the local screen's text goes to standard output, control
// sequences dropped, and there is no keyboard.
#include <unistd.h>

#include "host/host.h"

namespace rv {
namespace {

class PlainTerminal : public Terminal {
 public:
  bool KeyWaiting() override { return false; }
  LocalKey ReadKey() override { return {}; }
  Hotkey TakeHotkey() override { return Hotkey::kNone; }
  void Refresh(const Screen&) override {}
  void LocalText(uint8_t c) override {
    if (c < 32 && c != '\r' && c != '\n' && c != '\b' && c != '\t') return;
    if (c == 127) return;
    const char ch = static_cast<char>(c);
    (void)!::write(1, &ch, 1);
  }
  bool RunShell(const std::string&, const std::string&, std::string& error) override {
    error = "no terminal";
    return false;
  }
};

}  // namespace

std::unique_ptr<Terminal> MakeHostTerminal() { return std::make_unique<PlainTerminal>(); }

}  // namespace rv
