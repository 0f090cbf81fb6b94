// Checks how curses keys become PC key codes, and what the plain terminal writes as UTF-8 text.
// The output tests put a pipe in place of standard output, let the terminal write, then restore
// the real one and compare what the pipe held. The define has to come before the curses header,
// which only then declares its wide-character functions.
#define NCURSES_WIDECHAR 1
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "host/host_test_util.h"
#include "host/terminal_host.h"

namespace rv {
namespace {

// is_code is needed because key codes and characters share numbers: KEY_UP is 259, which is also
// the character U+0103. Keys without a character carry ascii 0 and a scan code, such as 0x3D for
// F3; typed characters carry scan 0.
TEST(CursesKeysTest, KeysAsThePcKeyboardGivesThem) {
  struct Case {
    bool is_code;
    unsigned value;
    DecodedKey::Kind kind;
    uint8_t ascii, scan;
  } cases[] = {
      {false, 'a', DecodedKey::kKey, 'a', 0},
      {false, '\r', DecodedKey::kKey, 13, 0},
      {false, 27, DecodedKey::kKey, 27, 0},
      {false, 127, DecodedKey::kKey, 8, 0},         // the backspace key of Linux terminals
      {false, 0xE9, DecodedKey::kKey, 130, 0},      // é typed: its code-page-437 code
      {false, 0x20AC, DecodedKey::kIgnored, 0, 0},  // € has none
      {true, KEY_UP, DecodedKey::kKey, 0, 0x48},
      {true, KEY_LEFT, DecodedKey::kKey, 0, 0x4B},
      {true, KEY_DC, DecodedKey::kKey, 0, 0x53},
      {true, KEY_F(3), DecodedKey::kKey, 0, 0x3D},
      {true, KEY_F(10), DecodedKey::kKey, 0, 0x44},
      {true, KEY_BACKSPACE, DecodedKey::kKey, 8, 0x0E},
      {true, KEY_ENTER, DecodedKey::kKey, 13, 0x1C},
      {true, KEY_F(1), DecodedKey::kChat, 0, 0},
      {true, KEY_F(2), DecodedKey::kShell, 0, 0},
      {true, KEY_RESIZE, DecodedKey::kResize, 0, 0},
      {true, KEY_MOUSE, DecodedKey::kIgnored, 0, 0},
  };
  for (const auto& c : cases) {
    const DecodedKey k = DecodeCursesKey(c.is_code, c.value);
    EXPECT_EQ(k.kind, c.kind) << c.value;
    EXPECT_EQ(k.key.Ascii, c.ascii) << c.value;
    EXPECT_EQ(k.key.Scan, c.scan) << c.value;
  }
}

// What the plain terminal writes to standard output for the given characters.
std::string PlainOutput(bool write_text, const std::string& text) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  // Keeps the real standard output open under another descriptor, so that it can be put back after
  // the run.
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(pipe_fds[1], STDOUT_FILENO);
  auto terminal = MakePlainTerminal(write_text);
  // The cast keeps bytes above 127 from turning negative on the way to the terminal.
  for (char ch : text) terminal->LocalText(static_cast<uint8_t>(ch));
  terminal->Flush();  // as the host clock does before the door waits
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(pipe_fds[1]);
  std::string out;
  char buf[256];
  // The loop ends at end of file, which comes only once both write ends are closed, so the restore
  // and close above must go first. Nothing reads before that, so the text has to fit in the pipe's
  // buffer.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  ::close(pipe_fds[0]);
  return out;
}

TEST(PlainTerminalTest, WritesTheTextWindowAsPlainUtf8) {
  // ESC, BEL and form feed are dropped, which leaves "[2J" as harmless text. 0x9B comes out as the
  // cent sign and the two line-drawing codes as three bytes each, while CR, LF, tab and backspace
  // pass unchanged.
  EXPECT_EQ(PlainOutput(true, "Hi \x1b[2J\x9b\a\f\xC9\xCD\r\n\tx\b"),
            "Hi [2J\xC2\xA2\xE2\x95\x94\xE2\x95\x90\r\n\tx\b");
  EXPECT_EQ(PlainOutput(false, "Hi"), "");
}

TEST(PlainTerminalTest, PageAsPlainLinesDownToTheLastWithText) {
  Screen::Page page{};
  EXPECT_EQ(PlainPage(page), "");
  // Writes along one row without wrapping, so column plus text length must stay within the row.
  const auto put = [&](int row, int column, const std::string& text, uint8_t attr) {
    for (char ch : text) page[row][column++] = Cell{static_cast<uint8_t>(ch), attr};
  };
  put(1, 0, "Hi  ", 0x1E);                                  // colours dropped, trailing blanks too
  // The length 7 is given because the NUL would otherwise end the literal early.
  put(3, 2, std::string("\xC9\x01\x1b\0x \xFF", 7), 0x4F);  // NUL and 255 show as blanks
  put(3, 79, " ", 0x70);
  // Rows 0 and 2 become empty lines. In row 3 the two leading blanks stay, the NUL becomes a blank
  // before x, and the blank, the 255 and the coloured space in column 79 are trimmed. Unlike in
  // running text, ESC shows here as its arrow glyph.
  EXPECT_EQ(PlainPage(page), "\r\nHi\r\n\r\n  \xE2\x95\x94\xE2\x98\xBA\xE2\x86\x90 x\r\n");
}

// Held text reaches standard output by the time the door blocks, in a wait or in a pause.
TEST(PlainTerminalTest, HeldTextIsWrittenBeforeTheDoorBlocks) {
  testing::NoPort port;
  int pipe_fds[2];
  // Non-blocking, because shown() reads while the write end is still open; an empty pipe then ends
  // its loop instead of hanging the test.
  ASSERT_EQ(::pipe2(pipe_fds, O_NONBLOCK), 0);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(pipe_fds[1], STDOUT_FILENO);
  auto terminal = MakePlainTerminal(true);
  auto clock = MakeHostClock(port, *terminal);
  // Each call drains the pipe, so at_pause holds only what was written after at_wait was taken.
  const auto shown = [&] {
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  };
  for (char ch : std::string("Press <ENTER>.")) terminal->LocalText(static_cast<uint8_t>(ch));
  clock->WaitForActivity(clock->MonotonicUs(), kWakeOnAll);
  const std::string at_wait = shown();
  terminal->LocalText('!');
  clock->SleepUntil(clock->MonotonicUs() + 1000);
  const std::string at_pause = shown();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(pipe_fds[1]);
  ::close(pipe_fds[0]);
  // Compared only after standard output is restored, so that failure messages do not end up in the
  // pipe.
  EXPECT_EQ(at_wait, "Press <ENTER>.");
  EXPECT_EQ(at_pause, "!");
}

}  // namespace
}  // namespace rv
