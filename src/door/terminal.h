// The local-console seam: the sysop's keyboard and the terminal that mirrors the screen model.
#pragma once

#include <cstdint>
#include <string>

namespace rv {

class Screen;  // door/screen.h: the 80 x 25 two-page model that stands in for video memory

struct LocalKey {
  uint8_t Ascii = 0;  // 0 for a key without an ASCII code
  uint8_t Scan = 0;   // PC scan code
};

enum class Hotkey { kNone, kChat, kShell };  // F1, F2

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Keyboard: a key waiting (F1 and F2 never count: the keyboard layer takes them as hotkeys).
  virtual bool KeyWaiting() = 0;
  virtual LocalKey ReadKey() = 0;
  // The hotkey pressed since the last call, if any; taking it clears it.
  virtual Hotkey TakeHotkey() = 0;
  // Bring the terminal up to date with the visible page of the screen model. A terminal may
  // hold the drawing back until Flush.
  virtual void Refresh(const Screen& screen) = 0;
  // Every character that the local screen's scrolling output receives, after masking. A
  // terminal without a display (standard output not a tty) writes these as plain text.
  virtual void LocalText(uint8_t c) = 0;
  virtual void Beep() {}
  // The page to leave on the terminal once the door has ended, taken just before the door
  // clears its text window on the way out; without it the last page shown is left.
  virtual void KeepForExit(const Screen&) {}
  // Write out whatever Refresh and LocalText have held back. The host calls it whenever the
  // door is about to block (a wait or a pause), so the sysop sees everything while the door
  // waits, and a long text costs a few drawings instead of one per character.
  virtual void Flush() {}
  // Hand the terminal to a command interpreter and take it back. Returns false with a reason
  // when the command could not be started.
  virtual bool RunShell(const std::string& command, const std::string& banner,
                        std::string& error) = 0;
  // Descriptor for the host's poll(), -1 when there is none.
  virtual int PollFd() const { return -1; }
  // The host saw the keyboard's descriptor hang up or end: no key comes any more, so it is read
  // and polled no longer.
  virtual void KeyboardHungUp() {}
  // The host saw the keyboard's descriptor readable, or a signal (a resize) came: a terminal
  // may skip reading its keyboard until then, once it has read all there was.
  virtual void KeyboardReady() {}
  // Why no key can come from the sysop's keyboard: there is none (the screen is no terminal),
  // or it has gone (hung up, at its end); empty while keys can come. The door has nobody to
  // answer a local log-on then.
  virtual std::string NoKeyboard() const { return {}; }
};

}  // namespace rv
