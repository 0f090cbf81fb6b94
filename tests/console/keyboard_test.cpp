/*
 * Checks that FlushKeyboard reads away whatever is waiting in a terminal's keyboard buffer and
 * returns at once when it is empty, using a terminal that has nothing but a key queue behind it.
 */
#include <gtest/gtest.h>

#include <deque>

#include "console/hotkeys.h"
#include "door/terminal.h"

namespace rv {
namespace {

// A keyboard buffer with keys already waiting.
class KeyQueue : public Terminal {
 public:
  Hotkey TakeHotkey() override { return Hotkey::kNone; }
  void Refresh(const Screen&) override {}
  void LocalText(uint8_t) override {}
  bool RunShell(const std::string&, const std::string&, std::string&) override { return false; }
  bool KeyWaiting() override { return !keys.empty(); }
  LocalKey ReadKey() override {
    // Undefined on an empty queue, so the flush has to ask KeyWaiting before each read.
    const LocalKey k = keys.front();
    keys.pop_front();
    return k;
  }
  std::deque<LocalKey> keys;
};

TEST(KeyboardTest, FlushKeyboardEmptiesTheBufferWithoutWaiting) {
  KeyQueue terminal;
  FlushKeyboard(terminal);  // nothing waiting: returns at once
  // The '\0' sits before the last key to show that a zero character does not end the flush early.
  for (uint8_t c : {'a', 'b', '\r', '\0', 'z'}) terminal.keys.push_back({c, 0});
  FlushKeyboard(terminal);
  EXPECT_TRUE(terminal.keys.empty());
}

}  // namespace
}  // namespace rv
