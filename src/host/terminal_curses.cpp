// The sysop's terminal through ncurses: the visible page of the screen model mirrored cell by
// cell, and the keyboard in keypad mode with F1 and F2 taken as the hotkeys.
//
// The terminal is given back in its own state on every way out: the destructor (the run
// returned), an exception nobody caught (std::terminate), exit(), and the signals that end the
// process. The signal path only writes precomputed bytes and restores the saved line settings,
// which is safe inside a handler.
//
// The door's screen is the terminal's alternate screen, which goes away with it. On the normal
// way out the last page is written again as plain text on the normal screen, so what the door
// said last ("Invalid # of Command Line Arguments... Aborting", an abort) can still be read.
#define NCURSES_WIDECHAR 1
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <ncursesw/curses.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>

#include "console/cp437.h"
#include "door/screen.h"
#include "host/host.h"
#include "host/terminal_host.h"

namespace rv {
namespace {

// What the signal path needs, set up before the terminal is taken over.
std::atomic<bool> g_active{false};
termios g_saved_line{};
bool g_have_saved_line = false;
int g_keyboard_fd = STDIN_FILENO;  // where the sysop's keys are read
std::array<char, 256> g_restore_bytes{};
size_t g_restore_length = 0;
std::terminate_handler g_previous_terminate = nullptr;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                  SIGBUS, SIGFPE,  SIGILL, SIGABRT};

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void AddRestoreBytes(const char* capability) {
  char* s = tigetstr(capability);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  const size_t n = std::strlen(s);
  if (g_restore_length + n > g_restore_bytes.size()) return;
  std::memcpy(g_restore_bytes.data() + g_restore_length, s, n);
  g_restore_length += n;
}

// What each ending signal did before the door took the terminal (a sanitizer's report, say).
struct sigaction g_before[NSIG];

void OnEndingSignal(int sig, siginfo_t* info, void* context) {
  RestoreHostTerminal();
  const struct sigaction& before = g_before[sig];
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    before.sa_sigaction(sig, info, context);
  } else if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL &&
             before.sa_handler != SIG_IGN) {
    before.sa_handler(sig);
  } else {
    // The handler was reset to the default on entry: the signal now ends the process as usual.
    ::raise(sig);
  }
}

// Called before ncurses installs handlers of its own.
void RecordSignalsBefore() {
  for (int sig : kEndingSignals) ::sigaction(sig, nullptr, &g_before[sig]);
}

void OnTerminate() {
  if (g_active.load()) {
    endwin();
    g_active = false;
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void InstallRestoreHooks() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sa.sa_sigaction = OnEndingSignal;
  sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndingSignals) {
    const struct sigaction& old = g_before[sig];
    // Ignored by whoever started us: keep it so.
    if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
  g_previous_terminate = std::set_terminate(OnTerminate);
  std::atexit([] { RestoreHostTerminal(); });
}

// The colour pairs: pair 0 is light grey on black, as the terminal starts.
enum class ColourMode { kNone, kEight, kSixteen };

class CursesTerminal : public Terminal {
 public:
  CursesTerminal(SCREEN* screen, bool input_is_tty) : screen_(screen), input_tty_(input_is_tty) {
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);  // ESC alone ends the chat: don't wait long for a sequence behind it
    leaveok(stdscr, FALSE);
    if (has_colors() && start_color() == OK) {
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      if (COLORS >= 16 && COLOR_PAIRS >= 128) {
        mode_ = ColourMode::kSixteen;
        for (int bg = 0; bg < 8; ++bg) {
          for (int fg = 0; fg < 16; ++fg) {
            if (const int pair = PairOf(fg, bg); pair != 0) init_pair(pair, fg, bg);
          }
        }
      } else if (COLOR_PAIRS >= 64) {
        mode_ = ColourMode::kEight;
        for (int bg = 0; bg < 8; ++bg) {
          for (int fg = 0; fg < 8; ++fg) {
            if (const int pair = PairOf(fg, bg); pair != 0) init_pair(pair, fg, bg);
          }
        }
      }
    }
    const char* leave = tigetstr("rmcup");
    alternate_screen_ = leave != nullptr && leave != reinterpret_cast<char*>(-1) && *leave != 0;
    AddRestoreBytes("sgr0");
    AddRestoreBytes("rmcup");
    AddRestoreBytes("cnorm");
    AddRestoreBytes("rmkx");
    g_active = true;
    InstallRestoreHooks();
  }

  ~CursesTerminal() override {
    if (g_active.exchange(false)) {
      endwin();
      // Without an alternate screen the page is still there: written again it would show twice.
      if (alternate_screen_ && have_page_) {
        const std::string text = PlainPage(last_page_);
        WriteAll(STDOUT_FILENO, text.data(), text.size());
      }
    }
    delscreen(screen_);
  }

  bool KeyWaiting() override {
    Pump();
    return !keys_.empty();
  }

  LocalKey ReadKey() override {
    Pump();
    if (keys_.empty()) return {};
    const LocalKey k = keys_.front();
    keys_.pop_front();
    return k;
  }

  Hotkey TakeHotkey() override {
    Pump();
    const Hotkey h = hotkey_;
    hotkey_ = Hotkey::kNone;
    return h;
  }

  // Drawn when the door next waits (Flush): a text shown character by character costs one
  // drawing, not one per character.
  void Refresh(const Screen& screen) override {
    model_ = &screen;
    if (!kept_) {
      last_page_ = screen.VisibleCells();
      have_page_ = true;
    }
    pending_ = true;
  }
  void Flush() override {
    if (!pending_) return;
    pending_ = false;
    Draw(false);
  }

  void KeepForExit(const Screen& screen) override {
    last_page_ = screen.VisibleCells();
    have_page_ = kept_ = true;
  }

  void LocalText(uint8_t) override {}  // the screen model shows it

  void Beep() override { beep(); }

  bool RunShell(const std::string& command, const std::string& banner, std::string& error) override;

  int PollFd() const override { return input_tty_ && !keyboard_gone_ ? g_keyboard_fd : -1; }
  void KeyboardHungUp() override { keyboard_gone_ = input_tty_; }
  void KeyboardReady() override { keys_unread_ = true; }
  std::string NoKeyboard() const override {
    if (!input_tty_) return "the terminal has no keyboard to read";
    return keyboard_gone_ ? "the terminal's keyboard has gone" : "";
  }

 private:
  int PairOf(int fg, int bg) const {
    // fg 7 on bg 0 must come out as pair 0, the terminal's own colours.
    return mode_ == ColourMode::kSixteen ? bg * 16 + (fg ^ 7) : bg * 8 + ((fg & 7) ^ 7);
  }

  // Every wait asks for the hotkeys, and each ncurses read costs system calls of its own: the
  // keyboard is read only when the host has seen it readable since it was last read dry.
  void Pump() {
    if (keyboard_gone_ || !keys_unread_) return;
    for (;;) {
      wint_t ch = 0;
      const int r = wget_wch(stdscr, &ch);
      if (r == ERR) {
        keys_unread_ = false;
        return;
      }
      const DecodedKey k = DecodeCursesKey(r == KEY_CODE_YES, static_cast<unsigned>(ch));
      switch (k.kind) {
        case DecodedKey::kKey:
          keys_.push_back(k.key);
          break;
        case DecodedKey::kChat:
          hotkey_ = Hotkey::kChat;
          break;
        case DecodedKey::kShell:
          hotkey_ = Hotkey::kShell;
          break;
        case DecodedKey::kResize:
          Draw(true);
          break;
        case DecodedKey::kIgnored:
          break;
      }
    }
  }

  void PutCell(int y, int x, const Cell& cell) {
    const CellLook look = LookOf(cell.Attribute);
    attr_t attrs = look.blink ? A_BLINK : A_NORMAL;
    short pair = 0;
    switch (mode_) {
      case ColourMode::kSixteen:
        pair = static_cast<short>(PairOf(look.foreground, look.background));
        break;
      case ColourMode::kEight:
        pair = static_cast<short>(PairOf(look.foreground, look.background));
        if (look.foreground >= 8) attrs |= A_BOLD;
        break;
      case ColourMode::kNone:
        if (look.foreground >= 8) attrs |= A_BOLD;
        if (look.background != 0) attrs |= A_REVERSE;
        break;
    }
    wchar_t text[2] = {static_cast<wchar_t>(Cp437Glyph(cell.Char)), 0};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvadd_wch(y, x, &cc);
  }

  void Draw(bool whole) {
    if (model_ == nullptr || !g_active.load()) return;
    const int rows = LINES, columns = COLS;
    if (whole || rows != rows_ || columns != columns_) {
      rows_ = rows;
      columns_ = columns;
      shown_valid_ = false;
      clearok(curscr, TRUE);
      erase();
    }
    const bool small = rows < Screen::kRows || columns < Screen::kColumns;
    const int show_rows = std::min(rows - (small ? 1 : 0), Screen::kRows);
    const int show_columns = std::min(columns, Screen::kColumns);
    const Screen::Page& page = model_->VisibleCells();
    for (int r = 0; r < show_rows; ++r) {
      for (int c = 0; c < show_columns; ++c) {
        const Cell& cell = page[r][c];
        if (shown_valid_ && shown_[r][c] == cell) continue;
        PutCell(r, c, cell);
        shown_[r][c] = cell;
      }
    }
    shown_valid_ = true;
    if (small) {
      // The last row of a small terminal is the message; what the model had there is lost.
      std::string note = " Terminal too small: 80 x 25 needed ";
      note.resize(static_cast<size_t>(std::max(columns, 0)), ' ');
      attrset(A_REVERSE);
      mvaddnstr(rows - 1, 0, note.c_str(), columns);
      attrset(A_NORMAL);
      if (rows - 1 < Screen::kRows) shown_valid_ = false;
    }
    const int y = model_->CursorRow - 1;
    const int x = std::min(model_->CursorColumn, Screen::kColumns) - 1;
    const bool cursor_shown =
        model_->CursorVisible && y >= 0 && y < show_rows && x >= 0 && x < show_columns;
    curs_set(cursor_shown ? 1 : 0);
    if (cursor_shown) move(y, x);
    refresh();
  }

  SCREEN* screen_;
  bool input_tty_;
  bool keyboard_gone_ = false;  // the terminal hung up: no more keys
  bool keys_unread_ = true;     // the keyboard may hold keys not yet read
  ColourMode mode_ = ColourMode::kNone;
  std::deque<LocalKey> keys_;
  Hotkey hotkey_ = Hotkey::kNone;
  const Screen* model_ = nullptr;
  bool pending_ = false;  // the model has changed since it was last drawn
  Screen::Page shown_{};
  bool shown_valid_ = false;
  int rows_ = -1, columns_ = -1;
  bool alternate_screen_ = false;
  // What is written on the normal screen at the end: the door's screen model is gone by then.
  Screen::Page last_page_{};
  bool have_page_ = false, kept_ = false;
};

// The banner in the terminal's UTF-8, line ends kept.
std::string BannerText(const std::string& banner) {
  std::string out;
  for (const char ch : banner) {
    const auto c = static_cast<uint8_t>(ch);
    out += (c == '\r' || c == '\n') ? std::string(1, ch) : Utf8(Cp437Glyph(c));
  }
  return out;
}

bool CursesTerminal::RunShell(const std::string& command, const std::string& banner,
                              std::string& error) {
  // An empty command is the user's own shell, else /bin/sh; either way interactive. A command
  // is one word (its blanks were removed): the program it names, found through PATH. sh -c
  // would take the backslashes of a DOS-style value as escapes, and exec tells us exactly
  // why a program cannot be started.
  std::string program = command;
  if (program.empty()) {
    const char* shell = std::getenv("SHELL");
    program = shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
  }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("cannot start the shell: ") + std::strerror(errno);
    return false;
  }
  def_prog_mode();
  endwin();
  const std::string text = BannerText(banner);
  WriteAll(STDOUT_FILENO, text.data(), text.size());

  // As system() does: the door ignores the keyboard's signals while the shell has the terminal.
  struct sigaction ignore {
  }, old_int{}, old_quit{}, old_tstp{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  ::sigaction(SIGTSTP, &ignore, &old_tstp);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGPIPE, SIGTTOU, SIGTTIN}) {
      ::signal(sig, SIG_DFL);
    }
    RestoreCoreLimit();  // the sysop's shell may dump core as the door found it allowed
    if (g_keyboard_fd != STDIN_FILENO) ::dup2(g_keyboard_fd, STDIN_FILENO);
    ::execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    const int e = errno;
    (void)!::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  bool started = pid > 0;
  if (!started) {
    error = std::string("cannot start the shell: ") + std::strerror(errno);
  } else {
    int exec_errno = 0;
    ssize_t n;
    do {
      n = ::read(report[0], &exec_errno, sizeof exec_errno);
    } while (n < 0 && errno == EINTR);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof exec_errno)) {
      started = false;
      error = "cannot start " + program + ": " + std::strerror(exec_errno);
    }
  }
  ::close(report[0]);

  // A job-control shell may have left the terminal to another process group: take it back.
  struct sigaction old_ttou {};
  ::sigaction(SIGTTOU, &ignore, &old_ttou);
  if (::isatty(g_keyboard_fd)) ::tcsetpgrp(g_keyboard_fd, ::getpgrp());
  ::sigaction(SIGTTOU, &old_ttou, nullptr);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  ::sigaction(SIGTSTP, &old_tstp, nullptr);

  reset_prog_mode();
  keys_unread_ = true;
  Draw(true);
  return started;
}

// The keys come from the terminal the screen is drawn on. Standard input may be something else:
// the caller's own line handed over as DEVICE fd:0, or a pipe. Reading the keyboard there would
// take the caller's bytes for the sysop's keys, and give the F2 shell the caller's line.
int OpenKeyboard() {
  struct stat in {
  }, out{};
  if (::isatty(STDIN_FILENO) && ::fstat(STDIN_FILENO, &in) == 0 &&
      ::fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev) {
    return STDIN_FILENO;
  }
  if (const char* name = ::ttyname(STDOUT_FILENO)) {
    const int fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // no keyboard at all
}

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

void RestoreHostTerminal() {
  if (!g_active.exchange(false)) return;
  WriteAll(STDOUT_FILENO, g_restore_bytes.data(), g_restore_length);
  if (g_have_saved_line) ::tcsetattr(STDOUT_FILENO, TCSANOW, &g_saved_line);
}

std::unique_ptr<Terminal> MakeCursesTerminal() {
  // Only the character type: numbers in the configuration are read the same in every locale.
  ::setlocale(LC_CTYPE, "");
  if (!Utf8Locale()) ::setlocale(LC_CTYPE, "C.UTF-8");
  g_have_saved_line = ::tcgetattr(STDOUT_FILENO, &g_saved_line) == 0;
  RecordSignalsBefore();
  g_keyboard_fd = OpenKeyboard();
  FILE* keys = g_keyboard_fd == STDIN_FILENO ? stdin : ::fdopen(g_keyboard_fd, "r");
  SCREEN* screen = keys == nullptr ? nullptr : newterm(nullptr, stdout, keys);
  if (screen == nullptr) return nullptr;
  set_term(screen);
  return std::make_unique<CursesTerminal>(screen, ::isatty(g_keyboard_fd) != 0);
}

}  // namespace rv
